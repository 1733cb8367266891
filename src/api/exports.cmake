# The functions the library exports, each as NAME@BYTES: its name and the
# bytes its stdcall arguments take on the 32-bit target, which is how the
# compiler decorates the symbol. The DLL exports the plain names; the import
# library binds the decorated ones to them. include/kivclient.h must declare
# exactly KIV_CLIENT_EXPORTS (the CTest test ExportList.HeaderDeclaresTheExports
# compares them).
set(KIV_CLIENT_EXPORTS
  ClientInit@0
  ClientUninit@0
  ClientIsPlatformAlive@4
  ClientCommand1@16
  ClientCommand2@4
  ClientCommand3@0
  ClientCommand4@4
  ClientCommand5@0
  ClientCommand6@4
  ClientCommand7@0)

# Exported by the test library kivclient_testhooks.dll only, declared in
# src/api/test_hooks.cpp and never in the public header.
set(KIV_TEST_HOOK_EXPORTS
  KivTestSetSessionTimings@12
  KivTestFailAllocationsAfter@4)

# kiv_export_names(OUT entry...): the plain names of NAME@BYTES entries.
function(kiv_export_names out)
  set(names)
  foreach(entry IN LISTS ARGN)
    string(REGEX REPLACE "@[0-9]+$" "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
