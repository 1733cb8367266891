#pragma once
// The settings file beside the library: UTF-16LE or UTF-8 INI-like text (see
// ini_document.h for the format), read once per process unless it could not
// be read.

#include "config/ini_document.h"

namespace kiv {

// The IniDocument of the settings file beside the library; constructing it
// loads the file (a missing or unreadable file, or one in an encoding that
// is not read, leaves the document empty).
class SettingsFile : public IniDocument {
 public:
  SettingsFile();
  ~SettingsFile() override;

  // The file beside the library (empty without a module directory), and how
  // loading it ended (without a module directory: missing).
  const std::wstring& Path() const { return path_; }
  const IniLoadResult& LoadResult() const { return load_; }
  // The file exists but could not be read (in use, refused): it is not
  // taken as absent for longer than this load.
  bool ShouldReadAgain() const {
    return load_.file.state == FileReadState::kInUse || load_.file.state == FileReadState::kCannotOpen;
  }

 private:
  std::wstring path_;
  IniLoadResult load_;
};

// The process-wide settings, loaded on the first call and destroyed when the
// library is unloaded; a file that could not be read (ShouldReadAgain) is
// loaded again by the next call, so the next session built reads it. Every
// other outcome, a missing file too, is kept for the process. Callers hold
// the session guard, and keep the reference no longer than they hold it.
SettingsFile& GetSettings();

}  // namespace kiv
