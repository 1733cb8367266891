# How the MinGW build makes the binaries that ship: the same bytes from the
# same commit wherever the tree is built, and a separate debug file for each.
#
# - Paths: the source folder and the build folder are written as "." into
#   debug information and __FILE__, so no file names the machine that built
#   it. ccache (with CCACHE_BASEDIR) hands the compiler source paths relative
#   to the build folder instead; they are mapped the same way. ccache does
#   not hash what a map maps to, so after changing a map rebuild with
#   CCACHE_RECACHE=1. gdb finds the sources with "directory <checkout>" (or
#   runs from the checkout).
# - Time: the PE header's and the export table's time stamps are 0, not
#   the time of the link.
# - Identity: ld writes a build id (a hash of the linked file) as a CodeView
#   record in the debug directory, so a debug file can be matched to its
#   binary; the .gnu_debuglink section names the debug file and holds its
#   CRC32.
if(NOT MINGW)
  return()
endif()

file(RELATIVE_PATH kiv_source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
# A map replaces only the prefix itself: "../../" would make "../../src"
# ".src".
string(REGEX REPLACE "/+$" "" kiv_source_from_build "${kiv_source_from_build}")
# GCC uses the last map that matches, so the build folder, usually inside
# the source folder, comes after it. A path inside the build folder, such
# as an include folder of a layer, loses the folder altogether: ccache
# hands it over relative, without "./".
set(kiv_prefix_maps "${PROJECT_SOURCE_DIR}=." "${CMAKE_BINARY_DIR}=." "${CMAKE_BINARY_DIR}/=")
if(kiv_source_from_build)
  list(APPEND kiv_prefix_maps "${kiv_source_from_build}=.")
endif()
# Link-time optimisation compiles the DLL's code again when it links, in
# the build folder, and takes no map from the objects: the link gets them
# too.
foreach(map IN LISTS kiv_prefix_maps)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${map}>")
  add_link_options("-ffile-prefix-map=${map}")
endforeach()
add_link_options(-Wl,--no-insert-timestamp -Wl,--build-id)

# kiv_split_debug_info(TARGET): the target's file is left stripped, as it
# ships; its debug information goes to <file>.debug beside it, which the
# stripped file names in its debug link and which has the same build id.
# The debug file is installed into bin/ of the install component "symbols",
# which a plain "cmake --install" leaves out.
function(kiv_split_debug_info target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "kiv_split_debug_info: objcopy and strip are needed for ${target}")
  endif()
  # objcopy and strip write the time of their run into the PE header unless
  # SOURCE_DATE_EPOCH says otherwise; 0 is what ld wrote.
  set(fixed_time ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${fixed_time} ${CMAKE_OBJCOPY} --only-keep-debug "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>.debug"
    COMMAND ${fixed_time} ${CMAKE_STRIP} --strip-all "$<TARGET_FILE:${target}>"
    COMMAND ${fixed_time} ${CMAKE_OBJCOPY} "--add-gnu-debuglink=$<TARGET_FILE:${target}>.debug" "$<TARGET_FILE:${target}>"
    VERBATIM)
  install(FILES "$<TARGET_FILE:${target}>.debug" DESTINATION bin COMPONENT symbols EXCLUDE_FROM_ALL)
endfunction()
