#pragma once
// What one run of the benchmark does, from its command line: the rounds,
// the size of each case, where the results go and which groups of cases run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/command_line.h"

namespace kiv::bench {

struct Settings {
  uint32_t rounds = 7;
  uint32_t calls = 2000;       // per one-at-a-time case and round
  uint32_t durationMs = 1500;  // of each contention run
  uint32_t initTrials = 30;
  uint32_t decideTrials = 10;
  uint32_t loadPairs = 100;  // LoadLibraryW + FreeLibrary pairs per library and round
  std::filesystem::path outDir;
  std::filesystem::path nativeSamples;
  // Another build of kivclient.dll, loaded and freed beside ours; empty for
  // none.
  std::filesystem::path loadCompare;
  // Groups of cases to run (calls, contention, init, cold, decide, load); empty
  // runs them all. The group requests (the marked steps whose kernel
  // requests a traced server counts) runs only when named.
  std::vector<std::string> only;

  bool Runs(const char* group) const;
  bool Named(const char* group) const;
};

// --quick first sets one short round; the numbers given then override it.
// False for an unknown argument, a bad number or an unknown group.
bool ReadSettings(const Arguments& args, Settings& settings);

extern const char kSettingsUsage[];

}  // namespace kiv::bench
