#include "tools/library_location.h"

#include <vector>

#include "base/file_reader.h"
#include "base/path_helpers.h"
#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "config/installation_lock.h"
#include "packages/install_history.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

const wchar_t kLibraryFileName[] = L"kivclient.dll";

void ReadHistoryEvents(LocationReport& report) {
  report.historyExists = IsExistingFile(report.historyFilePath);
  if (!report.historyExists) return;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(report.historyFilePath, bytes, DATA_FILE_READ_LIMIT)) return;
  const DataFileView view = LibraryDataFileView();
  HistoryDecodeEnv env;
  env.canonicalFile = view.canonicalFile;
  env.toWide = view.toWide;
  env.trace = [&report](const HistoryTraceEvent& event) {
    if (event.kind != HistoryTraceEvent::Kind::kRecordStored) report.historyEvents.push_back(event);
  };
  KivInfoMap ignored;
  report.historyResult = DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), ignored, env);
}

}  // namespace

LocationReport DecideForLibraryIn(const std::wstring& libraryFolder, const std::wstring& historyFilePath) {
  LocationReport report;
  report.libraryPath = libraryFolder + kLibraryFileName;
  report.libraryExists = IsExistingFile(report.libraryPath);
  report.settingsPath = libraryFolder + kSettingsFileName;

  IniDocument settings;
  report.settingsRead = settings.Load(report.settingsPath);
  const int32_t sectionIndex = settings.Sections().IndexOf(kLocalPlatformSection);
  if (sectionIndex >= 0) {
    const auto& keys = settings.Sections().At(sectionIndex).keys;
    const int32_t keyIndex = keys.IndexOf(kLocalPlatformKey);
    if (keyIndex >= 0) {
      report.switchPresent = true;
      report.switchText = keys.At(keyIndex).value;
    }
  }

  // The selection takes the same mutex again on this thread, which a Win32
  // mutex grants to its owner at once. The machine's history file is
  // determined under it, as the library determines it.
  InstallationLock installation;
  report.historyFilePath = historyFilePath.empty() ? MachineHistoryFilePath() : historyFilePath;
  LocationInputs inputs;
  inputs.moduleFullPath = report.libraryPath;
  inputs.settings = &settings;
  inputs.historyFilePath = report.historyFilePath;
  inputs.trace = &report.trace;
  ReadHistoryEvents(report);
  report.decided = DecidePlatformPathFor(inputs, report.platformPath);
  return report;
}

}  // namespace kiv
