# End-to-end checks of what an application ships: the contract of the built
# binaries as a loader sees it (checked on the build host, not under Wine),
# and the real kivclient.dll driving the reference platform from folders laid
# out as applications ship them.

# --- Binary contract: exports, imports, version resource --------------------
# objdump -p of the cross toolchain reads the PE headers; other toolchains
# (MSVC) have no such tool and skip these.
find_program(KIV_BASH bash)
if(CMAKE_OBJDUMP MATCHES "mingw32-objdump$" AND KIV_BASH)
  set(contract_check ${KIV_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/dll_contract_check.sh ${CMAKE_OBJDUMP})
  # test name, target, file name in bin/ (when the target is not defined),
  # kind
  set(contract_binaries
    "DllContract.kivclient_dll|kivclient|kivclient.dll|library"
    "DllContract.KivPlatform_exe|KivPlatform|KivPlatform.exe|program"
    "DllContract.kiv_sample_exe|kiv_sample|kiv-sample.exe|program")
  foreach(entry IN LISTS contract_binaries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 test_name)
    list(GET fields 1 target)
    list(GET fields 2 file_name)
    list(GET fields 3 kind)
    if(TARGET ${target})
      set(binary "$<TARGET_FILE:${target}>")
    else()
      set(binary "${CMAKE_BINARY_DIR}/bin/${file_name}")
    endif()
    add_test(NAME ${test_name} COMMAND ${contract_check} ${binary} ${kind})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 60)
  endforeach()
endif()

# --- End to end through the real DLL under Wine -----------------------------
# kiv_multi_client.exe: one client process of the multi-client test.
add_executable(kiv_multi_client multi_client/multi_client_main.cpp)
target_include_directories(kiv_multi_client PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(kiv_multi_client PRIVATE kiv_base kiv_public_header)
set_target_properties(kiv_multi_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/multi_client)
if(MINGW)
  target_link_options(kiv_multi_client PRIVATE -municode)
endif()

# The tests find the built binaries by their host paths; under Wine the
# host's root is drive Z:.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(host_drive "Z:")
else()
  set(host_drive "")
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
  LIBS kiv_harness kiv_public_header
  DEPENDS ${shipped_binaries}
  TIMEOUT 400
  PROPERTIES LABELS long)
