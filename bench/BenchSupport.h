#pragma once
// Small helpers shared by the benchmark programs: the calling thread's CPU
// clock, order statistics over samples, and the one-line summaries that
// scripts/bench --report collects ("@ <bench> key=value ...").
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vane {
namespace bench {

// CPU time of the calling thread in seconds: other processes on a shared
// machine, and the rasteriser's own threads, do not count.
inline double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The q-quantile (0..1) by the nearest rank; 0 for no samples.
inline double quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  const double rank = std::ceil(q * static_cast<double>(samples.size()));
  const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return samples[std::min(index, samples.size() - 1)];
}

inline double median(const std::vector<double>& samples) {
  if (samples.empty()) return 0.0;
  std::vector<double> s = samples;
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  return n % 2 ? s[n / 2] : 0.5 * (s[n / 2 - 1] + s[n / 2]);
}

// One machine-readable line for the report, after the human-readable output.
inline void summary(const std::string& bench, const std::vector<std::pair<std::string, double>>& values) {
  std::printf("@ %s", bench.c_str());
  for (const auto& [key, value] : values) std::printf(" %s=%.6g", key.c_str(), value);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace bench
}  // namespace vane
