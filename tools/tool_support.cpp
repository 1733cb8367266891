/*
 * Wraps Windows calls and the library's path and code page helpers for the commands. Most failures
 * come back as a plain fallback value, such as the input path, an empty string, 0 or false, so
 * callers must test for it where it matters. The functions keep no state between calls.
 * StorablePath and NotStorableMessage go together: the second words the refusal when the first
 * returns an empty string.
 */
#include "tools/tool_support.h"

#include "base/ansi_text.h"
#include "base/canonical_path.h"
#include "base/module_path.h"
#include "base/path_helpers.h"
#include "base/windows_error.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "tools/report_text.h"

namespace kiv {

std::wstring ProgramDir() { return GetDirOfPath(GetModulePath(nullptr).c_str()); }

std::wstring FullPathOf(const std::wstring& path) {
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it. For "C:\a" that is 5, then 4. A length not below needed means
  // the result no longer fit, for instance after a change of current directory.
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring AsDirectory(std::wstring directory) {
  // An empty string stays empty, since a lone backslash would mean the root of the current drive.
  if (!directory.empty() && directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
  return directory;
}

std::wstring ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own buffer in text,
  // hence the cast and the LocalFree below. Inserts are ignored because no arguments are passed
  // for placeholders such as %1.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) message.pop_back();
  // A number without a system message leaves message empty, so the text then starts with "error "
  // and no colon.
  message += message.empty() ? L"error " : L": error ";
  AppendWindowsError(message, error);
  return message;
}

std::wstring MachineHistoryFilePath() { return GetKivInstallHistoryFilePath(GetKivInstallDstDir()); }

PathKind KindOfPath(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // Any failure to read the attributes counts as missing, a denied access too.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kFile;
}

uint64_t FileSizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ToAnsiExactly(const std::wstring& text, std::string& ansi) {
  std::string converted = WideToAnsi(text);
  // On failure ansi keeps its old value.
  if (AnsiToWide(converted) != text) return false;
  ansi = std::move(converted);
  return true;
}

std::wstring AnsiCodePageDescription() {
  CPINFOEXW info;
  if (!::GetCPInfoExW(ThreadAnsiCodePage(), 0, &info)) return L"the thread's ANSI code page";
  std::wstring name = info.CodePageName;
  // The name usually starts with the number: "1252  (ANSI - Latin I)".
  const size_t open = name.find(L'(');
  // For "1252  (ANSI - Latin I)" the parenthesis is at index 6, so detail becomes " (ANSI - Latin
  // I)"; without one, only the number is shown.
  const std::wstring detail = open == std::wstring::npos ? std::wstring() : L" " + name.substr(open);
  return L"code page " + std::to_wstring(info.CodePage) + detail;
}

DataFileView LibraryDataFileView() {
  DataFileView view;
  view.toWide = [](const std::string& text) { return AnsiToWide(text); };
  view.canonicalFile = [](const std::wstring& path) { return CanonicalFilePath(path); };
  return view;
}

std::wstring StorablePath(const std::wstring& path) {
  const std::wstring canonical = CanonicalFilePath(path);
  return canonical.empty() ? FullNormalPath(path) : canonical;
}

std::wstring NotStorableMessage(const wchar_t* option, const std::wstring& path) {
  return std::wstring(option) + L" " + Quoted(path) +
         L" is not a fully qualified path of one file (a drive path such as C:\\Kiv\\KivPlatform.exe or a UNC "
         L"path \\\\server\\share\\..., without * or ?): the library would never use it; nothing was written";
}

}  // namespace kiv
