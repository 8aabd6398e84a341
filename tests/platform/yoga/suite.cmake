set(XQ_SUITE_LIBS yoga)
