# The symbols that ship resolve addresses of the binaries that ship, and
# only those: installs the build tree's package and its "symbols" component
# into fresh folders; for every binary of the package's bin/, its debug file
# must exist, name the same build id, and let addr2line (which follows the
# binary's debug link and checks its CRC) resolve an address of the
# stripped binary: an exported function of the DLL (KIV_EXPORT), the entry
# point of a program.
#
#   cmake -DKIV_BUILD_DIR=... -DKIV_WORK_DIR=... -DKIV_CONFIG=...
#         -DKIV_OBJDUMP=... -DKIV_ADDR2LINE=... -DKIV_DLL=kivclient.dll
#         -DKIV_EXPORT=ClientInit -DKIV_EXPORT_SOURCE=src/api/client_api.cpp
#         -P symbols_test.cmake

cmake_minimum_required(VERSION 3.20)

function(run_checked out what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The build id ld wrote into the CodeView record of the debug directory.
function(build_id_of out file)
  run_checked(headers "objdump -p ${file}" "${KIV_OBJDUMP}" -p "${file}")
  if(headers MATCHES "format RSDS signature ([0-9a-f]+) ")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The address of one export (or, with an empty name, of the entry point)
# of a PE file, as a hexadecimal number with its image base added.
function(address_in out file export)
  run_checked(headers "objdump -p ${file}" "${KIV_OBJDUMP}" -p "${file}")
  if(NOT headers MATCHES "\nImageBase[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "no image base in the headers of ${file}")
  endif()
  set(base "${CMAKE_MATCH_1}")
  if(export)
    # The name table gives each name's index in the address table.
    if(NOT headers MATCHES "\n[ \t]*\\[ *([0-9]+)\\] ${export}\n")
      message(FATAL_ERROR "${file} does not export ${export}:\n${headers}")
    endif()
    set(index "${CMAKE_MATCH_1}")
    if(NOT headers MATCHES "\n[ \t]*\\[ *${index}\\] \\+base\\[ *[0-9]+\\] ([0-9a-fA-F]+) Export RVA")
      message(FATAL_ERROR "no address of ${export} in the export table of ${file}")
    endif()
  else()
    if(NOT headers MATCHES "\nAddressOfEntryPoint[ \t]+([0-9a-fA-F]+)")
      message(FATAL_ERROR "no entry point in the headers of ${file}")
    endif()
  endif()
  math(EXPR address "0x${base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} "${address}" PARENT_SCOPE)
endfunction()

# addr2line's function and location for ADDRESS in FILE: "??" for both
# when nothing it reads describes the address.
function(resolve out file address)
  run_checked(output "addr2line" "${KIV_ADDR2LINE}" -f -e "${file}" "${address}")
  string(STRIP "${output}" output)
  string(REPLACE "\n" " at " output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

set(kit "${KIV_WORK_DIR}/kit")
set(symbols "${KIV_WORK_DIR}/symbols")
set(cases "${KIV_WORK_DIR}/cases")
file(REMOVE_RECURSE "${KIV_WORK_DIR}")
run_checked(ignored "cmake --install" ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}" --prefix "${kit}" --config "${KIV_CONFIG}")
run_checked(ignored "cmake --install --component symbols" ${CMAKE_COMMAND} --install "${KIV_BUILD_DIR}"
  --prefix "${symbols}" --config "${KIV_CONFIG}" --component symbols)

file(GLOB debug_in_kit RELATIVE "${kit}" "${kit}/*/*.debug")
if(debug_in_kit)
  message(FATAL_ERROR "debug files belong in the symbols component, not the package: ${debug_in_kit}")
endif()
file(GLOB binaries RELATIVE "${kit}/bin" "${kit}/bin/*.dll" "${kit}/bin/*.exe")
list(SORT binaries)
if(NOT "${KIV_DLL}" IN_LIST binaries)
  message(FATAL_ERROR "the package's bin/ lacks ${KIV_DLL}: ${binaries}")
endif()
list(LENGTH binaries count)
if(count LESS 2)
  message(FATAL_ERROR "the package's bin/ holds too few binaries to swap their debug files: ${binaries}")
endif()

set(failures)
foreach(binary IN LISTS binaries)
  set(debug "${symbols}/bin/${binary}.debug")
  if(NOT EXISTS "${debug}")
    list(APPEND failures "${binary}: no ${binary}.debug in the symbols")
    continue()
  endif()

  build_id_of(binary_id "${kit}/bin/${binary}")
  build_id_of(debug_id "${debug}")
  if(NOT binary_id)
    list(APPEND failures "${binary}: no build id")
  elseif(NOT binary_id STREQUAL debug_id)
    list(APPEND failures "${binary}: build id ${binary_id}, its debug file's ${debug_id}")
  endif()

  if(binary STREQUAL KIV_DLL)
    address_in(address "${kit}/bin/${binary}" "${KIV_EXPORT}")
    # The source path is relative: "." stands for the checkout.
    set(expected "^${KIV_EXPORT}(@[0-9]+)? at (\\./)+${KIV_EXPORT_SOURCE}:[0-9]+")
  else()
    address_in(address "${kit}/bin/${binary}" "")
    set(expected "^w?mainCRTStartup at .*crtexe\\.c:[0-9]+")
  endif()

  # Each case is a folder holding the stripped binary and, under the name
  # its debug link gives, the debug file of the case (or none).
  list(FIND binaries "${binary}" index)
  math(EXPR other "(${index} + 1) % ${count}")
  list(GET binaries ${other} other_binary)
  foreach(case shipped none stale)
    set(dir "${cases}/${binary}-${case}")
    file(MAKE_DIRECTORY "${dir}")
    file(COPY "${kit}/bin/${binary}" DESTINATION "${dir}")
    if(case STREQUAL shipped)
      file(COPY "${debug}" DESTINATION "${dir}")
    elseif(case STREQUAL stale)
      # A debug file of another link under the expected name: its CRC and
      # its build id differ from what the binary records.
      configure_file("${symbols}/bin/${other_binary}.debug" "${dir}/${binary}.debug" COPYONLY)
      build_id_of(stale_id "${dir}/${binary}.debug")
      if(binary_id AND stale_id STREQUAL binary_id)
        list(APPEND failures "${binary}: the debug file of ${other_binary} has the same build id")
      endif()
    endif()
    resolve(resolved "${dir}/${binary}" "${address}")
    if(case STREQUAL shipped)
      if(NOT resolved MATCHES "${expected}")
        list(APPEND failures "${binary} with its debug file: ${address} is '${resolved}', expected '${expected}'")
      endif()
    elseif(NOT resolved STREQUAL "?? at ??:0")
      list(APPEND failures "${binary} with debug file '${case}': ${address} is '${resolved}', expected nothing resolved")
    endif()
  endforeach()
  message(STATUS "${binary}: build id ${binary_id}, ${address} resolved from its debug file")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "symbols that do not serve the shipped binaries:\n  ${text}")
endif()
