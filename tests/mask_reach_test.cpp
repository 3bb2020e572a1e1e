// The distortion effects drawn over their mask's reach only: where the mask
// can let anything through, how the effect is drawn there (and the plain
// scene copy under it for "MainFX"), and when it falls back to the whole
// picture.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/distortion_fx.h"
#include "gfx/state_recipes.h"
#include "tests/fx_test_support.h"
#include "tests/recorded_data.h"

namespace {

using namespace fxtest;
using gfx::CallKind;

// A w x h picture of 32-bit pixels (blue, green, red, alpha), all 0.
struct Pixels {
  Pixels(uint32_t w, uint32_t h, uint32_t pitch) : width(w), height(h), pitch(pitch) {
    bytes.assign(size_t{pitch} * h, 0);
  }
  void Set(uint32_t x, uint32_t y, int channel, uint8_t value) {
    bytes[size_t{y} * pitch + size_t{x} * 4 + channel] = value;
  }
  MaskReach Reach() const { return MaskReachOfPixels(bytes.data(), width, height, pitch); }
  uint32_t width, height, pitch;
  std::vector<uint8_t> bytes;
};

constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

void ExpectReach(const MaskReach& r, float u0, float v0, float u1, float v1) {
  ASSERT_TRUE(r.found);
  EXPECT_FLOAT_EQ(r.u0, u0);
  EXPECT_FLOAT_EQ(r.v0, v0);
  EXPECT_FLOAT_EQ(r.u1, u1);
  EXPECT_FLOAT_EQ(r.v1, v1);
}

TEST(MaskReach, RedTexelsWidenedByTheFilterAndOneTexel) {
  Pixels p(8, 8, 32);
  p.Set(2, 3, kRed, 1);
  // Texel i reaches (i - 1.5) / 8 .. (i + 2.5) / 8.
  ExpectReach(p.Reach(), 0.5f / 8, 1.5f / 8, 4.5f / 8, 5.5f / 8);
  p.Set(5, 4, kRed, 255);
  ExpectReach(p.Reach(), 0.5f / 8, 1.5f / 8, 7.5f / 8, 6.5f / 8);
}

TEST(MaskReach, StaysWithinThePicture) {
  Pixels p(4, 4, 16);
  p.Set(0, 0, kRed, 9);
  p.Set(3, 3, kRed, 9);
  ExpectReach(p.Reach(), 0, 0, 1, 1);
}

TEST(MaskReach, OnlyTheRedChannelCounts) {
  Pixels p(8, 8, 32);
  for (int channel : {kBlue, kGreen, kAlpha}) p.Set(4, 4, channel, 255);
  EXPECT_FALSE(p.Reach().found);
  p.Set(1, 6, kRed, 3);
  ExpectReach(p.Reach(), 0, 4.5f / 8, 3.5f / 8, 1);
}

TEST(MaskReach, RowsFollowThePitch) {
  Pixels p(4, 2, 64);  // 48 bytes of padding after each row
  p.Set(1, 1, kRed, 200);
  ExpectReach(p.Reach(), 0, 0, 3.5f / 4, 1);
}

TEST(MaskReach, NothingToReadIsNotFound) {
  Pixels p(8, 8, 32);
  EXPECT_FALSE(p.Reach().found);  // all 0
  p.Set(2, 2, kRed, 1);
  EXPECT_FALSE(MaskReachOfPixels(nullptr, 8, 8, 32).found);
  EXPECT_FALSE(MaskReachOfPixels(p.bytes.data(), 0, 8, 32).found);
  EXPECT_FALSE(MaskReachOfPixels(p.bytes.data(), 8, 8, 31).found);  // shorter rows than pixels
  EXPECT_FALSE(MaskReachOf(nullptr).found);
}

// An effect over an 800 x 600 picture whose 8 x 8 mask sets the texels from
// (x0, y0) to (x1, y1).
template <class T>
struct Masked {
  Masked(int asEffect, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (description.EffectLink.IsEmpty()) {
      description.EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 104);
    }
    description.AsEffect.value = asEffect;
    scene.Carry(description.EffectLink, &description.MaskId);
    object = description.CreateObject();
    DS_FX_Constructor& fx = static_cast<DS_BrushObj&>(*object).Fx();
    const gfx::TextureRef mask = fx.MaskTexture;
    if (!mask) return;
    uint32_t pitch = 0;
    auto* texels = static_cast<uint8_t*>(mask->Lock(pitch));
    if (!texels) return;
    std::memset(texels, 0, size_t{pitch} * mask->Height());
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t x = x0; x <= x1; ++x) texels[size_t{y} * pitch + size_t{x} * 4 + kRed] = 255;
    }
    mask->Unlock();
    // Set again, so that the mask is read with its texels.
    fx.SetMask(nullptr);
    fx.SetMask(mask);
  }
  DS_FX_Constructor& Fx() const { return static_cast<DS_BrushObj&>(*object).Fx(); }
  std::vector<const gfx::Call*> Draw() {
    scene.DrawOnce(*object);
    return scene.services.device.Draws();
  }

  FxScene scene;
  T description;
  std::unique_ptr<DS_ABObj> object;
};
using MaskedWave = Masked<DS_RadialWaveFX>;

// The reach of texels 2 .. 3 of 8 over 800 x 600 canvas pixels.
constexpr float kU0 = 0.5f / 8, kU1 = 5.5f / 8;

void ExpectReachQuad(const gfx::Call& draw) {
  const auto v = VerticesOf<DX_V::PT>(draw);
  ASSERT_EQ(v.size(), 4u);
  const float x0 = kU0 * 800, x1 = kU1 * 800, y0 = kU0 * 600, y1 = kU1 * 600;
  const DX_V::PT want[4] = {
      {x0, y1, 0, kU0, kU1}, {x0, y0, 0, kU0, kU0}, {x1, y1, 0, kU1, kU1}, {x1, y0, 0, kU1, kU0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(v[i].u, want[i].u) << i;
    EXPECT_FLOAT_EQ(v[i].v, want[i].v) << i;
  }
}

TEST(MaskReachDraw, MainFXDrawsTheSceneCopyThenTheEffectOverTheReach) {
  MaskedWave wave(1, 2, 2, 3, 3);
  ASSERT_TRUE(wave.Fx().Reach.found);
  const auto draws = wave.Draw();
  ASSERT_EQ(draws.size(), 2u);
  // The copy: the whole background quad, the scene texture alone, not blended.
  const gfx::DrawState& copy = draws[0]->draw;
  EXPECT_FALSE(copy.effect.has_value());
  EXPECT_EQ(copy.textures[0], gfx::RecordingDevice::IdOf(wave.scene.scene.get()));
  for (const gfx::StateSetting& s : gfx::recipes::kSceneCopy.settings) {
    if (s.kind == gfx::StateSetting::Kind::Render) {
      EXPECT_EQ(copy.RenderStateOr(static_cast<gfx::RenderState>(s.state), 99), s.value);
    } else if (s.kind == gfx::StateSetting::Kind::Sampler) {
      EXPECT_EQ(copy.SamplerStateOr(s.slot, static_cast<gfx::SamplerState>(s.state), 99), s.value);
    } else {
      EXPECT_EQ(copy.StageStateOr(s.slot, static_cast<gfx::TextureStageState>(s.state), 99),
                s.value);
    }
  }
  EXPECT_EQ(draws[0]->vertexCount, 4u);
  // The effect over the reach, with the background it reads.
  const gfx::DrawState& fx = draws[1]->draw;
  ASSERT_TRUE(fx.effect.has_value());
  EXPECT_EQ(fx.effect->technique, "MainFX");
  ExpectReachQuad(*draws[1]);
  // Afterwards sampling is back at rest.
  EXPECT_EQ(wave.scene.services.device.State().SamplerStateOr(0, gfx::SamplerState::AddressU, 0),
            static_cast<uint32_t>(gfx::TextureAddress::Mirror));
}

TEST(MaskReachDraw, MainBlendsOverTheReachAlone) {
  MaskedWave wave(0, 2, 2, 3, 3);
  const auto draws = wave.Draw();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_TRUE(draws[0]->draw.effect.has_value());
  EXPECT_EQ(draws[0]->draw.effect->technique, "Main");
  ExpectReachQuad(*draws[0]);
}

TEST(MaskReachDraw, TheWholePictureWhenTheReachDoesNotApply) {
  struct Case {
    const char* what;
    uint32_t x0, y0, x1, y1;
    bool otherLink, noScene;
  };
  for (const Case c : {Case{"a mask over most of the picture", 0, 0, 6, 6, false, false},
                       Case{"an effect not of the library", 2, 2, 3, 3, true, false},
                       Case{"no scene copy to draw", 2, 2, 3, 3, false, true}}) {
    SCOPED_TRACE(c.what);
    MaskedWave wave(1, c.x0, c.y0, c.x1, c.y1);
    if (c.otherLink) wave.Fx().EffectLink = DS_HLSLEffectFile(u"wave.fxo", 103);
    if (c.noScene) wave.scene.light.SetScene(nullptr);
    const auto draws = wave.Draw();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_TRUE(draws[0]->draw.effect.has_value());
    EXPECT_EQ(draws[0]->draw.effect->technique, "MainFX");
    EXPECT_EQ(draws[0]->vertexCount, 4u);
  }
}

TEST(MaskReachDraw, OnlyTheEffectsThatKeepUnmaskedPixelsReadTheirMask) {
  // The waterfall's passes draw over its own grid: its mask is not read.
  Masked<DS_WaterfallFX> fall(0, 3, 3, 3, 3);
  EXPECT_FALSE(fall.Fx().Reach.found);
  // The four that mix by their mask do.
  EXPECT_TRUE(MaskedWave(1, 3, 3, 3, 3).Fx().Reach.found);
  EXPECT_TRUE(Masked<DS_MoveFX>(1, 3, 3, 3, 3).Fx().Reach.found);
  EXPECT_TRUE(Masked<DS_ExpandFX>(1, 3, 3, 3, 3).Fx().Reach.found);
  EXPECT_TRUE(Masked<DS_RotationFX>(1, 3, 3, 3, 3).Fx().Reach.found);
  EXPECT_FALSE(Masked<DS_BendFX>(1, 3, 3, 3, 3).Fx().Reach.found);
}

}  // namespace
