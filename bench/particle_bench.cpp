// A full sprite system per frame: 16,384 particles updated and written as
// vertices, beside a plain copy of the same vertex bytes in the same run, on
// the recording device with recording off.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "common/random.h"
#include "objects/fish.h"
#include "objects/flow.h"
#include "objects/particle_system.h"
#include "objects/sprite_array_obj.h"
#include "tests/test_services.h"

namespace {

constexpr unsigned kSprites = 16384;
constexpr size_t kVertexBytes = size_t{kSprites} * 4 * sizeof(DX_V::PCT);

// Runs one 16,384-sprite system of kind K through its runtime object's
// update (clock, every particle, vertex build) frame after frame.
template <class K>
void RunSystem(benchmark::State& state) {
  TestServices services(1280, 720);
  services.device.SetRecording(false);
  services.SetCanvas(1280, 720);
  SeedRandom(1);
  {
    K kind;
    kind.normLeft = 0;
    kind.normRight = 1;
    kind.normTop = 0;
    kind.normBottom = 1;
    kind.count.value = kSprites;
    kind.spriteSize.value = 16;
    auto obj = kind.CreateObject();
    float t = 0;
    for (auto _ : state) {
      t += 1.0f / 60;
      obj->Update(t);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVertexBytes));
}

void BM_ParticleFlow(benchmark::State& state) { RunSystem<DS_FlowConstructor>(state); }
void BM_ParticleFish(benchmark::State& state) { RunSystem<DS_FishConstructor>(state); }

void BM_ParticleVertexMemcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kVertexBytes, 0x5A), target(kVertexBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kVertexBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVertexBytes));
}

BENCHMARK(BM_ParticleFlow);
BENCHMARK(BM_ParticleFish);
BENCHMARK(BM_ParticleVertexMemcpy);

void PrintSummary(const BenchRates& rates) {
  const double copy = rates.Seconds("BM_ParticleVertexMemcpy");
  for (const char* kind : {"Flow", "Fish"}) {
    const double frame = rates.Seconds(std::string("BM_Particle") + kind);
    if (frame > 0 && copy > 0) {
      std::printf(
          "16384-sprite %s update and vertex build: %.1f us, copying its vertex bytes %.1f us, "
          "ratio %.2f (goal 3)\n",
          kind, frame * 1e6, copy * 1e6, frame / copy);
    }
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
