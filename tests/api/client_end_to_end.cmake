# End-to-end checks of what an application ships: the contract of the built
# binaries as a loader sees it (checked on the build host, not under Wine),
# and the real kivclient.dll driving the reference platform from folders laid
# out as applications ship them.

# Sets the named variables to the fields of a table row "a|b|...", in order.
function(kiv_table_row row)
  string(REPLACE "|" ";" fields "${row}")
  set(index 0)
  foreach(name IN LISTS ARGN)
    list(GET fields ${index} value)
    set(${name} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# --- Export list: what the public header declares -------------------------
# The header against the one list of exports (src/api/exports.cmake) that
# the .def files and the import library are made from; then the same check
# given a list with a planted fault must find it.
include(${PROJECT_SOURCE_DIR}/src/api/exports.cmake)
set(export_list_check ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/kivclient.h)
string(REPLACE ";" "|" exports "${KIV_CLIENT_EXPORTS}")
add_test(NAME ExportList.HeaderDeclaresTheExports
  COMMAND ${export_list_check} -DEXPORTS=${exports} -P ${CMAKE_CURRENT_SOURCE_DIR}/export_list_check.cmake)
# test name suffix, entry taken out of the list, entry put in, the fault
# the check must report (a regular expression free of special characters)
set(planted_faults
  "WrongArgumentBytes|ClientCommand1@16|ClientCommand1@12|ClientCommand1: the header's arguments take 16 bytes, the export list says 12"
  "FunctionNotListed|ClientCommand7@0||declared in the header but missing from the export list: ClientCommand7@0"
  "FunctionNotDeclared||ClientCommand8@4|listed but not declared in the header: ClientCommand8@4")
foreach(entry IN LISTS planted_faults)
  kiv_table_row("${entry}" suffix taken_out put_in expected)
  set(planted ${KIV_CLIENT_EXPORTS})
  list(REMOVE_ITEM planted ${taken_out})
  list(APPEND planted ${put_in})
  string(REPLACE ";" "|" planted "${planted}")
  set(test_name ExportList.FindsPlantedFault.${suffix})
  add_test(NAME ${test_name}
    COMMAND ${export_list_check} -DEXPORTS=${planted} -P ${CMAKE_CURRENT_SOURCE_DIR}/export_list_check.cmake)
  # The output alone decides: a check that failed for another reason does
  # not pass.
  set_tests_properties(${test_name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endforeach()

# --- Binary contract: exports, imports, version resource --------------------
# objdump -p of the cross toolchain reads the PE headers; other toolchains
# (MSVC) have no such tool and skip these.
find_program(KIV_BASH bash)
if(CMAKE_OBJDUMP MATCHES "mingw32-objdump$" AND KIV_BASH)
  set(contract_check ${KIV_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/dll_contract_check.sh ${CMAKE_OBJDUMP} ${KIV_BITNESS})
  # test name, target, file name in bin/ (when the target is not defined),
  # kind
  set(contract_binaries
    "DllContract.kivclient_dll|kivclient|kivclient.dll|library"
    "DllContract.KivPlatform_exe|KivPlatform|KivPlatform.exe|program"
    "DllContract.kiv_sample_exe|kiv_sample|kiv-sample.exe|program")
  foreach(entry IN LISTS contract_binaries)
    kiv_table_row("${entry}" test_name target file_name kind)
    if(TARGET ${target})
      set(binary "$<TARGET_FILE:${target}>")
    else()
      set(binary "${CMAKE_BINARY_DIR}/bin/${file_name}")
    endif()
    set(expected_exports)
    if(kind STREQUAL library)
      kiv_export_names(expected_exports ${KIV_CLIENT_EXPORTS})
    endif()
    add_test(NAME ${test_name} COMMAND ${contract_check} ${binary} ${kind} ${expected_exports})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 60)
  endforeach()
  # The check of this tree's bitness refuses the other tree's DLL, which
  # differs from this one in its format alone (the i686 objdump cannot even
  # read a 64-bit image).
  if(KIV_OTHER_BITNESS_BIN_DIR)
    kiv_export_names(expected_exports ${KIV_CLIENT_EXPORTS})
    add_test(NAME DllContract.OtherBitnessIsRefused
      COMMAND ${contract_check} ${KIV_OTHER_BITNESS_BIN_DIR}/kivclient.dll library ${expected_exports})
    set_tests_properties(DllContract.OtherBitnessIsRefused PROPERTIES TIMEOUT 60
      PASS_REGULAR_EXPRESSION "kivclient.dll: (objdump cannot read it|not a pei-[-a-z0-9]+ image: .*kivclient.dll: 2 fault)")
  endif()

  # The DLL in bin/ as it ships: stripped, and in the optimised builds no
  # larger than the bound of its bitness (a debug build is unoptimised and
  # far larger). The 64-bit DLL is the smaller: it measured 198,675 bytes
  # stripped beside a 32-bit one of 272,925 (0.73 of it, a share that held
  # as code came and went). Its bound is the 32-bit bound in that share,
  # rounded up, so code added to the library meets both bounds alike. The
  # 32-bit DLL measured 277,021 bytes before it read UTF-8 settings, waited
  # for files in use, took long paths and locked its trace appends, and
  # 283,677 after.
  if(TARGET kivclient)
    set(shipped_bound)
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      if(KIV_BITNESS EQUAL 64)
        set(shipped_bound 210000)
      else()
        set(shipped_bound 285000)
      endif()
    endif()
    add_test(NAME DllShipped.kivclient_dll
      COMMAND ${contract_check} "$<TARGET_FILE:kivclient>" shipped ${shipped_bound})
    set_tests_properties(DllShipped.kivclient_dll PROPERTIES TIMEOUT 60)
  endif()
endif()

# --- End to end through the real DLL under Wine -----------------------------
# kiv_multi_client.exe: one client process of the multi-client test, built
# beside the test program, which starts it from there.
add_executable(kiv_multi_client multi_client/multi_client_main.cpp)
target_include_directories(kiv_multi_client PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(kiv_multi_client PRIVATE kiv_base kiv_public_header)
if(MINGW)
  target_link_options(kiv_multi_client PRIVATE -municode)
endif()

set(shipped_binaries)
foreach(target IN ITEMS kivclient KivPlatform kiv_sample)
  if(TARGET ${target})
    list(APPEND shipped_binaries ${target})
  endif()
endforeach()

kiv_add_test(NAME kiv_multi_client_test SOURCES multi_client_test.cpp
  LIBS kiv_harness kiv_public_header
  DEPENDS kiv_multi_client ${shipped_binaries}
  TIMEOUT 180)
kiv_add_test(NAME kiv_sample_run_test SOURCES sample_run_test.cpp
  LIBS kiv_harness kiv_public_header
  DEPENDS ${shipped_binaries}
  TIMEOUT 120)
# Three minutes per case by design: the shipped waits cannot be shortened in
# the shipped DLL.
kiv_add_test(NAME kiv_shipped_waits_test SOURCES shipped_waits_test.cpp
  LIBS kiv_loaded_client
  DEPENDS ${shipped_binaries}
  TIMEOUT 400
  PROPERTIES LABELS long)
