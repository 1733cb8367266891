// The decision with its report filled, for "kivctl explain" and the
// library's trace; the library's own decision takes the same path and
// gathers the report only when asked for it.

#include "base/path_helpers.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "config/installation_lock.h"
#include "config/settings_file.h"
#include "location/location_report.h"

namespace kiv {

bool DecideReported(const InstallationLock& installation, LocationInputs& inputs, LocationReport& report) {
  report.libraryPath = inputs.moduleFullPath;
  report.libraryExists = IsExistingFile(report.libraryPath);
  // The machine's history file is determined under the caller's hold, as the
  // selection determines it, so that the report names it even when an
  // earlier step decided; the selection runs under that same hold.
  inputs.installation = &installation;
  if (inputs.historyFilePath.empty()) {
    // Swapped in: a string move assignment anywhere in this file would add
    // the compiler's own copy of it to the DLL.
    GetKivInstallHistoryFilePath(GetKivInstallDstDir()).swap(inputs.historyFilePath);
  }
  report.historyFilePath = inputs.historyFilePath;
  report.historyExists = IsExistingFile(report.historyFilePath);
  report.historyResult = DataFileResult::kComplete;
  inputs.trace = &report.trace;
  report.decided = DecidePlatformPathFor(inputs, report.platformPath);
  return report.decided;
}

bool DecidePlatformPath(std::wstring& platformPath, std::wstring* reportText) {
  const SettingsFile& settings = GetSettings();
  LocationInputs inputs{GetModuleFullPath(), &settings, {}, nullptr, nullptr};
  if (reportText == nullptr) return DecidePlatformPathFor(inputs, platformPath);

  LocationReport report;
  report.platformPath.swap(platformPath);
  report.settingsPath = settings.Path();
  report.settingsLoad = settings.LoadResult();
  {
    const InstallationLock installation;
    DecideReported(installation, inputs, report);
  }
  // Rendered before the path goes back: the result line says what the path
  // holds, and the session names its objects after exactly that.
  AppendLocationReport(report, *reportText);
  platformPath.swap(report.platformPath);
  return report.decided;
}

}  // namespace kiv
