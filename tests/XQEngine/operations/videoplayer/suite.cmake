# The player runs in the engine the program starts (its start-up library), on a display, with a
# movie the suite makes with a GStreamer pipeline of its own.
set(XQ_SUITE_LABELS display)
set(XQ_SUITE_LIBS xqshelllib xq_media_headers)
