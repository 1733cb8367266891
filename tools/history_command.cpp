// history list, history add and history remove.

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/ansi_text.h"
#include "base/normalize_path.h"
#include "base/path_helpers.h"
#include "config/fixed_names.h"
#include "config/installation_lock.h"
#include "packages/install_history.h"
#include "packages/version.h"
#include "tools/commands.h"
#include "tools/component_list.h"
#include "tools/exit_codes.h"
#include "tools/history_edit.h"
#include "tools/report_text.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

// The flag matters when adding: only for the machine's file is a missing folder created.
struct HistoryTarget {
  std::wstring path;
  bool machines = false;  // the machine's file rather than one given by --file
};

// False, after the message, for an empty --file.
bool FileOptionUsable(const ParsedArgs& args, ToolContext& context) {
  if (!args.Has(L"file") || !args.Value(L"file").empty()) return true;
  Fail(context, EXIT_BAD_ARGUMENTS, L"--file needs a file");
  return false;
}

// The machine's file is determined while the installation mutex is held, as
// the library determines it.
HistoryTarget TargetOf(const ParsedArgs& args) {
  HistoryTarget target;
  if (args.Has(L"file")) {
    target.path = FullPathOf(args.Value(L"file"));
  } else {
    target.path = MachineHistoryFilePath();
    target.machines = true;
  }
  return target;
}

// StorablePath takes the place of the library's lookup of existing files, so a record is judged by
// the form of its path. One whose executable is gone stays in the map and survives a rewrite.
HistoryForEditing DecodeForEditing(const std::vector<uint8_t>& bytes) {
  return DecodeHistoryForEditing(bytes.data(), static_cast<uint32_t>(bytes.size()), AnsiToWide, StorablePath);
}

// "record 2 "KivPlatform.exe"": a path of the file that the library never
// looks up.
std::wstring LeftOutText(const HistoryTraceEvent& event) {
  // A dropped record prints as in the example above, a left-out source as: record 2: source
  // "a.exe". Two forms are enough, since leftOut holds just these two kinds of event.
  return L"record " + std::to_wstring(event.recordIndex) +
         (event.kind == HistoryTraceEvent::Kind::kRecordDropped ? L" " : L": source ") + Quoted(event.path);
}

// The records of the file for editing; a missing file has none. EXIT_OK or
// the exit code after the message: a file that does not decode completely is
// not edited, since a rewrite would lose what follows the damage.
int LoadForEditing(const std::wstring& path, KivInfoMap& records, ToolContext& context) {
  // No file is success with records unchanged, so adding to a history that does not exist yet
  // starts from the caller's empty map.
  if (KindOfPath(path) == PathKind::kMissing) return EXIT_OK;
  std::vector<uint8_t> bytes;
  const int loaded = LoadDataFileForReading(path, bytes, context);
  if (loaded != EXIT_OK) return loaded;
  HistoryForEditing history = DecodeForEditing(bytes);
  switch (history.result) {
    case DataFileResult::kComplete:
      records = std::move(history.records);
      // The left-out entries are not in records, so the next Store drops them from the file; the
      // warning is the user's only notice of that.
      for (const HistoryTraceEvent& event : history.leftOut) {
        context.err << L"kivctl: warning: " << LeftOutText(event)
                    << L" is not a fully qualified path of one file; the library never uses it, and it is not "
                       L"written back\n";
      }
      return EXIT_OK;
    case DataFileResult::kNotDataFile:
      return Fail(context, EXIT_UNREADABLE_INPUT,
                  path + L" is not an install history (no magic number); it is left as it is");
    // Leaves the switch for the message below. The records decoded so far are not handed over, so
    // a partial map cannot reach Store.
    case DataFileResult::kTruncated:
      break;
  }
  return Fail(context, EXIT_UNREADABLE_INPUT,
              path + L" is damaged: decoding stops at offset " + Hex32(history.stopOffset, 4) + L" inside " +
                  WidenAscii(history.stopField.c_str()) + L"; it is left as it is (kivctl dump shows it)");
}

// Encodes records and puts them in place of the file. EXIT_OK or the exit
// code after the message.
int Store(const HistoryTarget& target, const KivInfoMap& records, ToolContext& context) {
  // Conversion comes before measuring because the limit counts bytes, not characters: in a
  // double-byte code page one wide character can take two.
  const std::vector<HistoryRecord> written =
      HistoryRecordsOf(records, [](const std::wstring& text) { return WideToAnsi(text); });
  const uint64_t size = EncodedHistorySize(written);
  // A file of exactly 65,536 bytes is accepted, one more is refused. A longer file would be cut
  // off when read back, and the records at its end would be lost to the library.
  if (size > DATA_FILE_READ_LIMIT) {
    return Fail(context, EXIT_REFUSED_WRITE,
                L"the history would be " + std::to_wstring(size) +
                    L" bytes, more than the 65,536 the library reads; nothing was written");
  }
  const std::vector<uint8_t> bytes = EncodeInstallHistory(written);
  std::wstring error;
  // The final step comes from the context, so the caller of the command decides how the new file
  // takes the old one's place.
  if (!ReplaceFileContents(target.path, bytes, context.replaceFile, error)) {
    return Fail(context, EXIT_REFUSED_WRITE, error + L"; the history is as it was");
  }
  return EXIT_OK;
}

// Shows a record as stored and checks its paths against the disk at this moment. A missing source
// is only marked, while a missing executable makes the whole record useless to the library, hence
// the separate line.
void WriteRecord(const std::wstring& key, const KivInfo& info, std::wostream& out) {
  const DataFileView view = LibraryDataFileView();
  out << Quoted(key) << L"\n";
  out << L"  version " << Quoted(info.desVersion) << L", components " << Hex32(info.ownedModuleFlag) << L" ("
      << ComponentNames(info.ownedModuleFlag) << L")\n";
  for (const std::wstring& source : info.srcPaths) {
    out << L"  source " << Quoted(source) << (LookUpDataFilePath(view, source).empty() ? L" (missing)\n" : L"\n");
  }
  if (LookUpDataFilePath(view, info.dstPath).empty()) {
    out << L"  the executable is missing: the library passes over this record\n";
  }
}

// A writer without the installation mutex could interleave with an
// installer's rewrite of the file, so nothing is written.
int FailWithoutInstallationMutex(ToolContext& context) {
  // For the two commands that write; listing goes on without the mutex.
  return Fail(context, EXIT_REFUSED_WRITE,
              L"cannot create the installation mutex " + GetRegMutexName() + L"; nothing was written");
}

// EXIT_OK, with the form to store in stored, when path can be stored in the
// file; otherwise the exit code after the message.
int CheckStorable(const std::wstring& path, const wchar_t* what, std::wstring& stored, ToolContext& context) {
  // Receives the converted text, which nobody needs here; only whether the conversion is exact
  // counts.
  std::string ignored;
  if (path.empty()) return Fail(context, EXIT_BAD_ARGUMENTS, std::wstring(what) + L" is empty");
  // An empty result is StorablePath's way of refusing, which is why an empty input gets its own
  // message first.
  stored = StorablePath(path);
  if (stored.empty()) return Fail(context, EXIT_BAD_ARGUMENTS, NotStorableMessage(what, path));
  // The stored form is tested, not the given one, because that is what ends up in the file. Store
  // itself converts without such a check, so a path with unsuitable characters has to be stopped
  // here.
  if (!ToAnsiExactly(stored, ignored)) {
    return Fail(context, EXIT_REFUSED_WRITE,
                std::wstring(what) + L" " + Quoted(path) + L" has characters that " + AnsiCodePageDescription() +
                    L" cannot hold, so the library would read another path; nothing was written");
  }
  return EXIT_OK;
}

}  // namespace

// Does its own decoding instead of calling LoadForEditing, because a damaged file is refused for
// editing but should still be listed up to the point of damage. The lock is taken without asking
// exists(), as nothing is written.
int RunHistoryListCommand(const ParsedArgs& args, ToolContext& context) {
  if (!FileOptionUsable(args, context)) return EXIT_BAD_ARGUMENTS;
  // Must come before TargetOf, and is held until the command returns, so that an installer
  // honouring the same mutex cannot rewrite the file between finding and reading it.
  InstallationLock installation;
  const HistoryTarget target = TargetOf(args);
  if (KindOfPath(target.path) == PathKind::kMissing) {
    return Fail(context, EXIT_NOT_FOUND, L"no install history file " + target.path);
  }
  std::vector<uint8_t> bytes;
  const int loaded = LoadDataFileForReading(target.path, bytes, context);
  if (loaded != EXIT_OK) return loaded;
  const HistoryForEditing history = DecodeForEditing(bytes);
  if (history.result == DataFileResult::kNotDataFile) {
    return Fail(context, EXIT_UNREADABLE_INPUT, target.path + L" is not an install history (no magic number)");
  }
  context.out << L"install history " << Quoted(target.path) << L": " << history.records.size()
              << (history.records.size() == 1 ? L" record\n" : L" records\n");
  for (const auto& entry : history.records) WriteRecord(entry.first, entry.second, context.out);
  for (const HistoryTraceEvent& event : history.leftOut) {
    context.out << LeftOutText(event)
                << L" is not a fully qualified path of one file: the library never uses it\n";
  }
  context.out.flush();
  // Reported last and after a flush, so the records that could be read come out before the message
  // about the damage.
  if (history.result == DataFileResult::kTruncated) {
    return Fail(context, EXIT_UNREADABLE_INPUT,
                target.path + L" is damaged: decoding stops at offset " + Hex32(history.stopOffset, 4) +
                    L" inside " + WidenAscii(history.stopField.c_str()) + L"; the records before it are listed");
  }
  return EXIT_OK;
}

// Checks all arguments first, then takes the lock and does find, load, change and store under it.
// A bad argument therefore never makes an installer wait, and apart from a newly created data
// folder nothing on disk changes before Store.
int RunHistoryAddCommand(const ParsedArgs& args, ToolContext& context) {
  if (!args.Has(L"dest") || !args.Has(L"version")) {
    return Fail(context, EXIT_BAD_ARGUMENTS, L"history add needs --dest PATH and --version V");
  }
  const std::wstring version = args.Value(L"version");
  int32_t ignored = 0;
  // Comparing the version with itself serves only as a syntax check; the order it yields is thrown
  // away. "1.2.3" passes, "1.2.3.4.5" and "70000" do not.
  if (!CompareVersions(version, version, ignored)) {
    return Fail(context, EXIT_BAD_ARGUMENTS,
                L"version " + Quoted(version) + L" is not 1 to 4 dot-separated numbers from 0 to 65535");
  }
  // Without --components the record is stored with mask 0.
  uint32_t mask = 0;
  if (args.Has(L"components")) {
    std::wstring error;
    if (!ParseComponentMask(args.Value(L"components"), mask, error)) return Fail(context, EXIT_BAD_ARGUMENTS, error);
  }
  const std::vector<std::wstring> givenSources = args.Values(L"source");
  std::wstring destination;
  std::vector<std::wstring> sources(givenSources.size());
  // The destination is checked first and the loop stops at the first failure, so only one message
  // appears. sources[i] receives the stored form of givenSources[i]; with no --source both lists
  // are empty and the loop does not run.
  int checked = CheckStorable(args.Value(L"dest"), L"--dest", destination, context);
  for (size_t i = 0; checked == EXIT_OK && i < sources.size(); ++i) {
    checked = CheckStorable(givenSources[i], L"--source", sources[i], context);
  }
  if (checked != EXIT_OK) return checked;

  if (!FileOptionUsable(args, context)) return EXIT_BAD_ARGUMENTS;

  // Held across load and store: if it were released in between, a record written by an installer
  // in that gap would be overwritten by the older map.
  InstallationLock installation;
  if (!installation.exists()) return FailWithoutInstallationMutex(context);
  const HistoryTarget target = TargetOf(args);
  // A folder named through --file is not created; if it is missing, Store fails when it cannot
  // make its temporary file there.
  if (target.machines) {
    std::error_code ec;
    // A folder that already exists is no error for create_directories, so ec is set only on a real
    // failure.
    std::filesystem::create_directories(std::filesystem::path(GetDirOfPath(target.path.c_str())), ec);
    if (ec) {
      return Fail(context, EXIT_REFUSED_WRITE,
                  L"cannot create the installation data directory " + GetDirOfPath(target.path.c_str()));
    }
  }
  KivInfoMap records;
  const int loaded = LoadForEditing(target.path, records, context);
  if (loaded != EXIT_OK) return loaded;
  // An existing record is replaced as a whole: its earlier sources and components are not merged
  // with the new ones.
  const bool replaced = PutHistoryRecord(records, destination, version, mask, sources);
  const int stored = Store(target, records, context);
  if (stored != EXIT_OK) return stored;

  context.out << (replaced ? L"replaced in " : L"added to ") << Quoted(target.path) << L":\n";
  // The same key that PutHistoryRecord stored under, so the search finds the record and the
  // iterator may be used without a test.
  const auto added = records.find(NormalizePath(destination));
  WriteRecord(added->first, added->second, context.out);
  return EXIT_OK;
}

// Needs no exact ANSI check on the destination, since the path is only compared and not stored.
// Unlike adding, it treats a missing file as an error, because there is nothing to remove.
int RunHistoryRemoveCommand(const ParsedArgs& args, ToolContext& context) {
  if (!args.Has(L"dest")) return Fail(context, EXIT_BAD_ARGUMENTS, L"history remove needs --dest PATH");
  const std::wstring givenDestination = args.Value(L"dest");
  const std::wstring destination = StorablePath(givenDestination);
  if (destination.empty()) return Fail(context, EXIT_BAD_ARGUMENTS, NotStorableMessage(L"--dest", givenDestination));
  if (!FileOptionUsable(args, context)) return EXIT_BAD_ARGUMENTS;

  InstallationLock installation;
  if (!installation.exists()) return FailWithoutInstallationMutex(context);
  const HistoryTarget target = TargetOf(args);
  if (KindOfPath(target.path) == PathKind::kMissing) {
    return Fail(context, EXIT_NOT_FOUND, L"no install history file " + target.path);
  }
  KivInfoMap records;
  const int loaded = LoadForEditing(target.path, records, context);
  if (loaded != EXIT_OK) return loaded;
  // Ends before Store when nothing matches, so the file is not rewritten and entries warned about
  // as left out are still in it.
  if (!RemoveHistoryRecord(records, destination)) {
    return Fail(context, EXIT_NOT_FOUND, L"no record of " + Quoted(destination) + L" in " + target.path);
  }
  // Removing the last record does not delete the file; it is rewritten with the magic number and a
  // count of 0.
  const int stored = Store(target, records, context);
  if (stored != EXIT_OK) return stored;
  context.out << L"removed " << Quoted(NormalizePath(destination)) << L" from " << Quoted(target.path) << L"\n";
  return EXIT_OK;
}

}  // namespace kiv
