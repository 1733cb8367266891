# clang-cl and lld-link for an MSVC-ABI Windows target on a machine without
# the Windows SDK or the MSVC runtime libraries: programs start at start()
# (no C runtime), without stack-cookie checks (their runtime part is in the
# C runtime), and link only the kernel32.lib found in KIV_NO_SDK_LIB_DIR.
#
#   -DCMAKE_TOOLCHAIN_FILE=clang-cl-toolchain.cmake
#   -DKIV_CLANG_CL_TARGET=i686-pc-windows-msvc|x86_64-pc-windows-msvc
#   -DKIV_NO_SDK_LIB_DIR=<folder holding kernel32.lib>
set(CMAKE_SYSTEM_NAME Windows)
if(KIV_CLANG_CL_TARGET MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR X86)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()

file(GLOB kiv_llvm_bin_dirs /usr/lib/llvm-*/bin)
find_program(CMAKE_C_COMPILER clang-cl HINTS ${kiv_llvm_bin_dirs} REQUIRED)
find_program(CMAKE_LINKER lld-link HINTS ${kiv_llvm_bin_dirs} REQUIRED)
find_program(CMAKE_AR llvm-lib HINTS ${kiv_llvm_bin_dirs} REQUIRED)
find_program(CMAKE_RC_COMPILER llvm-rc HINTS ${kiv_llvm_bin_dirs})
find_program(CMAKE_MT llvm-mt HINTS ${kiv_llvm_bin_dirs})
set(CMAKE_C_COMPILER_TARGET ${KIV_CLANG_CL_TARGET})

# The compiler checks cannot link a program without the runtime libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV_CLANG_CL_TARGET KIV_NO_SDK_LIB_DIR)

set(CMAKE_C_FLAGS_INIT "/GS-")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:start /manifest:no /libpath:${KIV_NO_SDK_LIB_DIR}")
# In place of the SDK's list (user32.lib, gdi32.lib, ...), which is absent.
set(CMAKE_C_STANDARD_LIBRARIES "kernel32.lib" CACHE STRING "Libraries every C program links")
