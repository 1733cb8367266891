# Cross-compiles for 64-bit Windows with MinGW-w64 (posix thread model) and
# runs the results under Wine; the same sources and contract as the 32-bit
# build.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIV_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
