#pragma once
// The one list of the Windows error numbers the library can meet, for
// windows_error.cpp (numbers and names, which the DLL carries) and
// windows_error_details.cpp (the texts, for kivctl only): expanded there
// with a macro X that takes what it needs, so the texts never reach the
// DLL's code. Each number once, in ascending order (a static_assert checks).

// X(code, name without its ERROR_ prefix, meaning, where the library meets
// it), one per number.
#define KIV_WINDOWS_ERRORS(X)                                                                                         \
  X(0, SUCCESS, "no error was recorded",                                                                              \
    "a step that failed without the system giving a reason")                                                          \
  X(2, FILE_NOT_FOUND, "the file does not exist",                                                                     \
    "starting a platform path whose folder exists but holds no such file (a removed package, a pin to "               \
    "a wrong name)")                                                                                                  \
  X(3, PATH_NOT_FOUND, "a folder of the path does not exist",                                                         \
    "reading or starting a path whose folder or drive is missing (a start in a missing folder fails "               \
    "with ERROR_DIRECTORY first)")                                                                                  \
  X(5, ACCESS_DENIED, "access is denied",                                                                             \
    "starting a platform the user may not run, or a named object (mutex, event, call area) made by another user "     \
    "or at another integrity level")                                                                                  \
  X(6, INVALID_HANDLE, "the handle is invalid",                                                                       \
    "creating a named object whose name an object of another kind holds (another program squats on the name)")        \
  X(8, NOT_ENOUGH_MEMORY, "not enough memory",                                                                        \
    "creating the call area or starting the platform while the system is short of memory")                            \
  X(14, OUTOFMEMORY, "not enough storage to complete the operation",                                                  \
    "creating the call area or starting the platform while the system is short of memory")                            \
  X(21, NOT_READY, "the device is not ready",                                                                         \
    "starting a platform on a removable or unmounted drive")                                                          \
  X(32, SHARING_VIOLATION, "another process has the file open in a way that excludes this use",                       \
    "reading the settings file, the use-Kiv file or the install history while another program writes it")             \
  X(33, LOCK_VIOLATION, "another process has locked a part of the file",                                              \
    "reading the settings file, the use-Kiv file or the install history while another program locks it")              \
  X(53, BAD_NETPATH, "the network path was not found",                                                                \
    "starting a platform at a UNC path whose server cannot be reached")                                               \
  X(67, BAD_NET_NAME, "the network name cannot be found",                                                             \
    "starting a platform at a UNC path whose share does not exist")                                                   \
  X(87, INVALID_PARAMETER, "a parameter is incorrect",                                                                \
    "starting a platform path or creating an object name that the system refuses")                                    \
  X(123, INVALID_NAME, "the file name, folder name or volume label syntax is incorrect",                              \
    "starting a platform path that holds characters no file name may hold")                                           \
  X(161, BAD_PATHNAME, "the path is not valid",                                                                       \
    "a platform path that is not fully qualified: the library refuses to start it")                                   \
  X(183, ALREADY_EXISTS, "the object already exists",                                                                 \
    "creating a named object that exists already, which the library then opens: no failure by itself")                \
  X(193, BAD_EXE_FORMAT, "not a valid program for this Windows",                                                      \
    "starting a platform executable that is damaged, not a program at all, or built for another processor")           \
  X(206, FILENAME_EXCED_RANGE, "the file name or extension is too long",                                              \
    "starting a platform path longer than the system accepts")                                                        \
  X(216, EXE_MACHINE_TYPE_MISMATCH, "the program is not compatible with this version of Windows",                     \
    "starting a 64-bit platform on 32-bit Windows")                                                                   \
  X(267, DIRECTORY, "the directory name is invalid",                                                                  \
    "starting a platform whose folder does not exist or is no folder (a pin to a missing folder): the "               \
    "library starts the platform in its own folder")                                                                  \
  X(740, ELEVATION_REQUIRED, "the program needs administrator rights",                                                \
    "starting a platform whose manifest asks for elevation: the library never elevates")                              \
  X(1260, ACCESS_DISABLED_BY_POLICY, "a policy of the machine blocks the program",                                    \
    "starting a platform that software restriction or application control forbids")                                   \
  X(1326, LOGON_FAILURE, "the user name or password is incorrect",                                                    \
    "starting a platform at a UNC path on a share that needs other credentials")                                      \
  X(1450, NO_SYSTEM_RESOURCES, "insufficient system resources",                                                       \
    "creating the call area or its events, or starting the platform")                                                 \
  X(1455, COMMITMENT_LIMIT, "the paging file is too small",                                                           \
    "creating the call area")
