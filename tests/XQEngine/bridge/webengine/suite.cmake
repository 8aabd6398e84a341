# Web pages need a display (Xvfb under ./xq test); the enciphered sample widget is made with the
# packing library of apps/xqpack.
set(XQ_SUITE_LABELS display)
set(XQ_SUITE_LIBS xqpacklib)
