# What "cmake --install" lays out for an application that ships the library
# and builds against it:
#
#   bin/                       kivclient.dll, KivPlatform.exe, kivctl.exe
#   lib/                       kivclient.lib (import library for MSVC-ABI
#                              linkers: MSVC, clang-cl, lld-link),
#                              libkivclient.dll.a (import library for MinGW),
#                              kivclient.def
#   lib/cmake/KivClient/       KivClientConfig.cmake, KivClientConfigVersion.cmake
#   lib/pkgconfig/             kivclient.pc (for MinGW builds using pkg-config)
#   include/                   kivclient.h
#   share/doc/kivclient/       docs/*.md and the pictures they show
#   README.md, CHANGELOG.md    the kit's README (for users of the package), the changes
#
# find_package(KivClient) in an application's project then gives the
# imported target KivClient::kivclient. The package holds binaries of the
# tree's bitness only: scripts/package.sh packs the 32-bit tree as
# kivclient-<version>-win32.zip and the 64-bit one as -win64.zip, each with
# the platform and kivctl of its own bitness. The rules for targets of other
# folders are here, after those folders were added.
if(NOT KIV_WINDOWS)
  return()
endif()

include(CMakePackageConfigHelpers)

set(KIV_INSTALL_CONFIG_DIR lib/cmake/KivClient)

if(TARGET kivclient)
  # The file of the target is already stripped (src/api); its debug
  # information, kivclient.dll.debug, stays in the build tree.
  install(TARGETS kivclient
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib)
  # Written by src/api from its export list.
  get_target_property(kiv_client_def kivclient KIV_DEF_FILE)
  install(FILES ${kiv_client_def} DESTINATION lib)
  get_target_property(kiv_msvc_import_library kivclient KIV_MSVC_IMPORT_LIBRARY)
  install(FILES ${kiv_msvc_import_library} DESTINATION lib)
else()
  message(WARNING "KivPackaging: no target kivclient; the package lacks the library")
endif()
if(TARGET KivPlatform)
  install(TARGETS KivPlatform RUNTIME DESTINATION bin)
else()
  message(WARNING "KivPackaging: no target KivPlatform; the package lacks the platform")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/kivclient.h DESTINATION include)

# Matched when installing, so a document added later needs no new configure.
# The developers' README.md stays out: its links point into the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/kivclient
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

if(KIV_BITNESS EQUAL 64)
  set(KIV_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win64)
  set(KIV_OTHER_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win32)
else()
  set(KIV_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win32)
  set(KIV_OTHER_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win64)
endif()

# The kit's own README.md for users of the package, and the CHANGELOG.md,
# at the top of the tree. Every relative link in the installed documents must
# resolve inside the installed tree.
if(KIV_BITNESS EQUAL 64)
  set(KIV_OTHER_BITNESS 32)
  set(KIV_KIT_ARCHITECTURE x86-64)
  set(KIV_KIT_MSVC_MACHINE X64)
  set(KIV_KIT_VCVARS_ARCH x64)
  set(KIV_KIT_VS_PLATFORM x64)
  set(KIV_KIT_MINGW_TRIPLET x86_64-w64-mingw32)
else()
  set(KIV_OTHER_BITNESS 64)
  set(KIV_KIT_ARCHITECTURE x86)
  set(KIV_KIT_MSVC_MACHINE X86)
  set(KIV_KIT_VCVARS_ARCH x86)
  set(KIV_KIT_VS_PLATFORM Win32)
  set(KIV_KIT_MINGW_TRIPLET i686-w64-mingw32)
endif()
set(KIV_KIT_README ${CMAKE_BINARY_DIR}/packaging/README.md)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/kit/README.md.in ${KIV_KIT_README} @ONLY)
install(FILES ${KIV_KIT_README} ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)

# The file names of the DLL and its import library are known only at
# generation time, so the configuration passes through file(GENERATE).
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/packaging/KivClientConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/KivClientConfig.cmake.configured
  INSTALL_DESTINATION ${KIV_INSTALL_CONFIG_DIR}
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
file(GENERATE
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/KivClientConfig.cmake
  INPUT ${CMAKE_BINARY_DIR}/packaging/KivClientConfig.cmake.configured)
# The version rules of the major version; the bitness has a rule of its own
# in KivClientConfigVersion.cmake.in, which names both packages when it
# refuses one.
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/packaging/KivClientVersionRules.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
file(READ ${CMAKE_BINARY_DIR}/packaging/KivClientVersionRules.cmake KIV_VERSION_RULES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/KivClientConfigVersion.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/KivClientConfigVersion.cmake @ONLY)
install(FILES
  ${CMAKE_BINARY_DIR}/packaging/KivClientConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/KivClientConfigVersion.cmake
  DESTINATION ${KIV_INSTALL_CONFIG_DIR})

# kivclient.pc, for MinGW builds that use pkg-config.
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/kivclient.pc.in ${CMAKE_BINARY_DIR}/packaging/kivclient.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kivclient.pc DESTINATION lib/pkgconfig)
