#pragma once
// The device conformance suite: scenarios written once against the device
// and device-framework interfaces, run by every backend. A backend comes in
// through a small adapter (how to make a framework, whether draws reach the
// pixels, how its clock moves, what it records); the scenarios read back
// pixels where the backend rasterises and read its record where it keeps one.
//
// Runners: natively under GoogleTest (tests/device_suite/gtest_suite.h), and
// under Wine with the Direct3D 9 device in pellucide-gfxcheck.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/math.h"
#include "gfx/device.h"
#include "gfx/device_framework.h"

namespace device_suite {

// The back buffer every scenario's device has, and the backend's window size.
inline constexpr uint32_t kWidth = 64;
inline constexpr uint32_t kHeight = 48;

// Where the checks of a scenario go.
class Report {
 public:
  virtual ~Report() = default;
  // One check; `detail` says what was found when it fails. Returns `ok`.
  virtual bool Check(bool ok, const std::string& what, const std::string& detail) = 0;
};

// A draw as a backend that records its calls saw it.
struct SeenDraw {
  std::string kind;  // the call's name: "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"
  gfx::PrimitiveType primitive{};
  uint32_t primitives = 0;
  uint32_t fvf = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;  // the bytes of the vertices drawn
  std::vector<uint16_t> indices;  // the indices drawn
  uint64_t textures[8] = {};      // per stage, as Trace::IdOf names them; 0 for none
  uint64_t target = 0;            // the texture drawn into; 0 for the back buffer
  Matrix world = MatrixIdentity();
  std::map<gfx::RenderState, uint32_t> renderStates;  // the states set so far
  std::map<std::pair<uint32_t, gfx::SamplerState>, uint32_t> samplerStates;
  std::map<std::pair<uint32_t, gfx::TextureStageState>, uint32_t> stageStates;
  // The effect pass the draw was made in, with the parameters it had.
  std::optional<uint32_t> pass;
  std::string technique;
  std::map<std::string, float> floats;
  std::map<std::string, Vector4> vectors;
  std::map<std::string, std::vector<float>> arrays;  // set with SetFloatArray

  uint32_t RenderState(gfx::RenderState s, uint32_t otherwise) const {
    auto it = renderStates.find(s);
    return it == renderStates.end() ? otherwise : it->second;
  }
  uint32_t SamplerState(uint32_t sampler, gfx::SamplerState s, uint32_t otherwise) const {
    auto it = samplerStates.find({sampler, s});
    return it == samplerStates.end() ? otherwise : it->second;
  }
  uint32_t StageState(uint32_t stage, gfx::TextureStageState s, uint32_t otherwise) const {
    auto it = stageStates.find({stage, s});
    return it == stageStates.end() ? otherwise : it->second;
  }
};

// The record a backend keeps of a device's calls.
class Trace {
 public:
  virtual ~Trace() = default;
  // Drops what was recorded so far.
  virtual void Forget() = 0;
  virtual std::vector<SeenDraw> Draws() const = 0;
  // Calls of a kind, by the kind's name ("MeshDrawSubset").
  virtual size_t Count(std::string_view kind) const = 0;
  // How draws name a texture; 0 for null.
  virtual uint64_t IdOf(const gfx::Texture* texture) const = 0;
};

// What the suite needs of a backend.
class Backend {
 public:
  virtual ~Backend() = default;
  // A framework that has no device yet.
  virtual std::unique_ptr<gfx::DeviceFramework> MakeFramework() = 0;
  // The window devices are made on, kWidth x kHeight.
  virtual void* Window() = 0;
  // Whether draws reach the pixels that ReadPixels returns. Clears do on
  // every backend.
  virtual bool Rasterises() const = 0;
  // Whether effect bytes are parsed, so that bytes that are no effect are
  // refused (the recording device takes any bytes as a hand-made effect).
  virtual bool ParsesEffects() const = 0;
  // Lets `seconds` of the world go by for the framework's clock.
  virtual void Wait(gfx::DeviceFramework& framework, double seconds) = 0;
  // Default-pool resources that still hold device memory.
  virtual size_t LiveDefaultPool(gfx::GraphicsDevice& device) = 0;
  // The record of the device's calls; null when the backend keeps none.
  virtual std::unique_ptr<Trace> TraceOf(gfx::GraphicsDevice& device) = 0;
  // Why the framework failed, for the report; empty when there is nothing to say.
  virtual std::string FrameworkError(gfx::DeviceFramework& /*framework*/) { return {}; }
};

struct Scenario {
  const char* name;
  void (*run)(Backend& backend, Report& report);
};

// Every scenario, in the order they run.
const std::vector<Scenario>& Scenarios();

}  // namespace device_suite
