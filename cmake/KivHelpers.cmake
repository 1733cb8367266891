# Adds each listed source to TARGET; a missing file fails the configure step.
function(kiv_sources target)
  foreach(src IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      target_sources(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    else()
      message(FATAL_ERROR "kiv_sources: ${CMAKE_CURRENT_SOURCE_DIR}/${src} does not exist")
    endif()
  endforeach()
endfunction()

# Programs of this build find built files by their host paths; under Wine the
# host's root is drive Z:.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(KIV_HOST_DRIVE "Z:")
else()
  set(KIV_HOST_DRIVE "")
endif()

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

# The layers of src/, lowest first. A layer may use only the layers before it.
set(KIV_LAYERS base format config packages location channel session api)

# kiv_layer(NAME n [PORTABLE s...] [WINDOWS s...] [USES layer...] [LIBS l...])
# One layer of src/ as the static library kiv_<n>. Its headers are included
# as "<n>/file.h" from an include root that holds only this layer, so they
# are visible to the layer itself and to whatever links it, and to nothing
# else: an include that points upward does not compile. PORTABLE sources
# need no Win32 and are built natively too; WINDOWS sources only for
# Windows. A layer with no sources for the system is an interface library
# there: its headers (types shared with portable code) and nothing else.
function(kiv_layer)
  cmake_parse_arguments(L "" "NAME" "PORTABLE;WINDOWS;USES;LIBS" ${ARGN})
  list(FIND KIV_LAYERS ${L_NAME} own_rank)
  if(own_rank LESS 0)
    message(FATAL_ERROR "kiv_layer: ${L_NAME} is not in KIV_LAYERS")
  endif()
  foreach(used IN LISTS L_USES)
    list(FIND KIV_LAYERS ${used} used_rank)
    if(used_rank LESS 0 OR NOT used_rank LESS own_rank)
      message(FATAL_ERROR "kiv_layer: ${L_NAME} may not use ${used}, which is not below it")
    endif()
  endforeach()

  set(sources ${L_PORTABLE})
  if(KIV_WINDOWS)
    list(APPEND sources ${L_WINDOWS})
  endif()
  # A relative include could still reach another layer's folder.
  file(GLOB layer_files "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS layer_files)
    file(STRINGS "${file}" relative_includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\.")
    if(relative_includes)
      message(FATAL_ERROR "${file}: includes by a relative path: ${relative_includes}")
    endif()
  endforeach()

  set(root "${CMAKE_BINARY_DIR}/layers/${L_NAME}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${L_NAME}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${L_NAME}" SYMBOLIC COPY_ON_ERROR)
  endif()

  set(target kiv_${L_NAME})
  if(sources)
    add_library(${target} STATIC)
    kiv_sources(${target} ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${root}")
  foreach(used IN LISTS L_USES)
    target_link_libraries(${target} ${scope} kiv_${used})
  endforeach()
  if(L_LIBS)
    target_link_libraries(${target} ${scope} ${L_LIBS})
  endif()
endfunction()
