#pragma once
// A machine laid out for the decision on the platform executable: a library
// folder with a versioned platform copy beside the library and, when asked,
// an install history file filled with package records up to within one
// record of the data files' 65,536-byte read limit. Every recorded package
// executable and source exists, so the reader checks each one; package i of
// n has version 2.0.i.0, so the last one written is the newest and is chosen.

#include <filesystem>
#include <string>

#include "location/platform_location.h"
#include "harness/scratch_dir.h"

namespace kiv::bench {

class DecideFixture {
 public:
  // versionedPlatform: a platform executable with a version resource older
  // than 2.0.1.0, copied beside the library.
  DecideFixture(const std::filesystem::path& versionedPlatform, bool withHistory);

  // Settings are left out, so the decision runs every step.
  const LocationInputs& inputs() const { return inputs_; }
  // What the decision must leave in its string, in the NormalizePath form
  // (compare NormalizePath of the result).
  const std::wstring& expectedPath() const { return expectedPath_; }
  size_t recordCount() const { return recordCount_; }
  size_t historyBytes() const { return historyBytes_; }

 private:
  test::ScratchDir scratch_;
  LocationInputs inputs_;
  std::wstring expectedPath_;
  size_t recordCount_ = 0;
  size_t historyBytes_ = 0;
};

}  // namespace kiv::bench
