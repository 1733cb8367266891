# What makes the zips reproducible, short of two whole builds
# (scripts/check-reproducible.sh does those): installs the build tree's
# package and its symbols into a fresh prefix, then
#   - no installed file, binary or text, names the source folder, the build
#     folder or the prefix, in 8-bit or UTF-16 text or as a symbol name;
#   - scripts/pack-zip.sh packs two copies of the package, made with other
#     file modes and times, in other time zones, into the same bytes.
#
#   cmake -DKIV_BUILD_DIR=... -DKIV_SOURCE_DIR=... -DKIV_WORK_DIR=...
#         -DKIV_CONFIG=... -DKIV_PACK_ZIP=.../pack-zip.sh -P reproducible_test.cmake
cmake_minimum_required(VERSION 3.20)

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

set(prefix "${KIV_WORK_DIR}/prefix")
file(REMOVE_RECURSE "${KIV_WORK_DIR}")
run_checked("cmake --install" ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}" --prefix "${prefix}/kit" --config "${KIV_CONFIG}")
run_checked("cmake --install --component symbols" ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}"
  --prefix "${prefix}/kit" --config "${KIV_CONFIG}" --component symbols)

set(failures)

# Paths as the build machine knows them (the build folder may lie outside
# the source folder), also as tools make symbol names of them: every
# character but letters and digits an underscore.
set(machine_paths)
foreach(path "${KIV_SOURCE_DIR}" "${KIV_BUILD_DIR}" "${prefix}")
  string(MAKE_C_IDENTIFIER "${path}" mangled)
  list(APPEND machine_paths "${path}" "${mangled}")
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${prefix}/kit/*")
list(LENGTH installed installed_count)
set(debug_files "${installed}")
list(FILTER debug_files INCLUDE REGEX "\\.debug$")
if(installed_count LESS 10 OR NOT debug_files)
  message(FATAL_ERROR "the install holds ${installed_count} files and no debug file: ${installed}")
endif()
foreach(file IN LISTS installed)
  foreach(path IN LISTS machine_paths)
    string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" pattern "${path}")
    foreach(encoding UTF-8 UTF-16LE)
      file(STRINGS "${file}" hits REGEX "${pattern}" ENCODING ${encoding} LIMIT_COUNT 1)
      if(hits)
        file(RELATIVE_PATH shown "${prefix}/kit" "${file}")
        list(APPEND failures "${shown} names ${path} (${encoding}): ${hits}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Two stagings of the same files: the second with other modes and fresh
# times, packed in another time zone.
set(epoch 1700000000)
foreach(run a b)
  set(staging "${KIV_WORK_DIR}/staging-${run}")
  file(MAKE_DIRECTORY "${staging}")
  if(run STREQUAL a)
    file(COPY "${prefix}/kit/" DESTINATION "${staging}/kivclient")
    set(zone UTC)
  else()
    file(COPY "${prefix}/kit/" DESTINATION "${staging}/kivclient"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    run_checked("touch" find "${staging}/kivclient" -type f -exec touch -d @1234567890 {} +)
    set(zone JST-9)
  endif()
  run_checked("pack-zip.sh (${run})" ${CMAKE_COMMAND} -E env TZ=${zone}
    bash "${KIV_PACK_ZIP}" "${KIV_WORK_DIR}/${run}.zip" "${staging}/kivclient" ${epoch})
endforeach()
file(SHA256 "${KIV_WORK_DIR}/a.zip" hash_a)
file(SHA256 "${KIV_WORK_DIR}/b.zip" hash_b)
file(SIZE "${KIV_WORK_DIR}/a.zip" size_a)
if(NOT hash_a STREQUAL hash_b)
  list(APPEND failures "packing the same files twice gave different zips: ${KIV_WORK_DIR}/a.zip and b.zip")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the package is not reproducible:\n  ${text}")
endif()
message(STATUS "${installed_count} installed files name no build path; both packings: ${size_a} bytes, sha256 ${hash_a}")
