#pragma once
// What kivctl's commands share on Windows: paths, messages, the ANSI code
// page of the data files, and the library's view of the machine.

#include <windows.h>

#include <cstdint>
#include <string>

#include "tools/data_file_report.h"

namespace kiv {

// The folder of the running program, ending with a separator.
std::wstring ProgramDir();

// path made absolute against the current directory; path itself when that
// fails.
std::wstring FullPathOf(const std::wstring& path);

// directory ending with a separator.
std::wstring AsDirectory(std::wstring directory);

// The system's message for a Win32 error code, on one line, then the number
// as AppendWindowsError writes it: "Access denied: error 5
// (ERROR_ACCESS_DENIED)".
std::wstring ErrorText(DWORD error);

// The machine's install history file: GetKivInstallHistoryFilePath of
// GetKivInstallDstDir.
std::wstring MachineHistoryFilePath();

enum class PathKind { kMissing, kFile, kDirectory };
PathKind KindOfPath(const std::wstring& path);

// The size of the file, or 0 when it cannot be asked for.
uint64_t FileSizeOf(const std::wstring& path);

// text in the thread's ANSI code page when converting it back gives text
// again; false when the code page cannot hold every character (the
// conversion would substitute another character silently).
bool ToAnsiExactly(const std::wstring& text, std::string& ansi);

// "code page 1252 (ANSI - Latin I)": the thread's ANSI code page.
std::wstring AnsiCodePageDescription();

// The data files as the library reads them: AnsiToWide, and CanonicalFilePath
// (base/canonical_path.h) as the lookup of a path.
DataFileView LibraryDataFileView();

// The form kivctl stores a platform path in: its canonical form when the
// file exists, else its full normal form (FullNormalPath); empty for a path
// that is not fully qualified or holds a wildcard.
std::wstring StorablePath(const std::wstring& path);

// Why a path given as option (e.g. "--dest") cannot be stored.
std::wstring NotStorableMessage(const wchar_t* option, const std::wstring& path);

}  // namespace kiv
