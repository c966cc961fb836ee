#pragma once
// Prints the usual console report and keeps, for a summary printed after it,
// the median of each benchmark's repetitions (the machine is shared) by
// contender and N, from runs named "<contender>/<N>[/...]": its time per
// iteration, its wall time and its "lit" counter (pixels drawn, compared
// between contenders).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vane {
namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Which time `times` holds. A run on manual time gives that time in either.
  enum class Clock { kWall, kCpu };
  explicit MedianReporter(Clock clock) : _clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const int n = std::stoi(name.substr(slash + 1));
      const std::string who = name.substr(0, slash);
      const bool manual = name.find("/manual_time") != std::string::npos;
      // In the run's unit.
      times[who][n] = (_clock == Clock::kWall || manual) ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      wall[who][n] = run.GetAdjustedRealTime();
      const auto counter = run.counters.find("lit");
      if (counter != run.counters.end()) lit[who][n] = counter->second.value;
    }
  }

  std::map<std::string, std::map<int, double>> times;
  std::map<std::string, std::map<int, double>> wall;
  std::map<std::string, std::map<int, double>> lit;

 private:
  Clock _clock;
};

}  // namespace bench
}  // namespace vane
