# What "cmake --install" lays out for an application that ships the library
# and builds against it:
#
#   bin/                       kivclient.dll, KivPlatform.exe, kivctl.exe
#   lib/                       libkivclient.dll.a (import library), kivclient.def
#   lib/cmake/KivClient/       KivClientConfig.cmake, KivClientConfigVersion.cmake
#   include/                   kivclient.h
#   share/doc/kivclient/       README.md and docs/*.md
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
  # information, kivclient.dll.debug, installs only with the component
  # "symbols" (cmake/KivShippedBinaries.cmake), as do the programs'.
  install(TARGETS kivclient
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib)
  # Written by src/api from its export list.
  get_target_property(kiv_client_def kivclient KIV_DEF_FILE)
  install(FILES ${kiv_client_def} DESTINATION lib)
else()
  message(WARNING "KivPackaging: no target kivclient; the package lacks the library")
endif()
if(TARGET KivPlatform)
  install(TARGETS KivPlatform RUNTIME DESTINATION bin)
else()
  message(WARNING "KivPackaging: no target KivPlatform; the package lacks the platform")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/kivclient.h DESTINATION include)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/kivclient)
# Matched when installing, so a document added later needs no new configure.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/kivclient FILES_MATCHING PATTERN "*.md")

if(KIV_BITNESS EQUAL 64)
  set(KIV_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win64)
  set(KIV_OTHER_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win32)
else()
  set(KIV_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win32)
  set(KIV_OTHER_PACKAGE_NAME kivclient-${PROJECT_VERSION}-win64)
endif()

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
