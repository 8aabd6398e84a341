# An embedding host starts the engine (once per process, hence a suite of its own) and loads a
# widget container's page in real WebKit, which needs a display (Xvfb under ./xq test).
set(XQ_SUITE_LABELS display)
