/*
 * Gives a test a scratch folder to fill with binaries and settings, runs programs with their
 * output captured in a file, and reads back the reports and traces they leave. Processes are tied
 * to the folder by image path: one system snapshot is filtered by folder prefix, and the folder's
 * destructor ends the matches and their descendants before scratch_ is destroyed. ChildProcess
 * inherits the test's environment, so a ScopedEnvironmentVariable must be alive when the child is
 * constructed for the child to see its value.
 */
#include "harness/client_app_folder.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "base/module_path.h"
#include "config/fixed_names.h"

namespace kiv::test {
namespace {

// The build passes its folders as host paths; under Wine the host's root is
// drive Z:.
std::filesystem::path FromBuild(const char* hostPath) {
  return std::filesystem::path(std::string(KIV_TEST_HOST_DRIVE) + hostPath).make_preferred();
}

// Brings paths to one form for comparison: lower case, backslashes only. Both sides of a
// comparison have to pass through here.
std::wstring Folded(std::wstring text) {
  for (auto& c : text) {
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  return text;
}

std::wstring ProcessImagePath(HANDLE process) {
  std::wstring path(32768, L'\0');
  // On input the buffer size, on success the path length without its null. A failed query gives an
  // empty path, which ProcessesRunningFrom can never match.
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, &path[0], &length)) return std::wstring();
  path.resize(length);
  return path;
}

// Quotes one argument so that the child's argument parser gives it back
// unchanged: backslashes double only where a quote follows them.
std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes before a quote is doubled, plus one to escape the quote: one backslash
    // and a quote become three backslashes and a quote. Before other characters the run is copied
    // as it is.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A trailing run is doubled as well, or its last backslash would escape the closing quote.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Every process this one may query, with its full image path.
std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> processes;
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) continue;
    // The two 32-bit halves of the creation time are joined into one number, so that
    // EndRunningProcesses can order processes by a plain comparison.
    processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID, Folded(ProcessImagePath(process.get())),
                         (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime});
  }
  return processes;
}

}  // namespace

std::filesystem::path BuiltBinary(const std::wstring& fileName) { return FromBuild(KIV_TEST_BIN_DIR) / fileName; }

std::filesystem::path HelperProgram(const std::wstring& fileName) {
  return std::filesystem::path(GetModulePath(nullptr)).parent_path() / fileName;
}

ClientAppFolder::ClientAppFolder(const std::string& tag) : scratch_(tag) {}

ClientAppFolder::~ClientAppFolder() { EndRunningProcesses(); }

void ClientAppFolder::CopyIn(const std::filesystem::path& source) const {
  std::filesystem::copy_file(source, path() / source.filename(), std::filesystem::copy_options::overwrite_existing);
}

void ClientAppFolder::PinLocalPlatform() const {
  // The text opens with a byte order mark and is written low byte first, giving a UTF-16
  // little-endian file that starts with FF FE.
  const std::wstring text =
      std::wstring(L"\xFEFF[") + kLocalPlatformSection + L"]\r\n" + kLocalPlatformKey + L"=1\r\n";
  std::string bytes;
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  WriteFile(kSettingsFileName, bytes);
}

std::filesystem::path ClientAppFolder::WriteFile(const std::wstring& fileName, const std::string& bytes) const {
  return scratch_.WriteFile(fileName, bytes);
}

std::vector<DWORD> ClientAppFolder::RunningProcesses() const { return ProcessesRunningFrom(ListProcesses()); }

std::vector<DWORD> ClientAppFolder::ProcessesRunningFrom(const std::vector<ProcessEntry>& processes) const {
  std::vector<DWORD> found;
  const std::wstring folder = Folded(scratch_.dir());
  for (const auto& process : processes) {
    if (process.imagePath.size() > folder.size() && process.imagePath.compare(0, folder.size(), folder) == 0) {
      found.push_back(process.id);
    }
  }
  return found;
}

// A console program that the library starts gets a console host process of
// its own, which works in the program's folder and keeps it from being
// removed; so the children of the folder's processes go as well.
void ClientAppFolder::EndRunningProcesses() const {
  const std::vector<ProcessEntry> processes = ListProcesses();
  std::vector<DWORD> doomed = ProcessesRunningFrom(processes);
  // Goes by index because doomed grows inside the loop, which would invalidate iterators. Newly
  // added children are visited in turn, so grandchildren are found too: if A started B and B
  // started C, A adds B and B adds C.
  for (size_t next = 0; next < doomed.size(); ++next) {
    // Always finds an entry, since each id in doomed was taken from this same list.
    auto parent = std::find_if(processes.begin(), processes.end(),
                               [&](const ProcessEntry& p) { return p.id == doomed[next]; });
    for (const auto& p : processes) {
      // A process id is reused once its process has gone: a true child
      // started after its parent.
      if (p.parentId == parent->id && p.creationTime >= parent->creationTime &&
          std::find(doomed.begin(), doomed.end(), p.id) == doomed.end()) {
        // Adding each id once also ends the loop when parent ids form a circle.
        doomed.push_back(p.id);
      }
    }
  }
  // All handles are opened before the first process is ended: an open handle keeps its process id
  // from being reused, so a later step cannot hit a stranger.
  std::vector<UniqueHandle> ending;
  for (DWORD id : doomed) {
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (process) ending.push_back(std::move(process));
  }
  for (const auto& process : ending) ::TerminateProcess(process.get(), 1);
  // TerminateProcess returns before the process is gone, hence the wait. All are told to end
  // first, so they shut down side by side; the limit of 10 seconds applies to each wait.
  for (const auto& process : ending) ::WaitForSingleObject(process.get(), 10000);
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                           const std::filesystem::path& outputFile)
    : outputFile_(outputFile) {
  std::wstring commandLine = QuoteArgument(program.wstring());
  for (const auto& argument : arguments) commandLine += L" " + QuoteArgument(argument);

  // The child can write to the file only if the handle is inheritable and CreateProcessW is told
  // to inherit handles; both are needed.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // This handle closes when the constructor returns, while the child goes on writing through its
  // own copy. Read sharing lets Output() open the file during the run.
  UniqueFileHandle output(::CreateFileW(outputFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) throw std::runtime_error("cannot create " + outputFile.string());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  // Both streams share one handle and thus one file position, so neither overwrites the other.
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.wstring().c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                        program.parent_path().wstring().c_str(), &startup, &info)) {
    throw std::runtime_error("cannot start " + program.string() + " (error " + std::to_string(::GetLastError()) + ")");
  }
  process_ = UniqueHandle(info.hProcess);
  UniqueHandle thread(info.hThread);
}

// A child still running at this point is ended with exit code 1; Wait(0) only polls.
ChildProcess::~ChildProcess() {
  if (process_ && !Wait(0)) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
  }
}

bool ChildProcess::Wait(DWORD timeoutMs) const { return ::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0; }

DWORD ChildProcess::ExitCode() const {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return static_cast<DWORD>(-1);
  return code;
}

std::string ChildProcess::Output() const { return ReadWholeFile(outputFile_); }

// Binary mode keeps carriage returns, which ParseReport strips itself. A file that cannot be
// opened reads as empty.
std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts lines, not occurrences, and matches substrings: "start" also counts a line with
// "restart".
size_t CountTraceLines(const std::filesystem::path& trace, const std::string& event) {
  std::istringstream lines(ReadWholeFile(trace));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(event) != std::string::npos) ++count;
  }
  return count;
}

std::multimap<std::string, std::string> ParseReport(const std::string& text) {
  std::multimap<std::string, std::string> report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first '=', so a=b=c gives key a and value b=c. Lines without '=' or with an
    // empty key are skipped; repeated keys are all kept, for ReportValue to notice.
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    report.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return report;
}

std::string ReportValue(const std::multimap<std::string, std::string>& report, const std::string& key) {
  size_t count = report.count(key);
  // The markers stand in for a value, so a test comparing with the expected text fails and shows
  // why.
  if (count == 0) return "<missing>";
  if (count > 1) return "<repeated>";
  return report.find(key)->second;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::wstring name, const std::wstring& value)
    : name_(std::move(name)) {
  DWORD needed = ::GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
  if (needed > 0) {
    // needed counts the terminating null, the second call's result does not. A variable set to an
    // empty value gives 1, so it is restored as empty rather than removed.
    oldValue_.resize(needed);
    DWORD length = ::GetEnvironmentVariableW(name_.c_str(), &oldValue_[0], needed);
    oldValue_.resize(length);
    hadValue_ = true;
  }
  ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  ::SetEnvironmentVariableW(name_.c_str(), hadValue_ ? oldValue_.c_str() : nullptr);
}

}  // namespace kiv::test
