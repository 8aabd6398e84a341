#The suite makes its movie with a GStreamer pipeline of its own.
set(XQ_SUITE_LIBS xq_media_headers)
