#pragma once
// The load case (group "load"): LoadLibraryW + FreeLibrary of a copy of the
// library in an application folder of its own, with no ClientInit, and, when
// another build of the library is given, of that one in a second folder,
// pair for pair interleaved with ours so that a noisy spell of the machine
// touches both alike. The pairs run in a helper process (--worker=load),
// since in the benchmark's own process the loaded steady library holds the
// address every copy prefers, and each would be relocated as an
// application's one copy is not.
//
// Case keys: load.current, load.compared.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"
#include "harness/client_app_folder.h"

namespace kiv::bench {

class LoadCases {
 public:
  // binDir holds the build's library and platform; compared is empty or
  // another kivclient.dll. Throws std::runtime_error when a folder cannot be
  // laid out.
  LoadCases(const std::filesystem::path& binDir, const std::filesystem::path& compared);

  // pairs timed pairs of each library, in one helper process; round turns
  // which library starts. A helper that fails is a failure of the run.
  void RunRound(BenchEnvironment& env, RunRecord& record, uint32_t pairs, uint32_t round);

  // The libraries timed and their sizes, for the notes beside the tables.
  std::string Describe() const;

 private:
  std::unique_ptr<test::ClientAppFolder> current_;
  std::unique_ptr<test::ClientAppFolder> compared_;
};

}  // namespace kiv::bench
