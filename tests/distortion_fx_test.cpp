// The distortion effects: the numbers each computes per frame and the
// effect parameters it draws with, at chosen effect times; their stored
// forms; and the guards against values a document can make degenerate.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/distortion_fx.h"
#include "effects/noise.h"
#include "tests/fx_test_support.h"

namespace {

using namespace fxtest;
using gfx::CallKind;

constexpr float kPi = 3.14159265358979f;

// The clone inside a brush object, with the effect and mask of its links.
template <class T>
struct Made {
  // Owns the brush object that holds the clone. The reference below points into it, so it is valid
  // only while this pointer keeps the object alive; moving the pointer does not move the object.
  std::unique_ptr<DS_ABObj> object;
  T& fx;
};

// Prepares the description in place, then creates a brush from it and returns the effect found
// inside. What comes back is not the description itself, so a test sets its fields before this
// call and reads computed values from the returned effect.
template <class T>
Made<T> Make(FxScene& scene, T& description) {
  // A description without an effect file gets a stand-alone link first, since the next line
  // carries whatever link is set. A default link, such as the drift's, is kept.
  if (description.EffectLink.IsEmpty()) description.EffectLink = DS_HLSLEffectFile(u"fx.fxo", 1);
  scene.Carry(description.EffectLink, &description.MaskId);
  std::unique_ptr<DS_ABObj> o = description.CreateObject();
  // Both casts are unchecked: the created object must be a brush and its effect must be exactly of
  // the description's class.
  T& fx = static_cast<T&>(static_cast<DS_BrushObj&>(*o).Fx());
  return {std::move(o), fx};
}

// --- Drift.

TEST(MoveFX, Defaults) {
  DS_MoveFX fx;
  EXPECT_FLOAT_EQ(fx.Speed.result, 1.0f);
  EXPECT_FLOAT_EQ(fx.Amplitude.result, 0.01f);
  EXPECT_FLOAT_EQ(fx.BackAmplitude.result, 0.0f);
  EXPECT_EQ(fx.EffectLink.path, kCommonResLibrary);
  EXPECT_EQ(fx.EffectLink.stamp, 91);
  EXPECT_FLOAT_EQ(fx.DirVector.x, 1);
  EXPECT_FLOAT_EQ(fx.DirVector.y, 0);
}

TEST(MoveFX, SineSwingAlongTheDirection) {
  struct Case {
    unsigned direction;
    float T;
    float x, y;
  };
  // Amplitude 0.01, BackAmplitude 0: d = -0.005 (sin T + 1).
  const float d0 = -0.005f, d1 = -0.005f * (std::sin(1.0f) + 1), dpi2 = -0.01f;
  // At a quarter turn the sine is 1, so d is -0.01. The offset is d times the direction vector: 0
  // degrees is (1, 0) and gives x = -0.01, 90 is (0, -1) and gives y = 0.01, 180 is (-1, 0) and
  // gives x = 0.01.
  for (const Case c :
       {Case{0, 0, d0, 0}, Case{0, kPi / 2, dpi2, 0}, Case{0, 1, d1, 0},
        Case{90, kPi / 2, 0, 0.01f}, Case{180, kPi / 2, 0.01f, 0}, Case{270, 1, 0, d1}}) {
    SCOPED_TRACE(testing::Message() << c.direction << " at " << c.T);
    FxScene scene;
    DS_MoveFX d;
    d.Direction.SetValue(c.direction);
    auto m = Make(scene, d);
    AtEffectTime(m.fx, c.T);
    EXPECT_NEAR(m.fx.Offset[0], c.x, 1e-6f);
    EXPECT_NEAR(m.fx.Offset[1], c.y, 1e-6f);
    const auto params = LastPassParameters(scene.DrawOnce(*m.object));
    ExpectFloats(params, "Direction", {c.x, c.y}, 1e-6f);
    // The first component is the canvas width over its height, 800 / 600 for the scene's default
    // size.
    ExpectFloats(params, "Scale", {4.0f / 3, 1});
    EXPECT_EQ(Techniques(scene.services.device.Calls()), std::vector<std::string>{"Main"});
  }
}

// Canvas y grows downward, so the vector is (cos, -sin) of the angle. The 45 degree case fixes
// both signs at once, which 90 alone would not do for x.
TEST(MoveFX, DirectionNinetyPointsUpTheScreen) {
  DS_MoveFX fx;
  fx.Direction.SetValue(90);
  EXPECT_NEAR(fx.DirVector.x, 0, 1e-6f);
  EXPECT_NEAR(fx.DirVector.y, -1, 1e-6f);
  fx.Direction.SetValue(45);
  EXPECT_NEAR(fx.DirVector.x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(fx.DirVector.y, -std::sqrt(0.5f), 1e-6f);
}

TEST(MoveFX, AsymmetricSwingAndNoiseMode) {
  FxScene scene;
  DS_MoveFX d;
  d.Amplitude.SetValue(100);     // A1 = 0.02
  d.BackAmplitude.SetValue(50);  // A2 = 0.01
  // Selects noise in place of the sine; the amplitudes are mapped the same way in both modes.
  d.Mode.value = 1;
  auto m = Make(scene, d);
  for (float T : {0.0f, 0.3f, 2.0f, 11.0f}) {
    AtEffectTime(m.fx, T);
    const float c = FractalNoise(T * 50, 75, 0.5f, 1);
    // The wave c is mapped by half the sum and half the difference of the amplitudes: (0.02 +
    // 0.01) / 2 = 0.015 and (0.02 - 0.01) / 2 = 0.005. At c = 1 the offset is -0.02 and at c = -1
    // it is 0.01, which are the limits tested next.
    EXPECT_NEAR(m.fx.Offset[0], -(c * 0.015f + 0.005f), 1e-6f) << T;
    EXPECT_GE(m.fx.Offset[0], -0.02f - 1e-6f);
    EXPECT_LE(m.fx.Offset[0], 0.01f + 1e-6f);
  }
}

// The stored drift at a version: its section, the direction base, the effect base.
Bytes StoredMove(int32_t version, uint32_t mode, uint32_t amplitude, uint32_t back,
                 uint32_t direction) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_MoveFX", version);
  w.WriteDWord(mode);
  // Version 1 has no such field, so the argument is ignored for it. The mode stays first in both
  // versions, and the base section follows the class's own fields.
  if (version >= 2) w.WriteUInt(back);
  WriteSectionHeader(w, u"DS_DirectionBased", 1);
  w.WriteUInt(amplitude);
  w.WriteUInt(direction);
  WriteFxSection(w, StoredFx{});
  return w.TakeBytes();
}

TEST(MoveFX, StoredForms) {
  TestServices services;
  const Bytes v2 = StoredMove(2, 1, 80, 30, 90);
  // Starts at a nonzero value so that the later check for 0 proves the reader reported that it
  // used up the whole input.
  size_t left = 1;
  auto item = ReadStored(v2, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  auto& fx = dynamic_cast<DS_MoveFX&>(*item);
  EXPECT_EQ(fx.Mode.value, 1);
  // A stored unit is 0.0002 for both amplitudes: 80 gives 0.016 and 30 gives 0.006.
  EXPECT_FLOAT_EQ(fx.Amplitude.result, 0.016f);
  EXPECT_FLOAT_EQ(fx.BackAmplitude.result, 0.006f);
  EXPECT_EQ(fx.Direction.value, 90u);
  EXPECT_EQ(fx.EffectLink.stamp, 91);
  EXPECT_EQ(Saved(fx), v2);
  // The clone computes the direction vector from the loaded angle.
  const auto clone = fx.Clone();
  const auto& c = static_cast<const DS_MoveFX&>(*clone);
  EXPECT_NEAR(c.DirVector.y, -1, 1e-6f);
  EXPECT_FLOAT_EQ(c.BackAmplitude.result, 0.006f);
}

TEST(MoveFX, VersionOneSwingsSymmetrically) {
  FxScene scene;
  // The back amplitude of 0 passed here is not written at version 1, so the 100 expected below
  // must come from the forward amplitude.
  auto item = ReadStored(StoredMove(1, 0, 100, 0, 0));
  ASSERT_NE(item, nullptr);
  auto& d = dynamic_cast<DS_MoveFX&>(*item);
  EXPECT_EQ(d.BackAmplitude.value, 100u);
  EXPECT_FLOAT_EQ(d.BackAmplitude.scale, d.Amplitude.scale);
  EXPECT_FLOAT_EQ(d.BackAmplitude.result, 0.02f);
  auto m = Make(scene, d);
  for (float T : {kPi / 2, 3 * kPi / 2}) {
    AtEffectTime(m.fx, T);
    // With equal amplitudes the half difference is 0 and the half sum is 0.02, so the swing is
    // centred: -0.02 at a quarter turn and 0.02 at three quarters.
    EXPECT_NEAR(m.fx.Offset[0], -0.02f * std::sin(T), 1e-6f);
  }
}

// --- Waterfall.

TEST(WaterfallFX, LayersRunOneAfterAnother) {
  FxScene scene;
  DS_WaterfallFX d;
  d.Amplitude.SetValue(50);  // 0.2
  d.Direction.SetValue(270);
  d.LayerCount.value = 3;
  d.Transparency.SetValue(20);  // 0.8
  auto m = Make(scene, d);
  ASSERT_EQ(m.fx.Layers.size(), 3u);
  for (float T : {0.1f, 0.5f, 2.9f}) {
    SCOPED_TRACE(T);
    AtEffectTime(m.fx, T);
    // The phase of the first layer is the effect time itself; the loop moves it on by one over the
    // layer count, so three layers are spread evenly over one cycle.
    float a = T;
    for (const auto& layer : m.fx.Layers) {
      const float f = a - std::trunc(a);
      EXPECT_NEAR(layer.shiftX, 0, 1e-6f);
      EXPECT_NEAR(layer.shiftY, -0.2f * f, 1e-5f);  // direction 270: (0, 1)
      // The fade is a triangle over the fraction f, zero at both ends and full at the middle, so a
      // layer is invisible when its shift jumps back to 0. At T = 0.5 the first layer has f = 0.5
      // and 0.8, the second f = 0.833 and about 0.267.
      EXPECT_NEAR(layer.translucency, 0.8f * (1 - std::fabs(2 * f - 1)), 1e-5f);
      a += 1.0f / 3;
    }
    EXPECT_NEAR(m.fx.NoiseShift[0], 0, 1e-6f);
    // Unlike the layers, the noise shift is not wrapped to a fraction: at T = 2.9 it is -0.29.
    EXPECT_NEAR(m.fx.NoiseShift[1], -T * 0.1f, 1e-5f);
  }
}

TEST(WaterfallFX, PassesPerFrame) {
  struct Case {
    unsigned layers, noise;
    int hidden;
    size_t draws;
    std::vector<std::string> techniques;
  };
  // The draw count is one per layer plus one for the noise when its amplitude is not 0, so three
  // layers with noise make 4. The noise comes first, and hiding the effect overrides both.
  for (const Case& c :
       {Case{3, 0, 0, 3, {"ColorWaves"}}, Case{3, 20, 0, 4, {"Noise", "ColorWaves"}},
        Case{0, 20, 0, 1, {"Noise"}}, Case{3, 20, 1, 0, {}}}) {
    SCOPED_TRACE(testing::Message() << c.layers << " " << c.noise << " " << c.hidden);
    FxScene scene;
    DS_WaterfallFX d;
    d.LayerCount.value = c.layers;
    d.NoiseAmplitude.SetValue(c.noise);
    d.Hidden.value = c.hidden;
    d.BaseColour.value = 0x00336699;
    d.Threshold.SetValue(200);
    d.Quad.corners[2].value = {300, 400, 0};
    auto m = Make(scene, d);
    AtEffectTime(m.fx, 0.25f);
    const auto calls = scene.DrawOnce(*m.object);
    EXPECT_EQ(scene.services.device.CountOf(CallKind::DrawIndexedPrimitive), c.draws);
    EXPECT_EQ(scene.services.device.CountOf(CallKind::DrawPrimitive), 0u);
    EXPECT_EQ(Techniques(calls), c.techniques);
    const auto& all = FxScene::RecordingOf(m.fx)->Parameters();
    // A hidden effect sets just these two parameters. The checks further down would throw on the
    // missing names, so the case ends here.
    if (c.hidden) {
      EXPECT_EQ(all.size(), 2u);
      EXPECT_TRUE(all.contains("Mask") && all.contains("Background"));
      continue;
    }
    if (c.noise) {
      EXPECT_FLOAT_EQ(std::get<float>(all.at("noise_amplitude")), 0.002f);
      ExpectFloats(all, "bump_scale", {4.0f / 3, 1});
    }
    if (c.layers) {
      const auto params = LastPassParameters(calls);
      // The low byte of the colour is the first component: 0x00336699 gives 0x99, 0x66, 0x33.
      ExpectFloats(params, "base_color", {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f});
      // The value runs backward, as 1 - 200 / 1000 = 0.8. Parameter names are matched letter for
      // letter, so this spelling has to agree with the name the effect sets.
      ExpectFloats(params, "treshold", {0.8f});
      // The last layer: f = frac(0.25 + 2/3).
      const float f = 0.25f + 2.0f / 3;
      // Here f is about 0.917, which gives 1 - 0.833 = 0.167. No transparency was set, so the fade
      // is not scaled down as it is in the test above.
      ExpectFloats(params, "transluency", {1 - std::fabs(2 * f - 1)});
    }
  }
}

TEST(WaterfallFX, LayerCountIsBounded) {
  FxScene scene;
  DS_WaterfallFX d;
  // The largest unsigned value, as a document could hold it. The bound has to apply before the
  // layer list is sized, or creation would ask for over four billion entries.
  d.LayerCount.value = 0xFFFFFFFFu;
  auto m = Make(scene, d);
  EXPECT_EQ(m.fx.Layers.size(), DS_WaterfallFX::kMaxLayers);
  AtEffectTime(m.fx, 1.5f);
  scene.DrawOnce(*m.object);
  EXPECT_EQ(scene.Draws(), DS_WaterfallFX::kMaxLayers);
}

TEST(WaterfallFX, NoiseImageBecomesTheNoiseMap) {
  FxScene scene;
  DS_WaterfallFX d;
  d.NoiseImage = DS_ImageFileLink(u"noise.bmp", 3);
  d.NoiseAmplitude.SetValue(1);
  DS_DocResManager stored;
  FileRecord r;
  r.name = u"noise.bmp";
  r.data = Bmp(16, 16);
  // The record is filed under the link's own key, and the tables are built before the effect is
  // made, because the texture must already be there right after Make.
  stored.images.push_back({d.NoiseImage.Key(), {r}});
  scene.Cache().BuildTables(stored);
  auto m = Make(scene, d);
  ASSERT_NE(m.fx.NoiseTexture, nullptr);
  scene.DrawOnce(*m.object);
  EXPECT_EQ(std::get<uint32_t>(FxScene::RecordingOf(m.fx)->Parameters().at("NoiseMap")),
            gfx::RecordingDevice::IdOf(m.fx.NoiseTexture.get()));
}

TEST(WaterfallFX, TexScaleOfZeroKeepsTheNoiseFinite) {
  FxScene scene;
  DS_WaterfallFX d;
  d.TexScale.SetValue(0);
  d.NoiseAmplitude.SetValue(5);
  d.Direction.SetValue(30);
  auto m = Make(scene, d);
  AtEffectTime(m.fx, 100);
  EXPECT_TRUE(std::isfinite(m.fx.NoiseShift[0]) && std::isfinite(m.fx.NoiseShift[1]));
  scene.DrawOnce(*m.object);
  EXPECT_TRUE(AllFinite(FxScene::RecordingOf(m.fx)->Parameters()));
  // The scale is divided by TexScale, and 0 behaves as 0.02: 1 / 0.02 = 50, and 4/3 / 0.02 is
  // about 66.7. The looser tolerance suits values of this size.
  ExpectFloats(FxScene::RecordingOf(m.fx)->Parameters(), "bump_scale", {(4.0f / 3) / 0.02f, 50},
               1e-2f);
}

// --- Expand.

TEST(ExpandFX, TriangleAndSineWaves) {
  struct Case {
    int mode;
    float T, w;
  };
  // Mode 0 is a triangle wave that starts at its lowest point, rises to 1 at half a turn and is
  // back at -1 after a full one. Mode 1 is a plain sine, so it starts from the middle instead.
  for (const Case c :
       {Case{0, 0, -1}, Case{0, kPi / 2, 0}, Case{0, kPi, 1}, Case{0, 3 * kPi / 2, 0},
        Case{0, 2 * kPi, -1}, Case{1, kPi / 2, 1}, Case{1, 1, std::sin(1.0f)}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " at " << c.T);
    FxScene scene;
    DS_ExpandFX d;
    d.Contract.SetValue(20);  // B = 0.1; A = 0.25
    d.Mode.value = c.mode;
    d.Center.value = {200, 150, 0};
    auto m = Make(scene, d);
    AtEffectTime(m.fx, c.T);
    // Half the sum of A and B scales the wave and half their difference shifts it: w = -1 gives
    // -0.1, w = 0 gives 0.075 and w = 1 gives 0.25.
    const float amount = c.w * 0.35f * 0.5f + 0.15f * 0.5f;
    EXPECT_NEAR(m.fx.Amount, amount, 1e-5f);
    const auto params = LastPassParameters(scene.DrawOnce(*m.object));
    // The sign selects the component and the effect receives magnitudes: 0.25 is sent as (0.25,
    // 0), and -0.1 as (0, 0.1).
    if (amount > 0) {
      ExpectFloats(params, "amplitude", {amount, 0});
    } else {
      ExpectFloats(params, "amplitude", {0, std::fabs(amount)});
    }
    ExpectFloats(params, "center", {0.25f, 0.25f});
  }
}

TEST(ExpandFX, DefaultsAndCentre) {
  TestServices services;
  // The canvas size must be set before the effect is constructed, since the default centre is half
  // of it at that moment.
  services.SetCanvas(1000, 500);
  DS_ExpandFX fx;
  EXPECT_EQ(fx.EffectLink.stamp, 102);
  EXPECT_FLOAT_EQ(fx.Expand.result, 0.25f);
  EXPECT_EQ(fx.Center.value, (Vector3{500, 250, 0}));
}

// --- Radial waves.

TEST(RadialWaveFX, Parameters) {
  struct Case {
    int outward;
    float T;
  };
  for (const Case c : {Case{0, 1}, Case{0, 2}, Case{1, 1}, Case{1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.outward << " at " << c.T);
    FxScene scene(800, 600);
    DS_RadialWaveFX d;
    d.Outward.value = c.outward;
    d.RingScale.SetValue(125);  // r = 150
    d.Center.value = {400, 150, 0};
    auto m = Make(scene, d);
    AtEffectTime(m.fx, c.T);
    const auto params = LastPassParameters(scene.DrawOnce(*m.object));
    // Compares the default ring scale of 75 with the current one and corrects for the canvas
    // shape: 75 * 600 / (150 * 800) = 0.375. Doubling the ring scale therefore halves the factor.
    ExpectFloats(params, "bg_scale_factor", {1, 75.0f * 600 / (150.0f * 800)});
    ExpectFloats(params, "center", {0.5f, 0.25f});
    ExpectFloats(params, "frequency", {1 / 0.006f}, 1e-2f);
    ExpectFloats(params, "amplitude", {0.0125f});
    // Outward changes nothing but the sign of the time; the rate of 0.08 is the same both ways.
    ExpectFloats(params, "time", {c.outward ? c.T * 0.08f : -c.T * 0.08f});
  }
}

TEST(RadialWaveFX, InwardTimeRunsBackward) {
  FxScene scene;
  DS_RadialWaveFX d;
  auto m = Make(scene, d);
  // Starting from 0 also requires the first time to be negative, not merely that later ones fall.
  // Outward is left unset, so this covers the default direction.
  float last = 0;
  for (float t : {0.1f, 0.2f, 0.3f}) {
    m.object->Update(t);
    scene.DrawOnce(*m.object);
    const float time = std::get<float>(FxScene::RecordingOf(m.fx)->Parameters().at("time"));
    EXPECT_LT(time, last);
    last = time;
  }
}

// --- Rotation.

// An independent 2x2 product, row-vector convention: rows of p times q.
std::array<float, 4> Mul(const std::array<float, 4>& p, const std::array<float, 4>& q) {
  return {p[0] * q[0] + p[1] * q[2], p[0] * q[1] + p[1] * q[3], p[2] * q[0] + p[3] * q[2],
          p[2] * q[1] + p[3] * q[3]};
}
// Rows are (cos, sin) and (-sin, cos), so the matrix for the negated angle is the inverse. The
// tilt below relies on this to turn the axes and turn them back.
std::array<float, 4> Rot(float a) { return {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)}; }

TEST(RotationFX, CoordinateTransform) {
  struct Case {
    unsigned ratio, tilt;
    int reverse;
    float T;
  };
  for (const Case c : {Case{1000, 0, 0, 0.5f}, Case{1000, 0, 1, 0.5f}, Case{2000, 0, 0, 1},
                       Case{500, 30, 0, 2}, Case{1500, 90, 1, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.tilt << " " << c.reverse);
    FxScene scene(800, 400);
    DS_RotationFX d;
    d.Ratio.SetValue(c.ratio);
    d.Tilt.value = c.tilt;
    d.Reverse.value = c.reverse;
    d.Center.value = {200, 100, 0};
    auto m = Make(scene, d);
    AtEffectTime(m.fx, c.T);
    const float angle = c.reverse ? -c.T : c.T;
    EXPECT_FLOAT_EQ(m.fx.Angle, angle);
    const float k = c.ratio * 0.001f, tau = c.tilt * kPi / 180;
    auto r = Rot(angle);
    // Stretching one off-diagonal term and shrinking the other by the same factor leaves their
    // product, and so the determinant of 1, unchanged. For ratio 2000 at T = 1 the terms become
    // about 1.683 and -0.421.
    r[1] *= k;
    r[2] /= k;
    // The tilt wraps the stretched rotation from both sides, so it turns the axes of the ellipse
    // without adding to the angle. The order of the factors matters once the ratio is not 1.
    const auto want = Mul(Mul(Rot(-tau), r), Rot(tau));
    const auto params = LastPassParameters(scene.DrawOnce(*m.object));
    ExpectFloats(params, "coord_transf", {want[0], want[1], want[2], want[3]});
    ExpectFloats(params, "offset", {-0.25f, -0.25f});
    // With ratio 1 and no tilt the result is a plain rotation, spelled out here so that this case
    // does not depend on the matrix helpers above.
    if (c.ratio == 1000 && c.tilt == 0) {
      ExpectFloats(params, "coord_transf",
                   {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)});
    }
  }
}

TEST(RotationFX, RatioOfZeroStaysFinite) {
  FxScene scene;
  DS_RotationFX d;
  // The ratio is also a divisor, so 0 would make the third matrix term infinite. At the smallest
  // step that term is about -841, hence the wide tolerance.
  d.Ratio.SetValue(0);
  auto m = Make(scene, d);
  AtEffectTime(m.fx, 1);
  const auto params = LastPassParameters(scene.DrawOnce(*m.object));
  EXPECT_TRUE(AllFinite(params));
  // As if the ratio stood at its smallest step, 0.001.
  ExpectFloats(params, "coord_transf",
               {std::cos(1.0f), std::sin(1.0f) * 0.001f, -std::sin(1.0f) / 0.001f, std::cos(1.0f)},
               1e-2f);
}

// --- Bend.

TEST(BendFX, AngleAndGrid) {
  struct Case {
    int mode, asEffect;
    float T;
  };
  for (const Case c : {Case{0, 0, 0}, Case{0, 0, kPi / 2}, Case{1, 0, 1.3f}, Case{0, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.asEffect << " at " << c.T);
    FxScene scene(800, 600);
    DS_BendFX d;
    d.Amplitude.SetValue(100);     // 0.2
    d.BackAmplitude.SetValue(50);  // 0.1
    d.Bend.SetValue(25);           // 0.5
    d.Mode.value = c.mode;
    d.AsEffect.value = c.asEffect;
    d.Center.value = {400, 600, 0};
    // The corners run bottom left, top left, bottom right, top right, with y growing downward. The
    // centre at (400, 600) lies in the middle of the bottom edge and becomes (0.5, 1) as a share
    // of the canvas.
    d.Quad.corners[0].value = {200, 600, 0};
    d.Quad.corners[1].value = {200, 100, 0};
    d.Quad.corners[2].value = {600, 600, 0};
    d.Quad.corners[3].value = {600, 100, 0};
    auto m = Make(scene, d);
    EXPECT_EQ(m.fx.Grid.vertexCount, 9u);
    AtEffectTime(m.fx, c.T);
    const float e = std::sin(c.T) * 0.15f + 0.05f;
    // Here the noise does not replace the sine as it does in the drift: the sine swing e is
    // multiplied by 1 + sin(noise). In mode 0 the angle is e alone, 0.05 at T = 0 and 0.2 at a
    // quarter turn.
    const float angle = c.mode == 1 ? e + e * std::sin(FractalNoise(c.T * 50, 75, 0.5f, 3)) : e;
    EXPECT_NEAR(m.fx.Angle, angle, 1e-6f);
    const auto calls = scene.DrawOnce(*m.object);
    const auto params = LastPassParameters(calls);
    ExpectFloats(params, "Center", {0.5f, 1});
    ExpectFloats(params, "Angle", {angle}, 1e-6f);
    ExpectFloats(params, "Bend", {0.5f});
    // The last two components are the inverse of the first two, 600 / 800 = 0.75 beside 800 / 600.
    ExpectFloats(params, "Scale", {4.0f / 3, 1, 0.75f, 1});
    EXPECT_EQ(Techniques(calls).back(), c.asEffect ? "MainFX" : "Main");
    // Drawing as an effect takes a path without an indexed draw; otherwise the grid takes exactly
    // one.
    EXPECT_EQ(scene.services.device.CountOf(CallKind::DrawIndexedPrimitive), c.asEffect ? 0u : 1u);
  }
}

// --- Shared.

TEST(DistortionFX, RegisteredLeafClassesOnly) {
  for (const char16_t* name : {u"DS_MoveFX", u"DS_WaterfallFX", u"DS_ExpandFX", u"DS_RadialWaveFX",
                               u"DS_RotationFX", u"DS_BendFX"}) {
    EXPECT_NE(ObjectReaders().Find(name), nullptr) << ToUtf8(name);
  }
  // The shared bases occur as sections inside a leaf's section, not as items of their own, so
  // looking them up by name must find no reader.
  EXPECT_EQ(ObjectReaders().Find(u"DS_DirectionBased"), nullptr);
  EXPECT_EQ(ObjectReaders().Find(u"DS_CentralBased"), nullptr);
}

// Leaf sections written by hand as a document holds them.
Bytes StoredLeaf(const char16_t* cls, int32_t version, const std::vector<uint32_t>& words,
                 const char16_t* base) {
  DS_IOF_W w;
  WriteSectionHeader(w, cls, version);
  for (uint32_t v : words) w.WriteUInt(v);
  WriteSectionHeader(w, base, 1);
  // Compares the text, since comparing the pointers would test addresses. The central base holds
  // the three floats of its centre, the direction base an amplitude and an angle.
  if (ds_string_view(base) == u"DS_CentralBased") {
    w.WriteFloat(120);
    w.WriteFloat(80);
    w.WriteFloat(0);
  } else {
    w.WriteUInt(40);
    w.WriteUInt(33);
  }
  WriteFxSection(w, StoredFx{});
  return w.TakeBytes();
}

TEST(DistortionFX, StoredFormsReadAndSaveBack) {
  TestServices services;
  struct Case {
    const char16_t* cls;
    int32_t version;
    std::vector<uint32_t> words;
    const char16_t* base;
  };
  const Case cases[] = {
      {u"DS_ExpandFX", 1, {60, 10, 1}, u"DS_CentralBased"},
      {u"DS_RadialWaveFX", 2, {70, 20, 30, 1}, u"DS_CentralBased"},
      {u"DS_RotationFX", 1, {1200, 45, 1}, u"DS_CentralBased"},
      {u"DS_BendFX", 1, {10, 20, 30, 1}, u"DS_CentralBased"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.cls));
    const Bytes stored = StoredLeaf(c.cls, c.version, c.words, c.base);
    size_t left = 1;
    auto item = ReadStored(stored, &left);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(left, 0u);
    // Saving must reproduce the input byte for byte, which also covers fields that have no check
    // of their own here.
    EXPECT_EQ(Saved(*item), stored);
    const auto& central = dynamic_cast<const DS_CentralBased&>(*item);
    EXPECT_EQ(central.Center.value, (Vector3{120, 80, 0}));
    // Speed and name come from the common effect section at the very end, so they are right only
    // if the reader took the exact number of bytes for the leaf and its base.
    EXPECT_EQ(central.Speed.value, 50u);
    EXPECT_EQ(central.name, u"Effect");
  }
  // The fields land where they belong.
  auto expand = ReadStored(StoredLeaf(u"DS_ExpandFX", 1, {60, 10, 1}, u"DS_CentralBased"));
  const auto& e = dynamic_cast<const DS_ExpandFX&>(*expand);
  EXPECT_FLOAT_EQ(e.Expand.result, 0.3f);
  EXPECT_FLOAT_EQ(e.Contract.result, 0.05f);
  EXPECT_EQ(e.Mode.value, 1);
  auto wave = ReadStored(StoredLeaf(u"DS_RadialWaveFX", 2, {70, 20, 30, 1}, u"DS_CentralBased"));
  const auto& r = dynamic_cast<const DS_RadialWaveFX&>(*wave);
  EXPECT_FLOAT_EQ(r.Amplitude.result, 0.0175f);
  EXPECT_FLOAT_EQ(r.WaveLength.result, 0.003f);
  // The ring scale is the stored value plus 25, so 30 gives 55; the amplitude is a plain multiple,
  // 70 * 0.00025 = 0.0175.
  EXPECT_FLOAT_EQ(r.RingScale.result, 55.0f);
  EXPECT_EQ(r.Outward.value, 1);
  auto rot = ReadStored(StoredLeaf(u"DS_RotationFX", 1, {1200, 45, 1}, u"DS_CentralBased"));
  const auto& o = dynamic_cast<const DS_RotationFX&>(*rot);
  EXPECT_FLOAT_EQ(o.Ratio.result, 1.2f);
  EXPECT_EQ(o.Tilt.value, 45u);
  EXPECT_EQ(o.Reverse.value, 1);
  auto bend = ReadStored(StoredLeaf(u"DS_BendFX", 1, {10, 20, 30, 1}, u"DS_CentralBased"));
  const auto& b = dynamic_cast<const DS_BendFX&>(*bend);
  // The two amplitudes share a step of 0.002, giving 0.02 from 10 and 0.04 from 20, while the bend
  // has a step of 0.02, giving 0.6 from 30.
  EXPECT_FLOAT_EQ(b.Amplitude.result, 0.02f);
  EXPECT_FLOAT_EQ(b.BackAmplitude.result, 0.04f);
  EXPECT_FLOAT_EQ(b.Bend.result, 0.6f);
  EXPECT_EQ(b.Mode.value, 1);
}

TEST(DistortionFX, RadialWaveVersionOneKeepsItsDefaults) {
  TestServices services;
  // Version 1 has no fields of its own, so the base section follows the header directly and the
  // effect keeps what its constructor set.
  const Bytes stored = StoredLeaf(u"DS_RadialWaveFX", 1, {}, u"DS_CentralBased");
  size_t left = 1;
  auto item = ReadStored(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  const auto& r = dynamic_cast<const DS_RadialWaveFX&>(*item);
  EXPECT_FLOAT_EQ(r.Amplitude.result, 0.0125f);
  EXPECT_FLOAT_EQ(r.RingScale.result, 75.0f);
}

TEST(DistortionFX, WaterfallStoredForm) {
  TestServices services;
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_WaterfallFX", 1);
  w.WriteUInt(30);   // Transparency
  w.WriteUInt(4);    // LayerCount
  w.WriteUInt(15);   // NoiseAmplitude
  w.WriteUInt(9);    // Spare
  w.WriteUInt(250);  // Threshold
  w.WriteString(u"noise.png");
  // Second half of the image link, after its path. No check below names it; the comparison of the
  // saved bytes covers it.
  w.WriteInt64(12);
  w.WriteInt(0x00804020);
  w.WriteDWord(1);
  WriteSectionHeader(w, u"DS_DirectionBased", 1);
  w.WriteUInt(25);
  w.WriteUInt(270);
  WriteFxSection(w, StoredFx{});
  const Bytes stored = w.TakeBytes();
  size_t left = 1;
  auto item = ReadStored(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(Saved(*item), stored);
  const auto& f = dynamic_cast<const DS_WaterfallFX&>(*item);
  // Stored as transparency but kept as opacity: 1 - 30 / 100 = 0.7. The threshold is inverted too,
  // 1 - 250 / 1000 = 0.75, while the spare value passes through unscaled.
  EXPECT_FLOAT_EQ(f.Transparency.result, 0.7f);
  EXPECT_EQ(f.LayerCount.value, 4u);
  EXPECT_FLOAT_EQ(f.NoiseAmplitude.result, 0.0015f);
  EXPECT_FLOAT_EQ(f.Spare.result, 9.0f);
  EXPECT_FLOAT_EQ(f.Threshold.result, 0.75f);
  EXPECT_EQ(f.NoiseImage.path, u"noise.png");
  EXPECT_EQ(f.BaseColour.value, 0x00804020u);
  EXPECT_EQ(f.Hidden.value, 1);
  EXPECT_FLOAT_EQ(f.Amplitude.result, 0.1f);
  EXPECT_EQ(f.Direction.value, 270u);
}

TEST(DistortionFX, CentreThatIsNotFiniteCountsAsTheMiddle) {
  FxScene scene(800, 600);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DS_ExpandFX d;
  // One coordinate is not a number and the other is infinite, so both kinds are covered, and each
  // must fall back to half the canvas on its own axis.
  d.Center.value = {nan, std::numeric_limits<float>::infinity(), 0};
  auto m = Make(scene, d);
  AtEffectTime(m.fx, 1);
  const auto params = LastPassParameters(scene.DrawOnce(*m.object));
  ExpectFloats(params, "center", {0.5f, 0.5f});
}

TEST(DistortionFX, NoCanvasDrawsNothing) {
  // Canvas width and height are divisors for the scales and centres, so with both at 0 these
  // effects have to skip drawing.
  FxScene scene(0, 0);
  DS_MoveFX move;
  DS_RadialWaveFX wave;
  DS_BendFX bend;
  DS_WaterfallFX fall;
  // Gives the waterfall layers to draw, so that a count of 0 is due to the missing canvas and not
  // to an empty effect.
  fall.LayerCount.value = 2;
  std::vector<std::unique_ptr<DS_ABObj>> objects;
  objects.push_back(Make(scene, move).object);
  objects.push_back(Make(scene, wave).object);
  objects.push_back(Make(scene, bend).object);
  objects.push_back(Make(scene, fall).object);
  for (auto& o : objects) {
    o->Update(1);
    scene.DrawOnce(*o);
    EXPECT_EQ(scene.Draws(), 0u);
  }
}

}  // namespace
