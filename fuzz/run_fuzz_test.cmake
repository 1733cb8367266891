# The fuzz tests of the native build, run through cmake -P.
#
#   MODE=replay  FUZZER CORPUS WORK   runs FUZZER once on every file in CORPUS
#   MODE=short   FUZZER CORPUS WORK SECONDS
#                                     fuzzes for SECONDS from a copy of CORPUS
#                                     made in WORK; the committed corpus is
#                                     never written
#   MODE=seeds   GENERATOR CORPUS WORK
#                                     runs the seed generator into WORK and
#                                     fails when a committed seed differs
#
# Crash, leak, timeout and out-of-memory inputs are written under WORK.

set(limits -timeout=10 -rss_limit_mb=2048)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

if(MODE STREQUAL "replay")
  file(GLOB inputs LIST_DIRECTORIES false "${CORPUS}/*")
  list(LENGTH inputs input_count)
  if(input_count EQUAL 0)
    message(FATAL_ERROR "no inputs in ${CORPUS}")
  endif()
  list(SORT inputs)
  execute_process(COMMAND "${FUZZER}" ${limits} -artifact_prefix=${WORK}/ ${inputs}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed on the committed corpus (exit ${result})")
  endif()
  message(STATUS "replayed ${input_count} inputs")
elseif(MODE STREQUAL "short")
  file(COPY "${CORPUS}/" DESTINATION "${WORK}/corpus")
  execute_process(COMMAND "${FUZZER}" ${limits} -max_total_time=${SECONDS} -print_final_stats=1
                          -artifact_prefix=${WORK}/ "${WORK}/corpus"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(GLOB findings "${WORK}/crash-*" "${WORK}/leak-*" "${WORK}/timeout-*" "${WORK}/oom-*")
    message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}): ${findings}")
  endif()
elseif(MODE STREQUAL "seeds")
  execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the seed generator failed (exit ${result})")
  endif()
  file(GLOB_RECURSE generated RELATIVE "${WORK}" "${WORK}/*")
  set(stale "")
  foreach(seed IN LISTS generated)
    if(NOT EXISTS "${CORPUS}/${seed}")
      list(APPEND stale "${seed} (not committed)")
    else()
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${seed}" "${CORPUS}/${seed}"
                      RESULT_VARIABLE differs)
      if(NOT differs EQUAL 0)
        list(APPEND stale "${seed} (differs)")
      endif()
    endif()
  endforeach()
  if(stale)
    string(REPLACE ";" "\n  " stale "${stale}")
    message(FATAL_ERROR "committed seeds out of date; regenerate with fuzz_make_seeds fuzz/corpus:\n  ${stale}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
