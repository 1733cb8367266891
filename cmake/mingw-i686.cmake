# Cross-compiles for 32-bit Windows with MinGW-w64 (posix thread model) and
# runs the results under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KIV_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
