// A bench program's main: runs the registered benchmarks as usual, keeps the
// median of each, and closes with one line a figure giving its median as a
// ratio to its floor or peer, so a reader sees how far from the floor a
// figure is without dividing by hand, and a loaded machine that slows both
// sides alike leaves the ratio standing.
#ifndef BENCH_BENCHRATIOS_H
#define BENCH_BENCHRATIOS_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_ratios {

// "figure is <ratio> x floor": both are benchmark function names.
struct Ratio {
  std::string figure;
  std::string floor;
  std::string note;  // what the goal is, printed after the ratio
};

class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if ((median || single) && !run.error_occurred)
        seconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median seconds of a benchmark, or 0 when it did not run.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  std::printf("\nRatios of medians:\n");
  for (const Ratio& r : ratios) {
    const double figure = keeper.Seconds(r.figure), floor = keeper.Seconds(r.floor);
    if (figure <= 0 || floor <= 0) continue;
    std::printf("  %-34s %7.3f x %-28s %s\n", r.figure.c_str(), figure / floor, r.floor.c_str(),
                r.note.c_str());
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_ratios

#endif
