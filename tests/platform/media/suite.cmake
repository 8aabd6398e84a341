# The suite makes its media files with GStreamer pipelines of its own.
set(XQ_SUITE_LIBS xq_media_headers)
