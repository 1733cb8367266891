/*
 * Builds the folders and files for one decision and works out the path it should choose. Without a
 * history that is the copy beside the library; with one, it is the last package whose record still
 * fits.
 */
#include "bench/support/decide_fixture.h"

#include <cstdio>
#include <vector>

#include "base/ansi_text.h"
#include "base/normalize_path.h"
#include "config/fixed_names.h"
#include "format/value_stream.h"
#include "packages/install_history.h"

namespace kiv::bench {
namespace {

namespace fs = std::filesystem;

std::string PackageFolder(size_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "%04zu", index);
  return name;
}

}  // namespace

DecideFixture::DecideFixture(const fs::path& versionedPlatform, bool withHistory) : scratch_("kiv-bench-decide") {
  const fs::path app = scratch_.path() / L"app";
  fs::create_directories(app);
  fs::copy_file(versionedPlatform, app / GetPlatformExeName());
  inputs_.moduleFullPath = (app / L"kivclient.dll").wstring();
  inputs_.historyFilePath = GetKivInstallHistoryFilePath(scratch_.dir());
  expectedPath_ = NormalizePath((app / GetPlatformExeName()).wstring());
  if (!withHistory) return;

  std::vector<HistoryRecord> records;
  std::vector<uint8_t> encoded = EncodeInstallHistory(records);
  // Has no end condition: the loop grows the history until encoding it throws.
  for (size_t index = 1;; ++index) {
    const fs::path dst = scratch_.path() / L"pkg" / PackageFolder(index) / GetPlatformExeName();
    const fs::path src = scratch_.path() / L"src" / PackageFolder(index) / GetPlatformExeName();
    HistoryRecord record;
    record.dstPath = WideToAnsi(dst.wstring());
    record.version = "2.0." + std::to_string(index) + ".0";
    record.ownedModuleFlag = COMPONENT_HUX | COMPONENT_BRY | COMPONENT_OLMY | COMPONENT_PYLOX;
    record.srcPaths.push_back(WideToAnsi(src.wstring()));
    records.push_back(record);
    try {
      // Encodes the whole list again each time. When this throws, the assignment has not happened,
      // so encoded still holds the last list that fitted, and dropping the new record makes
      // records match it.
      encoded = EncodeInstallHistory(records);
    } catch (const StreamError&) {
      records.pop_back();
      break;
    }
    // Files are written only after the record fitted, so the dropped package leaves none behind.
    scratch_.WriteFile(fs::relative(dst, scratch_.path()), "package");
    scratch_.WriteFile(fs::relative(src, scratch_.path()), "source");
    expectedPath_ = NormalizePath(dst.wstring());
  }
  recordCount_ = records.size();
  historyBytes_ = encoded.size();
  scratch_.WriteFile(fs::relative(fs::path(inputs_.historyFilePath), scratch_.path()),
                     std::string(encoded.begin(), encoded.end()));
}

}  // namespace kiv::bench
