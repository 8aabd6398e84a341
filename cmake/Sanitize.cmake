# Sanitizer builds: XQ_SANITIZE=thread (ThreadSanitizer) or address (AddressSanitizer with
# UndefinedBehaviorSanitizer) instruments everything compiled and linked here. ./xq builds them in
# folders of their own (build-tsan, build-asan), so the normal build is left as it is.
set(XQ_SANITIZE "" CACHE STRING "Sanitizer build: thread, address (with undefined) or empty")
set_property(CACHE XQ_SANITIZE PROPERTY STRINGS "" thread address)

if(XQ_SANITIZE STREQUAL "thread")
    set(xq_sanitize_flags -fsanitize=thread)
elseif(XQ_SANITIZE STREQUAL "address")
    # float-cast-overflow is not part of "undefined": a page number cast to an integer out of its
    # range is exactly the fault the engine's number reader exists to prevent.
    set(xq_sanitize_flags -fsanitize=address,undefined,float-cast-overflow)
elseif(NOT XQ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "XQ_SANITIZE is thread, address or empty, not \"${XQ_SANITIZE}\"")
endif()

if(xq_sanitize_flags)
    if(XQ_FUZZ)
        message(FATAL_ERROR "XQ_SANITIZE and XQ_FUZZ do not go together (the fuzz build has its own)")
    endif()
    add_compile_options(${xq_sanitize_flags} -fno-omit-frame-pointer)
    add_link_options(${xq_sanitize_flags})
endif()
