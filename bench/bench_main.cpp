// Runs the benchmarks, then every registered summary with the run's rates.

#include <benchmark/benchmark.h>

#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bench/bench_summary.h"

namespace {

std::vector<BenchSummary>& Summaries() {
  static std::vector<BenchSummary> summaries;
  return summaries;
}

// Keeps each benchmark's rates so the summaries can compare them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the summaries follow the table and are read by scripts.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A benchmark repeated with a "min" statistic reports its fastest
      // repetition under its own name: on a busy machine the fastest is the
      // one least disturbed by other work. Its time is kept, not its rates.
      const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (fastest) {
        BenchRates::Rate& r = rates.byName[run.run_name.function_name];
        if (run.iterations > 0) r.seconds = run.real_accumulated_time / run.iterations;
        continue;
      }
      if (run.run_type != Run::RT_Iteration) continue;
      BenchRates::Rate& r = rates.byName[run.benchmark_name()];
      if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
        r.bytes = it->second.value;
      }
      if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) {
        r.items = it->second.value;
      }
      if (run.iterations > 0) r.seconds = run.real_accumulated_time / run.iterations;
    }
  }
  BenchRates rates;
};

}  // namespace

const BenchRates::Rate& BenchRates::Of(const std::string& prefix) const {
  static const Rate kNone;
  for (const auto& [name, rate] : byName) {
    if (name.rfind(prefix, 0) == 0) return rate;
  }
  return kNone;
}

RegisterBenchSummary::RegisterBenchSummary(BenchSummary summary) {
  Summaries().push_back(std::move(summary));
}

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // glibc maps large blocks one by one and returns freed heap to the system
  // with thresholds that move as the run goes, so each benchmark's figure
  // would depend on the ones before it. Fixed thresholds measure the code
  // itself; a document's first read also pays for fresh pages, as any copy does.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const BenchSummary& summary : Summaries()) summary(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
