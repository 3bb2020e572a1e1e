// A full sprite system per frame: 16,384 particles updated and written as
// vertices, beside a plain copy of the same vertex bytes in the same run, on
// the recording device with recording off.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_summary.h"
#include "common/random.h"
#include "doc/doc_res_manager.h"
#include "gfx/recording_device.h"
#include "lights/canvas_size.h"
#include "objects/particle_system.h"
#include "objects/sprite_array_obj.h"

namespace {

constexpr unsigned kSprites = 16384;
constexpr size_t kVertexBytes = size_t{kSprites} * 4 * sizeof(DX_V::PCT);

// Particles that drift by their velocity, as the simplest kinds do.
class DriftKind final : public DS_ParticleSystemCtrl {
  DS_STORED_CLASS("BenchDriftKind", 1);

 public:
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<DriftKind>(*this);
  }
  void InitParticle(Particle& p) override {
    p.pos = {RandRange(0, 1280), RandRange(0, 720), 0};
    p.velX = RandRange(-50, 50);
    p.velY = RandRange(-50, 50);
  }
  void UpdateParticle(Particle& p) override {
    p.pos.x += step * p.velX;
    p.pos.y += step * p.velY;
  }
};

void DriftKind::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_BaseSpriteProp>(*this); }

void BM_ParticleUpdateAndBuild(benchmark::State& state) {
  gfx::RecordingDevice device(1280, 720);
  device.SetRecording(false);
  gfx::SetDevice(&device);
  SetDocResManager(std::make_unique<DS_DocResManager>());
  TheCanvasSize().width = 1280;
  TheCanvasSize().height = 720;
  {
    DriftKind kind;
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
  SetDocResManager(nullptr);
  gfx::SetDevice(nullptr);
}

void BM_ParticleVertexMemcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kVertexBytes, 0x5A), target(kVertexBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kVertexBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVertexBytes));
}

BENCHMARK(BM_ParticleUpdateAndBuild);
BENCHMARK(BM_ParticleVertexMemcpy);

void PrintSummary(const BenchRates& rates) {
  const double frame = rates.Seconds("BM_ParticleUpdateAndBuild");
  const double copy = rates.Seconds("BM_ParticleVertexMemcpy");
  if (frame > 0 && copy > 0) {
    std::printf(
        "16384-sprite update and vertex build: %.1f us, copying its vertex bytes %.1f us, "
        "ratio %.2f (goal 3)\n",
        frame * 1e6, copy * 1e6, frame / copy);
  }
}

const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
