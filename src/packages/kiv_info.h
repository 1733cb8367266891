#pragma once
// The record of one installed platform package, and the map of installed
// packages keyed by the normalised path of each package's executable. The
// key is for comparing; the platform is started by dstPath, the recorded
// spelling, which names the same file on a case-sensitive folder too.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kiv {

struct KivInfo {
  std::wstring dstPath;             // the destination as recorded, in canonical form
                                    // (base/canonical_path.h); its key is NormalizePath of it
  std::set<std::wstring> srcPaths;  // normalised canonical sources that existed when read
  std::wstring desVersion;          // as recorded, not normalised
  uint32_t ownedModuleFlag = 0;     // component mask
  std::wstring spareText;           // not used by the library
  bool spareFlag = false;           // not used by the library
};

// Keys in ascending UTF-16 code-unit order, case-sensitive.
using KivInfoMap = std::map<std::wstring, KivInfo>;

// One record of the history as read, in file order, before its destination
// is looked up: the map above holds, for each key, the last of these records
// whose destination exists.
struct PendingKivInfo {
  std::wstring key;
  KivInfo info;
};

}  // namespace kiv
