#pragma once
// Benchmarks print their figures beside a baseline measured in the same run:
// each benchmark file registers a summary that reads the rates of the run.

#include <functional>
#include <map>
#include <string>

struct BenchRates {
  // Rates by benchmark name: bytes per second, items per second, seconds per iteration.
  struct Rate {
    double bytes = 0, items = 0, seconds = 0;
  };
  std::map<std::string, Rate> byName;

  // The rates of the first benchmark whose name starts with `prefix`.
  const Rate& Of(const std::string& prefix) const;
  double Bytes(const std::string& prefix) const { return Of(prefix).bytes; }
  double Items(const std::string& prefix) const { return Of(prefix).items; }
  double Seconds(const std::string& prefix) const { return Of(prefix).seconds; }
};

using BenchSummary = std::function<void(const BenchRates&)>;

struct RegisterBenchSummary {
  explicit RegisterBenchSummary(BenchSummary summary);
};
