# Build settings: filled by the engine foundation (see XQPrivacy).
set(XQ_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${XQ_GENERATED_DIR}")
