// A full sprite system per frame: 16,384 particles of each kind updated and
// written as vertices, beside a plain copy of the same vertex bytes in the
// same run, on the recording device with recording off.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "common/random.h"
#include "objects/fish.h"
#include "objects/flow.h"
#include "objects/fog.h"
#include "objects/glints.h"
#include "objects/grass.h"
#include "objects/particle_system.h"
#include "objects/sprite_array_obj.h"
#include "objects/stat_obj.h"
#include "tests/test_services.h"

namespace {

constexpr unsigned kSprites = 16384;
constexpr size_t kVertexBytes = size_t{kSprites} * 4 * sizeof(DX_V::PCT);

// Runs one 16,384-sprite system of kind K, set up by `setup`, through its
// runtime object's update (clock, every particle, vertex build) frame after
// frame. The first five seconds are played before timing starts, so that
// particles are spread over the states a playing scene has them in.
template <class K>
void RunSystem(benchmark::State& state, const std::function<void(K&)>& setup = {}) {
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
    if (setup) setup(kind);
    auto obj = kind.CreateObject();
    float t = 0;
    for (int i = 0; i < 300; ++i) obj->Update(t += 1.0f / 60);
    for (auto _ : state) {
      t += 1.0f / 60;
      obj->Update(t);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVertexBytes));
}

// A flow that crosses the view in a few seconds, every side acting as `behaviour`.
std::function<void(DS_FlowConstructor&)> Crossing(int behaviour) {
  return [behaviour](DS_FlowConstructor& k) {
    k.speed = 300;
    k.angle.value = 30;
    k.sizeMin = 0.5f;
    k.sizeMax = 1.5f;
    for (DS_BoundControl& b : k.bounds) {
      b.behaviour.value = behaviour;
      b.fadeOutMs.value = 300;
      b.fadeInMs.value = 300;
      b.minDelayMs.value = 0;
      b.maxDelayMs.value = 500;
    }
  };
}

void Twinkling(DS_ParticleSystemCtrl& k) {
  k.twinkleSpeed = 0.8f;
  k.alphaMin = 0.1f;
  k.alphaMax = 1;
}

void BM_ParticleFlow(benchmark::State& state) { RunSystem<DS_FlowConstructor>(state); }
void BM_ParticleFlowFade(benchmark::State& state) {
  RunSystem<DS_FlowConstructor>(state, Crossing(0));
}
void BM_ParticleFlowBounce(benchmark::State& state) {
  RunSystem<DS_FlowConstructor>(state, Crossing(1));
}
void BM_ParticleFlowWait(benchmark::State& state) {
  RunSystem<DS_FlowConstructor>(state, Crossing(2));
}
void BM_ParticleRain(benchmark::State& state) {
  RunSystem<DS_RainConstructor>(state, [](DS_RainConstructor& k) { Twinkling(k); });
}
void BM_ParticleFish(benchmark::State& state) { RunSystem<DS_FishConstructor>(state); }
void BM_ParticleBirds(benchmark::State& state) { RunSystem<DS_BirdConstructor>(state); }
void BM_ParticleGhosts(benchmark::State& state) { RunSystem<DS_GhostConstructor>(state); }
void BM_ParticleSparkles(benchmark::State& state) {
  RunSystem<DS_SparkleConstructor>(state, [](DS_SparkleConstructor& k) { Twinkling(k); });
}
void BM_ParticleGodRays(benchmark::State& state) {
  RunSystem<DS_GodRayConstructor>(state, [](DS_GodRayConstructor& k) { Twinkling(k); });
}
void BM_ParticleFlashes(benchmark::State& state) { RunSystem<DS_LightingConstructor>(state); }
void BM_ParticleGrass(benchmark::State& state) { RunSystem<DS_GrassConstructor>(state); }
void BM_ParticleFog(benchmark::State& state) {
  RunSystem<DS_FogConstructor>(state, [](DS_FogConstructor& k) { k.twinkleSpeed = 0.3f; });
}
void BM_ParticleStaticEmitter(benchmark::State& state) {
  RunSystem<DS_StatObjConstructor>(state, [](DS_StatObjConstructor& k) {
    k.placement.spareA.value = 640;
    k.placement.spareB.value = 360;
    k.rotationAngle.value = 20;
  });
}
void BM_ParticleFlowers(benchmark::State& state) {
  RunSystem<DS_FlowerConstructor>(state, [](DS_FlowerConstructor& k) {
    k.placement.spareA.value = 640;
    k.placement.spareB.value = 600;
  });
}
void BM_ParticleDischarges(benchmark::State& state) {
  RunSystem<DS_DischargeConstructor>(state, [](DS_DischargeConstructor& k) {
    k.placement.spareA.value = 640;
    k.placement.spareB.value = 360;
    k.isStrip = true;
    k.frameCount = 4;
    k.frameRate = 12;
  });
}

void BM_ParticleVertexMemcpy(benchmark::State& state) {
  // Both in one block, cache-line aligned and half a page apart modulo the
  // page size: two separate blocks may sit a multiple of 4 KiB apart, where
  // every store seems to depend on a later load and the copy runs at a
  // speed that depends on what ran before it.
  constexpr size_t kGap = 2048;
  std::vector<uint8_t> block(2 * kVertexBytes + kGap + 64, 0x5A);
  const auto base = reinterpret_cast<uintptr_t>(block.data());
  uint8_t* source = block.data() + ((64 - base % 64) % 64);
  uint8_t* target = source + kVertexBytes + kGap;
  for (auto _ : state) {
    std::memcpy(target, source, kVertexBytes);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVertexBytes));
}

// Each figure is the fastest of five short repetitions, the copy's too.
#define PARTICLE_BENCHMARK(name)                                                                \
  BENCHMARK(name)->Repetitions(5)->MinTime(0.1)->ReportAggregatesOnly(true)->ComputeStatistics( \
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
PARTICLE_BENCHMARK(BM_ParticleFlow);
PARTICLE_BENCHMARK(BM_ParticleFlowFade);
PARTICLE_BENCHMARK(BM_ParticleFlowBounce);
PARTICLE_BENCHMARK(BM_ParticleFlowWait);
PARTICLE_BENCHMARK(BM_ParticleRain);
PARTICLE_BENCHMARK(BM_ParticleFish);
PARTICLE_BENCHMARK(BM_ParticleBirds);
PARTICLE_BENCHMARK(BM_ParticleGhosts);
PARTICLE_BENCHMARK(BM_ParticleSparkles);
PARTICLE_BENCHMARK(BM_ParticleGodRays);
PARTICLE_BENCHMARK(BM_ParticleFlashes);
PARTICLE_BENCHMARK(BM_ParticleGrass);
PARTICLE_BENCHMARK(BM_ParticleFog);
PARTICLE_BENCHMARK(BM_ParticleStaticEmitter);
PARTICLE_BENCHMARK(BM_ParticleFlowers);
PARTICLE_BENCHMARK(BM_ParticleDischarges);
PARTICLE_BENCHMARK(BM_ParticleVertexMemcpy);

void PrintSummary(const BenchRates& rates) {
  const double copy = rates.Seconds("BM_ParticleVertexMemcpy");
  if (copy <= 0) return;
  struct Kind {
    const char* name;
    const char* label;
    double goal;
  };
  // The flows whose sides act on leaving particles have the bound work on top.
  static constexpr Kind kKinds[] = {
      {"Flow", "Flow", 3},
      {"FlowFade", "Flow, sides fade", 4},
      {"FlowBounce", "Flow, sides bounce", 4},
      {"FlowWait", "Flow, sides wait", 4},
      {"Rain", "Rain", 4},
      {"Fish", "Fish", 3},
      {"Birds", "Birds", 3},
      {"Ghosts", "Ghosts", 3},
      {"Sparkles", "Sparkles", 3},
      {"GodRays", "God rays", 3},
      {"Flashes", "Flashes", 3},
      {"Grass", "Grass", 3},
      {"Fog", "Fog", 3},
      {"StaticEmitter", "Static emitter", 3},
      {"Flowers", "Flowers", 3},
      {"Discharges", "Discharges", 3},
  };
  std::printf("16384-sprite update and vertex build beside copying its vertex bytes (%.1f us):\n",
              copy * 1e6);
  std::printf("  %-20s %10s %7s %5s\n", "kind", "us", "ratio", "goal");
  for (const Kind& k : kKinds) {
    // Exact names: "Flow" is also the start of the other flows' names.
    const auto it = rates.byName.find(std::string("BM_Particle") + k.name);
    if (it == rates.byName.end() || it->second.seconds <= 0) continue;
    const double frame = it->second.seconds;
    std::printf("  %-20s %10.1f %7.2f %5.0f\n", k.label, frame * 1e6, frame / copy, k.goal);
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
