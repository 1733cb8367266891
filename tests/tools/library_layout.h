#pragma once
// A scratch machine for one library:
//
//   app\                          the library's folder (kivclient.dll need
//                                 not exist; the decision does not read it)
//   app\KivPlatform.exe           the copy beside it, when placed
//   app\KivClient.ini, UseKiv.dat, component files, when placed
//   pkg\<name>\KivPlatform.exe    installed packages (any content: only the
//                                 copy beside the library is asked for its
//                                 version)
//   history\KivInstallHistory.dat the install history

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ini_document.h"
#include "harness/scratch_dir.h"
#include "location/platform_location.h"
#include "packages/install_history.h"

namespace kiv::test {

class LibraryLayout {
 public:
  explicit LibraryLayout(const std::string& tag = "kivctl");

  const std::filesystem::path& root() const { return scratch_.path(); }
  std::wstring AppDir() const;  // ends with a separator
  std::wstring BesideExe() const;
  std::wstring HistoryPath() const;
  std::wstring PackageExe(const std::string& name) const;

  // version: "2.0", "2.5", "3.0", or "" for a file without a version.
  void PlaceBeside(const std::string& version) const;
  void PlaceComponents(uint32_t mask) const;
  void WriteSettings(const std::wstring& text) const;  // UTF-16LE with a byte order mark
  // The settings file as these bytes, in whatever encoding they are.
  void WriteSettingsBytes(const std::string& bytes) const;
  void WriteUseKiv(const std::wstring& storedPath) const;
  std::wstring InstallPackage(const std::string& name) const;  // returns its executable
  void WriteHistory(const std::vector<HistoryRecord>& records) const;
  void WriteHistoryBytes(const std::vector<uint8_t>& bytes) const;

  // What the library in app\ decides, through the library's own entry
  // point, from a fresh path as a new session has it.
  bool Decide(std::wstring& platformPath) const;

  // The ANSI text of a path of this layout (all ASCII).
  static std::string Ansi(const std::wstring& path);

 private:
  ScratchDir scratch_;
};

}  // namespace kiv::test
