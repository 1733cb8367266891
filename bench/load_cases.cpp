/*
 * Times loading and freeing the library from application folders laid out once by the constructor.
 * Each round describes the work in a LoadOrder, runs it in one helper process and turns the
 * helper's sample files into one round per library. A null compared_ means there is no second
 * library, and every method tests it for that.
 */
#include "bench/load_cases.h"

#include <exception>
#include <system_error>

#include "bench/helper_modes.h"

namespace kiv::bench {

namespace fs = std::filesystem;

LoadCases::LoadCases(const fs::path& binDir, const fs::path& compared)
    : current_(MakeAppFolder("kiv-bench-load", binDir / L"kivclient.dll", binDir / L"KivPlatform.exe")) {
  // Both folders get the same KivPlatform.exe, so they differ only in the library.
  if (!compared.empty()) compared_ = MakeAppFolder("kiv-bench-load-compared", compared, binDir / L"KivPlatform.exe");
}

void LoadCases::RunRound(BenchEnvironment& env, RunRecord& record, uint32_t pairs, uint32_t round) {
  const std::wstring tag = std::to_wstring(round);
  LoadOrder order;
  order.library = *current_ / L"kivclient.dll";
  order.pairs = pairs;
  order.samplesFile = env.workDir() / (L"load-" + tag + L".dat");
  if (compared_) {
    order.compared = *compared_ / L"kivclient.dll";
    order.comparedSamplesFile = env.workDir() / (L"load-compared-" + tag + L".dat");
    // Rounds 0, 2 and 4 start with the current library, rounds 1 and 3 with the compared one.
    order.comparedFirst = round % 2 != 0;
  }
  std::unique_ptr<test::ChildProcess> child;
  try {
    child = std::make_unique<test::ChildProcess>(env.selfPath(), LoadWorkerArguments(order),
                                                 env.workDir() / (L"load-" + tag + L".txt"));
  } catch (const std::exception& e) {
    record.Fail(e.what());
    return;
  }
  // On failure the sample files are not read, so neither library gets a round.
  if (!child->Wait(kStartTimeoutMs) || child->ExitCode() != 0) {
    record.Fail("the load helper failed: " + child->Output());
    return;
  }
  record.results.Case("load.current", "LoadLibraryW + FreeLibrary of kivclient.dll, no ClientInit")
      .AddRound(ParseSamples(test::ReadWholeFile(order.samplesFile)));
  if (compared_) {
    record.results.Case("load.compared", "LoadLibraryW + FreeLibrary of the compared kivclient.dll")
        .AddRound(ParseSamples(test::ReadWholeFile(order.comparedSamplesFile)));
  }
}

std::string LoadCases::Describe() const {
  std::string text;
  for (const test::ClientAppFolder* folder : {current_.get(), compared_.get()}) {
    if (folder == nullptr) continue;
    std::error_code error;
    const uintmax_t bytes = fs::file_size(*folder / L"kivclient.dll", error);
    // The first folder leaves text non-empty, which selects the second label, as in "kivclient.dll
    // 90112 bytes; compared 94208 bytes". A size that cannot be read is shown as 0.
    text += std::string(text.empty() ? "kivclient.dll " : "; compared ") + std::to_string(error ? 0 : bytes) + " bytes";
  }
  return text;
}

}  // namespace kiv::bench
