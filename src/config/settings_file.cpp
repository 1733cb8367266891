#include "config/settings_file.h"

#include "base/path_helpers.h"
#include "config/fixed_names.h"

namespace kiv {

SettingsFile::SettingsFile() {
  // Without a module directory there is no file beside the library; the
  // bare file name would name one in the current directory instead.
  const std::wstring moduleDir = GetModuleDir();
  if (moduleDir.empty()) return;
  Load(moduleDir + kSettingsFileName);
}

SettingsFile::~SettingsFile() = default;

SettingsFile& GetSettings() {
  static SettingsFile settings;
  return settings;
}

}  // namespace kiv
