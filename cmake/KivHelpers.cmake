# Adds each listed source that exists to TARGET. While subsystems are being
# written in parallel a missing file is reported instead of failing the build.
function(kiv_sources target)
  foreach(src IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      target_sources(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    else()
      message(FATAL_ERROR "kiv_sources: ${CMAKE_CURRENT_SOURCE_DIR}/${src} does not exist")
    endif()
  endforeach()
endfunction()

# Wine runs every cross-built program in a private prefix inside the build
# tree; the wrapper creates the prefix on first use.
function(kiv_setup_wine_emulator)
  set(KIV_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(KIV_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in"
                 "${CMAKE_BINARY_DIR}/wine-run" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run" PARENT_SCOPE)
  set(KIV_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run" CACHE INTERNAL "")
endfunction()

# kiv_add_test(NAME n SOURCES s... [LIBS l...] [PROPERTIES p v ...])
# One GoogleTest program; its cases are listed when CTest runs, so each case
# is its own CTest test.
function(kiv_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;PROPERTIES;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kiv_test_support GTest::gtest GTest::gtest_main)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${T_NAME}>"
    PROPERTIES ${props})
endfunction()
