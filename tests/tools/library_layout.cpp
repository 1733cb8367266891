/*
 * Builds the folder tree in which a library under test finds its files, all below one scratch
 * directory, and asks the library for its decision there. The methods that place files use the
 * same locations that the path getters and Decide compute, so a test lays out its files first and
 * calls Decide last. No contents are kept in the object, so the files on disk are the state the
 * methods share.
 */
#include "library_layout.h"

#include <stdexcept>

#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "kivctl_runner.h"
#include "support/component_files.h"

namespace kiv::test {

namespace fs = std::filesystem;

LibraryLayout::LibraryLayout(const std::string& tag) : scratch_(tag) {
  // PlaceBeside copies into app with fs::copy_file, which does not create a missing target folder,
  // so app has to exist from the start.
  fs::create_directories(scratch_.path() / L"app");
  fs::create_directories(scratch_.path() / L"history");
}

std::wstring LibraryLayout::AppDir() const { return scratch_.dir() + L"app\\"; }
std::wstring LibraryLayout::BesideExe() const { return AppDir() + GetPlatformExeName(); }
std::wstring LibraryLayout::HistoryPath() const { return scratch_.dir() + L"history\\" + kInstallHistoryFileName; }
std::wstring LibraryLayout::PackageExe(const std::string& name) const {
  // Each char is widened by itself, which gives the right text for ASCII names only.
  return scratch_.dir() + L"pkg\\" + std::wstring(name.begin(), name.end()) + L"\\" + GetPlatformExeName();
}

void LibraryLayout::PlaceBeside(const std::string& version) const {
  if (version.empty()) {
    scratch_.WriteFile(fs::path(L"app") / GetPlatformExeName(), "no version");
  } else {
    // Without overwrite_existing the copy would throw when a test places a second version over the
    // first.
    fs::copy_file(PlatformFixture(version), BesideExe(), fs::copy_options::overwrite_existing);
  }
}

void LibraryLayout::PlaceComponents(uint32_t mask) const {
  for (const ComponentFile& component : kComponentFiles) {
    if (mask & component.bit) scratch_.WriteFile(fs::path(L"app") / component.fileName, "");
  }
}

void LibraryLayout::WriteSettings(const std::wstring& text) const {
  std::string bytes = "\xFF\xFE";
  // The low byte goes first: L'[' (0x005B) is stored as 5B 00.
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  scratch_.WriteFile(fs::path(L"app") / kSettingsFileName, bytes);
}

void LibraryLayout::WriteSettingsBytes(const std::string& bytes) const {
  scratch_.WriteFile(fs::path(L"app") / kSettingsFileName, bytes);
}

void LibraryLayout::WriteUseKiv(const std::wstring& storedPath) const {
  scratch_.WriteFile(fs::path(L"app") / GetUseKivFileName(), AsString(EncodeUseKivFile(Ansi(storedPath))));
}

std::wstring LibraryLayout::InstallPackage(const std::string& name) const {
  scratch_.WriteFile(fs::path(L"pkg") / name / GetPlatformExeName(), "package " + name);
  return PackageExe(name);
}

void LibraryLayout::WriteHistory(const std::vector<HistoryRecord>& records) const {
  WriteHistoryBytes(EncodeInstallHistory(records));
}

void LibraryLayout::WriteHistoryBytes(const std::vector<uint8_t>& bytes) const {
  scratch_.WriteFile(fs::path(L"history") / kInstallHistoryFileName, AsString(bytes));
}

bool LibraryLayout::Decide(std::wstring& platformPath) const {
  IniDocument settings;
  settings.Load(AppDir() + kSettingsFileName);
  LocationInputs inputs;
  inputs.moduleFullPath = AppDir() + L"kivclient.dll";
  // The inputs keep a pointer to this local document, so it has to live until the decision has
  // been returned.
  inputs.settings = &settings;
  inputs.historyFilePath = HistoryPath();
  return DecidePlatformPathFor(inputs, platformPath);
}

std::string LibraryLayout::Ansi(const std::wstring& path) {
  std::string text;
  for (wchar_t c : path) {
    if (c >= 0x80) throw std::runtime_error("layout path is not ASCII");
    text += static_cast<char>(c);
  }
  return text;
}

}  // namespace kiv::test
