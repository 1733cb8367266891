#pragma once
// The settings file beside the library: UTF-16LE INI-like text (see
// ini_document.h for the format), read once per process.

#include "config/ini_document.h"

namespace kiv {

// The IniDocument of the settings file beside the library; constructing it
// loads the file (a missing file leaves the document empty).
class SettingsFile : public IniDocument {
 public:
  SettingsFile();
  ~SettingsFile() override;

  // The file beside the library (empty without a module directory), and
  // whether it could be opened.
  const std::wstring& Path() const { return path_; }
  bool WasRead() const { return read_; }

 private:
  std::wstring path_;
  bool read_ = false;
};

// The process-wide settings, loaded on the first call and destroyed when the
// library is unloaded. Callers hold the session guard on the first call.
SettingsFile& GetSettings();

}  // namespace kiv
