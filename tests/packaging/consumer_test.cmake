# Installs the build tree into a fresh prefix, checks the layout, builds a
# consumer against the installed package and runs it beside the installed
# DLL and platform.
#
#   cmake -DKIV_BUILD_DIR=... -DKIV_WORK_DIR=... -DKIV_CONSUMER_SOURCE=...
#         -DKIV_CONFIG=... -DKIV_EXPECTED_FILES=a|b -DKIV_RUN=<emulator or empty>
#         -DKIV_OBJDUMP=<objdump or empty> [-DKIV_EXPECTED_OUTPUT=REGEX]
#         [-DKIV_BUILD_WITH=cmake|clang-cl|pkg-config] ... -P consumer_test.cmake
#
# KIV_BUILD_WITH says how the consumer is built:
#   cmake (the default): the project KIV_CONSUMER_SOURCE with KIV_GENERATOR
#     and KIV_TOOLCHAIN_FILE, finding the package through CMAKE_PREFIX_PATH.
#     With KIV_REFUSED_MATCH, KIV_TOOLCHAIN_FILE is one of the other bitness:
#     configuring the consumer must then fail, saying what matches REGEX.
#   clang-cl: KIV_CONSUMER_SOURCE/session_consumer.c compiled by KIV_CLANG_CL
#     and linked by KIV_LLD_LINK at its default settings against
#     lib/kivclient.lib.
#   pkg-config: the same source compiled and linked by KIV_C_COMPILER with
#     the flags that KIV_PKG_CONFIG gives for kivclient from the installed
#     lib/pkgconfig alone.
# With KIV_RUN_WHERE_BUILT, the program runs in the folder it was built in,
# beside what the consumer project copied there from KivClient_RUNTIME_FILES;
# else in a folder of its own beside copies of the installed DLL and platform.
# With KIV_MSVC_TARGET (i686-pc-windows-msvc or x86_64-pc-windows-msvc) the
# consumer is an MSVC-ABI program without the Windows SDK: KIV_LLVM_DLLTOOL
# writes its kernel32.lib from KIV_CONSUMER_SOURCE/kernel32.def, and a CMake
# consumer gets the target and that library's folder as KIV_CLANG_CL_TARGET
# and KIV_NO_SDK_LIB_DIR for its toolchain file.

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

set(prefix "${KIV_WORK_DIR}/prefix")
set(build "${KIV_WORK_DIR}/build")
set(run "${KIV_WORK_DIR}/run")
file(REMOVE_RECURSE "${KIV_WORK_DIR}")
file(MAKE_DIRECTORY "${run}")

run_checked("cmake --install" ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}" --prefix "${prefix}" --config "${KIV_CONFIG}")

string(REPLACE "|" ";" expected_files "${KIV_EXPECTED_FILES}")
set(missing)
foreach(file IN LISTS expected_files)
  if(NOT EXISTS "${prefix}/${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the installed package lacks: ${missing}")
endif()

if(NOT KIV_BUILD_WITH)
  set(KIV_BUILD_WITH cmake)
endif()
if(NOT KIV_EXPECTED_OUTPUT)
  set(KIV_EXPECTED_OUTPUT "answered through the import library")
endif()

# The kernel32.lib an MSVC-ABI program links where no Windows SDK is.
if(KIV_MSVC_TARGET)
  # ccache 4.7 misreads clang-cl's /Fo<file>: it writes <source>.o into the
  # working folder and the build finds no object.
  unset(ENV{CMAKE_C_COMPILER_LAUNCHER})
  unset(ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  if(NOT EXISTS "${KIV_LLVM_DLLTOOL}")
    message(FATAL_ERROR "KIV_LLVM_DLLTOOL is '${KIV_LLVM_DLLTOOL}': the MSVC-ABI consumer needs llvm-dlltool "
      "(package llvm; ./scripts/lib.sh kiv_install_deps installs it)")
  endif()
  if(KIV_MSVC_TARGET MATCHES "^i686")
    set(msvc_machine x86)
    set(dlltool_args -m i386 -k)
    set(kernel32_def "${KIV_CONSUMER_SOURCE}/kernel32.def")
  else()
    set(msvc_machine x64)
    set(dlltool_args -m i386:x86-64)
    # x64 names carry no decoration.
    file(READ "${KIV_CONSUMER_SOURCE}/kernel32.def" kernel32_exports)
    string(REGEX REPLACE "@[0-9]+" "" kernel32_exports "${kernel32_exports}")
    set(kernel32_def "${KIV_WORK_DIR}/sdk/kernel32-x64.def")
    file(WRITE "${kernel32_def}" "${kernel32_exports}")
  endif()
  set(no_sdk_lib_dir "${KIV_WORK_DIR}/sdk")
  file(MAKE_DIRECTORY "${no_sdk_lib_dir}")
  run_checked("llvm-dlltool for kernel32.lib" "${KIV_LLVM_DLLTOOL}" ${dlltool_args} -d "${kernel32_def}"
    -D kernel32.dll -l "${no_sdk_lib_dir}/kernel32.lib")
endif()

if(KIV_BUILD_WITH STREQUAL "cmake")
  set(consumer_args)
  if(KIV_TOOLCHAIN_FILE)
    list(APPEND consumer_args "-DCMAKE_TOOLCHAIN_FILE=${KIV_TOOLCHAIN_FILE}")
  endif()
  if(KIV_MSVC_TARGET)
    list(APPEND consumer_args "-DKIV_CLANG_CL_TARGET=${KIV_MSVC_TARGET}" "-DKIV_NO_SDK_LIB_DIR=${no_sdk_lib_dir}")
  endif()
  if(KIV_REFUSED_MATCH)
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${KIV_CONSUMER_SOURCE}" -B "${build}" -G "${KIV_GENERATOR}"
        ${consumer_args} "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${KIV_CONFIG}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0 OR NOT output MATCHES "${KIV_REFUSED_MATCH}")
      message(FATAL_ERROR "a consumer of the other bitness was not refused as expected (exit ${result}):\n${output}")
    endif()
    message(STATUS "refused:\n${output}")
    return()
  endif()
  run_checked("configuring the consumer" ${CMAKE_COMMAND} -S "${KIV_CONSUMER_SOURCE}" -B "${build}" -G "${KIV_GENERATOR}"
    ${consumer_args} "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${KIV_CONFIG}")
  run_checked("building the consumer" ${CMAKE_COMMAND} --build "${build}" --config "${KIV_CONFIG}" --verbose)
  # The MSVC-ABI link keeps the linker's SafeSEH check.
  string(TOLOWER "${last_output}" build_log)
  if(KIV_MSVC_TARGET AND build_log MATCHES "[/-]safeseh:no")
    message(FATAL_ERROR "the consumer was linked with /SAFESEH:NO:\n${last_output}")
  endif()
elseif(KIV_BUILD_WITH STREQUAL "clang-cl")
  foreach(tool KIV_CLANG_CL KIV_LLD_LINK)
    if(NOT EXISTS "${${tool}}")
      message(FATAL_ERROR "${tool} is '${${tool}}': the MSVC-ABI consumer needs clang-cl and lld-link "
        "(packages clang-tools, lld; ./scripts/lib.sh kiv_install_deps installs them)")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${build}")
  # "--": clang-cl reads a path such as /work/... as the option /w.
  run_checked("clang-cl" "${KIV_CLANG_CL}" "--target=${KIV_MSVC_TARGET}" /nologo /c /GS- /W4 /WX
    "/I${prefix}/include" "/Fo${build}/session_consumer.obj" -- "${KIV_CONSUMER_SOURCE}/session_consumer.c")
  run_checked("lld-link" "${KIV_LLD_LINK}" /nologo "/machine:${msvc_machine}" /subsystem:console /entry:start
    /nodefaultlib "${build}/session_consumer.obj" "${prefix}/lib/kivclient.lib" "${no_sdk_lib_dir}/kernel32.lib"
    "/out:${build}/kiv_consumer.exe")
elseif(KIV_BUILD_WITH STREQUAL "pkg-config")
  if(NOT EXISTS "${KIV_PKG_CONFIG}")
    message(FATAL_ERROR "KIV_PKG_CONFIG is '${KIV_PKG_CONFIG}': install pkg-config (./scripts/lib.sh kiv_install_deps does)")
  endif()
  # Only the installed package's folder, as a MinGW user points pkg-config
  # at an unpacked zip.
  set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  run_checked("pkg-config" "${KIV_PKG_CONFIG}" --cflags --libs kivclient)
  separate_arguments(pkg_config_flags UNIX_COMMAND "${last_output}")
  file(MAKE_DIRECTORY "${build}")
  run_checked("building the consumer with pkg-config's flags" "${KIV_C_COMPILER}" -Wall -Wextra -Werror
    "${KIV_CONSUMER_SOURCE}/session_consumer.c" ${pkg_config_flags} -o "${build}/kiv_consumer.exe")
else()
  message(FATAL_ERROR "KIV_BUILD_WITH is '${KIV_BUILD_WITH}', not cmake, clang-cl or pkg-config")
endif()

file(GLOB_RECURSE consumer "${build}/kiv_consumer.exe")
list(LENGTH consumer found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "the consumer build made ${found} kiv_consumer.exe: ${consumer}")
endif()

# Linked through the import library: the program imports the DLL by name.
if(KIV_OBJDUMP)
  run_checked("objdump" "${KIV_OBJDUMP}" -p "${consumer}")
  if(NOT last_output MATCHES "DLL Name: kivclient.dll")
    message(FATAL_ERROR "kiv_consumer.exe does not import kivclient.dll:\n${last_output}")
  endif()
endif()

# As an application ships: the program, the DLL and the platform in one
# folder.
if(KIV_RUN_WHERE_BUILT)
  get_filename_component(run "${consumer}" DIRECTORY)
else()
  file(COPY "${consumer}" "${prefix}/bin/kivclient.dll" "${prefix}/bin/KivPlatform.exe" DESTINATION "${run}")
endif()
execute_process(COMMAND ${KIV_RUN} "${run}/kiv_consumer.exe" WORKING_DIRECTORY "${run}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(NOT result EQUAL 0 OR NOT output MATCHES "${KIV_EXPECTED_OUTPUT}")
  message(FATAL_ERROR "kiv_consumer.exe exited with ${result}:\n${output}")
endif()
message(STATUS "${output}")
