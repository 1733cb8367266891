# Included by the packaging checks run with cmake -P: installs the build tree
# KIV_BUILD_DIR (configuration KIV_CONFIG) into ${KIV_WORK_DIR}/prefix, made
# afresh, and sets prefix to it.
set(prefix "${KIV_WORK_DIR}/prefix")
file(REMOVE_RECURSE "${KIV_WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}" --prefix "${prefix}" --config "${KIV_CONFIG}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()
