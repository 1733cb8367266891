#include "config/settings_file.h"

#include <memory>

#include "base/path_helpers.h"
#include "config/fixed_names.h"

namespace kiv {

SettingsFile::SettingsFile() {
  // Without a module directory there is no file beside the library; the
  // bare file name would name one in the current directory instead.
  const std::wstring moduleDir = GetModuleDir();
  if (moduleDir.empty()) {
    load_.file.state = FileReadState::kMissing;
    return;
  }
  path_ = moduleDir + kSettingsFileName;
  load_ = Load(path_);
}

SettingsFile::~SettingsFile() = default;

namespace {

// Not a function-local static: callers already serialise the first call, and
// a guarded static would pull the runtime's guard machinery into the DLL.
std::unique_ptr<SettingsFile> settings;

}  // namespace

SettingsFile& GetSettings() {
  if (!settings || settings->ShouldReadAgain()) settings.reset(new SettingsFile);
  return *settings;
}

}  // namespace kiv
