// dump: what the library reads from a data file or the settings file.

#include <cstdint>
#include <vector>

#include "base/file_reader.h"
#include "tools/commands.h"
#include "tools/data_file_report.h"
#include "tools/exit_codes.h"
#include "tools/report_text.h"
#include "tools/settings_report.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

// kAuto is left standing when there is no --as and the name does not end in .ini; the bytes
// themselves then choose the format through FitDataFile.
enum class DumpKind { kAuto, kUseKiv, kHistory, kSettings };

// The length test comes first because size() - 4 would wrap around for a shorter path and make
// substr throw. Case does not matter, so "A.INI" counts as well.
bool EndsWithIni(const std::wstring& path) {
  return path.size() >= 4 && AsciiLower(path.substr(path.size() - 4)) == L".ini";
}

int DumpSettings(const std::wstring& path, ToolContext& context) {
  const int checked = CheckInputFile(path, context);
  if (checked != EXIT_OK) return checked;
  std::vector<uint8_t> bytes;
  DWORD readError = ERROR_SUCCESS;
  if (!ReadFileBytes(path, bytes, SIZE_MAX, &readError)) {
    // Taken before the message is put together, since building strings may make calls that change
    // the thread's last error.
    const DWORD openError = ::GetLastError();
    return Fail(context, EXIT_UNREADABLE_INPUT, L"cannot open " + path + L": " + ErrorText(openError));
  }
  // The file opened but reading it failed part way; nothing is reported from the bytes that did
  // arrive.
  if (readError != ERROR_SUCCESS) {
    return Fail(context, EXIT_UNREADABLE_INPUT, L"cannot read " + path + L": " + ErrorText(readError));
  }
  context.out << L"settings file " << Quoted(path) << L", " << bytes.size() << L" bytes\n";
  ReportSettingsFile(bytes.data(), bytes.size(), context.out);
  return EXIT_OK;
}

// Turns a decoder's result into the exit code after its report is out. The flush puts the report
// ahead of the message that Fail gives, even when both streams go to the same console.
int Verdict(DataFileResult result, const std::wstring& path, const wchar_t* kind, ToolContext& context) {
  context.out.flush();
  if (result == DataFileResult::kComplete) return EXIT_OK;
  return Fail(context, EXIT_UNREADABLE_INPUT, path + L" does not decode completely as " + kind);
}

}  // namespace

int RunDumpCommand(const ParsedArgs& args, ToolContext& context) {
  const std::wstring path = args.positionals[0];
  DumpKind kind = DumpKind::kAuto;
  // --as outranks the extension: "x.ini" with --as history is decoded as a history, and
  // EndsWithIni is asked only without the option.
  if (args.Has(L"as")) {
    const std::wstring as = args.Value(L"as");
    if (as == L"use-kiv") {
      kind = DumpKind::kUseKiv;
    } else if (as == L"history") {
      kind = DumpKind::kHistory;
    } else if (as == L"settings") {
      kind = DumpKind::kSettings;
    } else {
      return Fail(context, EXIT_BAD_ARGUMENTS, L"--as takes use-kiv, history or settings, not " + Quoted(as));
    }
  } else if (EndsWithIni(path)) {
    kind = DumpKind::kSettings;
  }
  if (kind == DumpKind::kSettings) return DumpSettings(path, context);

  std::vector<uint8_t> bytes;
  const int loaded = LoadDataFileForReading(path, bytes, context);
  if (loaded != EXIT_OK) return loaded;
  const uint32_t count = static_cast<uint32_t>(bytes.size());
  // The size on disk, not bytes.size(), so that the heading can tell when the library sees only
  // part of the file: at 70,000 bytes the note appears, at exactly 65,536 it does not.
  const uint64_t size = FileSizeOf(path);
  context.out << Quoted(path) << L", " << size << L" bytes"
              << (size > DATA_FILE_READ_LIMIT ? L"; the library reads only the first 65,536\n" : L"\n");
  const DataFileView view = LibraryDataFileView();

  if (kind == DumpKind::kUseKiv) {
    context.out << L"as a use-Kiv file:\n";
    return Verdict(ReportUseKivFile(bytes.data(), count, view, context.out), path, L"a use-Kiv file", context);
  }
  if (kind == DumpKind::kHistory) {
    context.out << L"as an install history:\n";
    return Verdict(ReportInstallHistory(bytes.data(), count, view, context.out), path, L"an install history",
                   context);
  }

  const DataFileFit fit = FitDataFile(bytes.data(), count, view.toWide);
  // Only the use-Kiv result is tested, yet the message speaks for both formats; this holds as long
  // as both begin with the same magic number. The report is still printed to show what was found.
  if (fit.useKiv == DataFileResult::kNotDataFile) {
    ReportUseKivFile(bytes.data(), count, view, context.out);
    context.out.flush();
    return Fail(context, EXIT_UNREADABLE_INPUT,
                path + L" is neither data file (no magic number); for a settings file give --as settings");
  }
  // Unequal flags mean that exactly one format uses up every byte, which settles the choice; the
  // inner test then only has to ask which one.
  if (fit.historyExact != fit.useKivExact) {
    if (fit.historyExact) {
      context.out << L"fits the install history exactly:\n";
      return Verdict(ReportInstallHistory(bytes.data(), count, view, context.out), path, L"an install history",
                     context);
    }
    context.out << L"fits the use-Kiv file exactly:\n";
    return Verdict(ReportUseKivFile(bytes.data(), count, view, context.out), path, L"a use-Kiv file", context);
  }
  // Both fit when the magic number is followed by four zero bytes and nothing else: a record count
  // of 0 in one reading, a string length of 0 in the other.
  context.out << (fit.historyExact ? L"fits both data files exactly (an empty history reads like an empty stored "
                                     L"path); both readings follow\n"
                                   : L"fits neither data file exactly; both readings follow (choose one with --as)\n");
  context.out << L"as a use-Kiv file:\n";
  ReportUseKivFile(bytes.data(), count, view, context.out);
  context.out << L"as an install history:\n";
  ReportInstallHistory(bytes.data(), count, view, context.out);
  context.out.flush();
  // The flags are equal here, so historyExact speaks for both formats. Two exact readings count as
  // success; with none the exit code is a failure although both reports were printed.
  if (fit.historyExact) return EXIT_OK;
  return Fail(context, EXIT_UNREADABLE_INPUT, path + L" fits neither data file exactly");
}

}  // namespace kiv
