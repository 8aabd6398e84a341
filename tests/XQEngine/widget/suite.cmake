# The suite makes enciphered widgets with the packing library of apps/xqpack (and runs the tool).
set(XQ_SUITE_LIBS xqpacklib)
