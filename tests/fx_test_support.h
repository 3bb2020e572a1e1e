#pragma once
// Shared fixtures for the screen-effect tests: a light with a picture of a
// chosen size and a scene texture, document resources that carry effects and
// masks, the parameters an effect was drawn with, the stored form of the
// effect base, and a way to put an effect at a chosen effect time.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "doc/archive.h"
#include "doc/doc_res_manager.h"
#include "effects/fx_constructor.h"
#include "gfx/recording/recording_device.h"
#include "gfx/recording/recording_resources.h"
#include "lights/light_2d.h"
#include "scene/doc_resource_cache.h"
#include "tests/stored_bytes.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace fxtest {

using Bytes = std::vector<uint8_t>;

// A light whose picture size and scene copy the test chooses.
class FxLight final : public DS_2D_Light {
 public:
  // A picture of w x h pixels with its background quad (0 x 0: no canvas).
  void SetPicture(uint32_t w, uint32_t h) {
    BgQuad.pictureWidth = w;
    BgQuad.pictureHeight = h;
    if (!BgQuad.vertexBuffer) BgQuad.CreateVertexBuffer(4);
  }
  void SetScene(gfx::TextureRef texture) { SceneTexture = std::move(texture); }
};

// Any bytes that are not an effect binary make a recording effect that
// accepts every technique and parameter name.
inline FileRecord EffectRecord(const char16_t* name) {
  FileRecord r;
  r.name = name;
  r.data = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
  return r;
}

// Scene services at a canvas size, with a light, document resources that
// carry effects under the links the test names, and masks.
class FxScene {
 public:
  explicit FxScene(uint32_t canvasW = 800, uint32_t canvasH = 600) : services(1280, 720) {
    services.SetCanvas(canvasW, canvasH);
    light.SetPicture(canvasW, canvasH);
    scene = services.device.CreateTexture(1280, 720, 1, gfx::usage::kRenderTarget,
                                          gfx::Format::A8R8G8B8, gfx::Pool::Default);
    light.SetScene(scene);
  }
  // Carries an effect under `link` (`bytes`, or a stand-in that accepts
  // every name) and a mask picture under `mask`.
  void Carry(const DS_FileLink3& link, const Guid* mask = nullptr, const Bytes* bytes = nullptr) {
    DS_DocResManager stored;
    FileRecord record = EffectRecord(u"effect.fxo");
    if (bytes) record.data = *bytes;
    stored.effectFiles.push_back({link.Key(), {record}});
    if (mask) {
      MaskEntry m;
      m.guid = *mask;
      m.image.data = Bmp(8, 8);
      stored.masks.push_back(m);
    }
    Cache().BuildTables(stored);
  }
  DocResourceCache& Cache() { return static_cast<DocResourceCache&>(services.Resources()); }

  // The recording effect an object uses.
  static gfx::RecordingEffect* RecordingOf(const DS_FX_Constructor& fx) {
    return dynamic_cast<gfx::RecordingEffect*>(fx.Effect.get());
  }
  // Draws once and returns the calls made.
  std::vector<gfx::Call> DrawOnce(DS_ABObj& object) {
    services.device.ClearCalls();
    object.Draw(light);
    return services.device.Calls();
  }
  size_t Draws() const {
    return services.device.CountOf(gfx::CallKind::DrawPrimitive) +
           services.device.CountOf(gfx::CallKind::DrawIndexedPrimitive);
  }

  TestServices services;
  FxLight light;
  gfx::TextureRef scene;
};

// Puts the effect clock at effect time `T` and runs one Update there
// (a step of zero, so the clock stays at T).
inline void AtEffectTime(DS_FX_Constructor& fx, float T) {
  fx.Speed.localTime = T;
  fx.Speed.lastTime = 0;
  fx.Update(0);
}

// The floats of a recorded parameter value, whatever its form.
inline std::vector<float> Floats(const gfx::EffectValue& v) {
  if (const auto* f = std::get_if<float>(&v)) return {*f};
  if (const auto* a = std::get_if<std::vector<float>>(&v)) return *a;
  if (const auto* q = std::get_if<Vector4>(&v)) return {q->x, q->y, q->z, q->w};
  return {};
}

// The parameters of the last pass drawn (empty when nothing was drawn).
inline std::map<std::string, gfx::EffectValue> LastPassParameters(
    const std::vector<gfx::Call>& calls) {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->kind == gfx::CallKind::EffectBeginPass && it->draw.effect) {
      return it->draw.effect->parameters;
    }
  }
  return {};
}

// The floats of parameter `name` at the last pass, each compared within `tol`.
inline void ExpectFloats(const std::map<std::string, gfx::EffectValue>& params,
                         const std::string& name, const std::vector<float>& want,
                         float tol = 1e-5f) {
  const auto it = params.find(name);
  ASSERT_NE(it, params.end()) << name << " was not set";
  const std::vector<float> got = Floats(it->second);
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], tol) << name << "[" << i << "]";
  }
}

// Every float of every parameter is finite.
inline bool AllFinite(const std::map<std::string, gfx::EffectValue>& params) {
  for (const auto& [name, v] : params) {
    for (float f : Floats(v)) {
      if (!std::isfinite(f)) return false;
    }
  }
  return true;
}

// The technique names selected, in order.
inline std::vector<std::string> Techniques(const std::vector<gfx::Call>& calls) {
  std::vector<std::string> names;
  for (const gfx::Call& c : calls) {
    if (c.kind == gfx::CallKind::EffectSetTechnique) names.push_back(c.text);
  }
  return names;
}

// The effect base's stored section, as a document has it.
struct StoredFx {
  uint32_t speed = 50;
  uint32_t asEffect = 0;
  Guid maskId{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  ds_string maskName = u"mask";
  bool maskFlag = true;
  ds_string effectPath = u"common_res.dll";
  int64_t effectStamp = 91;
  uint32_t texScale = 50;
  float quad[4][3] = {{0, 400, 0}, {0, 0, 0}, {300, 400, 0}, {300, 0, 0}};
  uint32_t extra = 7;
  ds_string name = u"Effect";
};

inline void WriteFxSection(DS_IOF_W& w, const StoredFx& s, int32_t version = 3) {
  WriteSectionHeader(w, u"DS_FX_Constructor", version);
  w.WriteUInt(s.speed);
  w.WriteDWord(s.asEffect);
  WriteGuid(w, s.maskId);
  w.WriteString(s.maskName);
  w.WriteBool(s.maskFlag);
  w.WriteString(s.effectPath);
  w.WriteInt64(s.effectStamp);
  if (version >= 2) w.WriteUInt(s.texScale);
  if (version >= 3) {
    for (const auto& c : s.quad) {
      for (float f : c) w.WriteFloat(f);
    }
    w.WriteDWord(s.extra);
  }
  WriteSectionHeader(w, u"DS_ABObj_Constructor", 1);
  w.WriteString(s.name);
}

using stored::ReadStored;
using stored::Saved;

}  // namespace fxtest
