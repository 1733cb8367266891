/*
 * Derives figures from the results, checks the goals against them and formats three texts, which
 * go to stdout and, if a folder is given, to files along with the chosen distributions. The count
 * of missed goals joins the figures only after the goals have been checked.
 */
#include "bench/run_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/support/console.h"
#include "bench/support/text_file.h"

namespace kiv::bench {
namespace {

namespace fs = std::filesystem;

// The cases whose distributions are written: those bench/latency_chart.gp
// draws, and threads.1.
const char* const kDistributionCases[] = {"native.futex",    "bare.cmd3", "lib.cmd3",   "lib.cmd1", "pipe.transact",
                                          "pipe.write_read", "threads.1", "threads.16", "procs.4x4"};

bool WriteOutputs(const fs::path& outDir, const BenchResults& results, const std::string& tables,
                  const std::string& goals, const std::string& figures) {
  std::error_code ec;
  // The error is not examined here: if the folder does not exist afterwards, the writes below fail
  // and report it.
  fs::create_directories(outDir, ec);
  bool ok = WriteText(outDir / L"tables.md", tables) && WriteText(outDir / L"goals.md", goals) &&
            WriteText(outDir / L"figures.txt", figures);
  for (const char* key : kDistributionCases) {
    const CaseResult* c = results.Find(key);
    // A case that did not run has no result and is skipped without counting as a failure.
    if (c == nullptr) continue;
    // WriteText stands left of the && so that each file is still attempted after an earlier write
    // failed.
    ok = WriteText(outDir / (L"cdf-" + fs::path(key).wstring() + L".dat"), CumulativeDistribution(c->samples, 1500)) &&
         ok;
  }
  return ok;
}

}  // namespace

bool ReportResults(const BenchResults& results, const fs::path& outDir) {
  std::vector<Figure> figures = ComputeFigures(results);
  const std::vector<GoalCheck> goals = CheckGoals(figures);
  // A goal that was not measured does not count as missed.
  const auto missed =
      std::count_if(goals.begin(), goals.end(), [](const GoalCheck& g) { return g.measured && !g.met; });
  figures.push_back({"goals.missed", static_cast<double>(missed)});
  const std::string tables = FormatTables(results);
  const std::string goalText = FormatGoals(goals);
  const std::string figureText = FormatFigures(figures);
  // Printed before any file is written, so stdout has the full results even when the folder cannot
  // be written.
  std::printf("%s\n%s\n%s", tables.c_str(), goalText.c_str(), figureText.c_str());
  if (!outDir.empty() && !WriteOutputs(outDir, results, tables, goalText, figureText)) {
    Complain("cannot write the results to " + Narrow(outDir.wstring()));
    return false;
  }
  return true;
}

}  // namespace kiv::bench
