#pragma once
// What the end-to-end tests need to stand in for an application: a private
// folder laid out as an application ships the library (kivclient.dll with
// the platform beside it), the built programs to put there, and programs
// started from it with their output captured.
//
// The kernel objects of a session are named after the platform path, so a
// folder of its own keeps each test apart from every other one running in
// the same wineserver.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "harness/scratch_dir.h"

namespace kiv::test {

// A program or library of this build's bin/ folder, by file name
// (kivclient.dll, KivPlatform.exe, kiv-sample.exe).
std::filesystem::path BuiltBinary(const std::wstring& fileName);
// A helper program built beside the running program, by file name.
std::filesystem::path HelperProgram(const std::wstring& fileName);

// One running process as a snapshot of the system shows it.
struct ProcessEntry {
  DWORD id;
  DWORD parentId;
  std::wstring imagePath;  // lower case, backslashes only
  ULONGLONG creationTime;
};

class ClientAppFolder {
 public:
  explicit ClientAppFolder(const std::string& tag);
  // Ends whatever still runs from an executable in the folder (a platform
  // that the library started outlives its clients) before the folder goes.
  ~ClientAppFolder();
  ClientAppFolder(const ClientAppFolder&) = delete;
  ClientAppFolder& operator=(const ClientAppFolder&) = delete;

  const std::filesystem::path& path() const { return scratch_.path(); }
  std::filesystem::path operator/(const std::wstring& fileName) const { return path() / fileName; }

  // Copies a file into the folder under its own name; throws on failure.
  void CopyIn(const std::filesystem::path& source) const;
  // The settings file beside the library, with the switch that pins the
  // platform to the one beside the library, so that the machine's install
  // history (which other tests rewrite) cannot pick another one.
  void PinLocalPlatform() const;
  std::filesystem::path WriteFile(const std::wstring& fileName, const std::string& bytes) const;

  // Processes whose executable lies in this folder.
  std::vector<DWORD> RunningProcesses() const;

 private:
  std::vector<DWORD> ProcessesRunningFrom(const std::vector<ProcessEntry>& processes) const;
  void EndRunningProcesses() const;

  ScratchDir scratch_;
};

// One program started with stdout and stderr in a file. A process still
// running when its owner goes is terminated.
class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
               const std::filesystem::path& outputFile);
  ~ChildProcess();
  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;

  // True when the process ended within timeoutMs.
  bool Wait(DWORD timeoutMs) const;
  DWORD ExitCode() const;
  std::string Output() const;
  HANDLE handle() const { return process_.get(); }

 private:
  UniqueHandle process_;
  std::filesystem::path outputFile_;
};

// The "key=value" lines of a program's report; a key given more than once
// keeps every value, in order.
std::multimap<std::string, std::string> ParseReport(const std::string& text);
// The one value of key, or "<missing>" / "<repeated>".
std::string ReportValue(const std::multimap<std::string, std::string>& report, const std::string& key);

std::string ReadWholeFile(const std::filesystem::path& file);
// Lines of the reference platform's trace file that contain event (for
// example " start ").
size_t CountTraceLines(const std::filesystem::path& trace, const std::string& event);

// Sets an environment variable of this process for the owner's lifetime
// (inherited by every process started meanwhile, the platform included).
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::wstring name, const std::wstring& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::wstring name_;
  bool hadValue_ = false;
  std::wstring oldValue_;
};

}  // namespace kiv::test
