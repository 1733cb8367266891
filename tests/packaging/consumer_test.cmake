# Installs the build tree into a fresh prefix, checks the layout, builds the
# consumer project against the installed package with the same toolchain
# and runs it beside the installed DLL.
#
#   cmake -DKIV_BUILD_DIR=... -DKIV_WORK_DIR=... -DKIV_CONSUMER_SOURCE=...
#         -DKIV_TOOLCHAIN_FILE=... -DKIV_GENERATOR=... -DKIV_CONFIG=...
#         -DKIV_EXPECTED_FILES=a|b -DKIV_RUN=<emulator or empty>
#         -DKIV_OBJDUMP=<objdump or empty> [-DKIV_REFUSED_MATCH=REGEX]
#         -P consumer_test.cmake
#
# With KIV_REFUSED_MATCH, KIV_TOOLCHAIN_FILE is one of the other bitness:
# configuring the consumer must then fail, saying what matches REGEX.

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

set(toolchain_args)
if(KIV_TOOLCHAIN_FILE)
  set(toolchain_args "-DCMAKE_TOOLCHAIN_FILE=${KIV_TOOLCHAIN_FILE}")
endif()
if(KIV_REFUSED_MATCH)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${KIV_CONSUMER_SOURCE}" -B "${build}" -G "${KIV_GENERATOR}"
      ${toolchain_args} "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${KIV_CONFIG}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0 OR NOT output MATCHES "${KIV_REFUSED_MATCH}")
    message(FATAL_ERROR "a consumer of the other bitness was not refused as expected (exit ${result}):\n${output}")
  endif()
  message(STATUS "refused:\n${output}")
  return()
endif()
run_checked("configuring the consumer" ${CMAKE_COMMAND} -S "${KIV_CONSUMER_SOURCE}" -B "${build}" -G "${KIV_GENERATOR}"
  ${toolchain_args} "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${KIV_CONFIG}")
run_checked("building the consumer" ${CMAKE_COMMAND} --build "${build}" --config "${KIV_CONFIG}")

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

file(COPY "${consumer}" "${prefix}/bin/kivclient.dll" DESTINATION "${run}")
execute_process(COMMAND ${KIV_RUN} "${run}/kiv_consumer.exe" WORKING_DIRECTORY "${run}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT output MATCHES "answered through the import library")
  message(FATAL_ERROR "kiv_consumer.exe exited with ${result}:\n${output}")
endif()
message(STATUS "${output}")
