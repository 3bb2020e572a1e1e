// The water and wave effects: their per-frame numbers as plain functions,
// table-driven against values worked out from the formulas; the parameters
// each effect sets at given effect times with the recording device, the
// technique its AsEffect chooses and the scene copies a slide makes for it;
// their stored forms; and the divisors a document can make zero.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/noise.h"
#include "effects/underwater_fx.h"
#include "effects/water_fx.h"
#include "effects/water_math.h"
#include "scene/slide_show.h"
#include "tests/fx_test_support.h"

namespace {

// Absolute tolerance for components of about 1 in size. At 90 degrees a float cosine misses 0 by
// some 4e-8, which a comparison in float steps against 0 would reject.
constexpr float kEps = 1e-5f;

// For a heading h the expected dir is (cos h, -sin h). The normal is (sin h, cos h), or -dir when
// sideways is set: heading 90 gives dir (0, -1) with the normal (1, 0), or (0, 1) sideways.
TEST(WaterMath, WaveVectorsTurnAgainstTheHeading) {
  struct Case {
    unsigned int heading;
    bool sideways;
    float dx, dy, nx, ny;
  };
  const float r = std::sqrt(0.5f);
  const Case cases[] = {
      {0, false, 1, 0, 0, 1},   {0, true, 1, 0, -1, 0},     {90, false, 0, -1, 1, 0},
      {90, true, 0, -1, 0, 1},  {180, false, -1, 0, 0, -1}, {45, false, r, -r, r, r},
      {360, false, 1, 0, 0, 1}, {270, true, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    const water::WaveVectors v = water::WavesDirections(c.heading, c.sideways);
    EXPECT_NEAR(v.dir.x, c.dx, kEps) << c.heading;
    EXPECT_NEAR(v.dir.y, c.dy, kEps) << c.heading;
    EXPECT_NEAR(v.norm.x, c.nx, kEps) << c.heading << " " << c.sideways;
    EXPECT_NEAR(v.norm.y, c.ny, kEps) << c.heading << " " << c.sideways;
    EXPECT_EQ(v.dir.w, 0.0f);
  }
}

// The flow is (cos h, sin h), so its y has the opposite sign to the waves' dir at the same
// heading: 90 gives (0, 1) here and (0, -1) there.
TEST(WaterMath, WaterFlowsWithTheHeading) {
  struct Case {
    unsigned int heading;
    float x, y;
  };
  const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {40, 0.76604444f, 0.64278761f}};
  for (const Case& c : cases) {
    const Vector4 d = water::WaterDirection(c.heading);
    EXPECT_NEAR(d.x, c.x, kEps) << c.heading;
    EXPECT_NEAR(d.y, c.y, kEps) << c.heading;
  }
}

// The numbers follow q = 2 / S - 1 and h = (sqrt(q) + q) / (q - 1), once S is held between
// kMinGloss and kMaxGloss. Without the limits S = 0 divides by zero in q, S = 1 makes q - 1 zero,
// and S above 2 takes the root of a negative number.
TEST(WaterMath, GlossTermsStayFiniteForEveryStoredGloss) {
  // The default: S = 0.002, q = 999, h = (sqrt(999) + 999) / 998.
  const water::GlossTerms d = water::Gloss(0.002f);
  EXPECT_FLOAT_EQ(d.S, 0.002f);
  EXPECT_NEAR(d.q, 999.0f, 1e-2f);
  EXPECT_NEAR(d.h, 1.0327f, 1e-4f);
  struct Case {
    float gloss, S;
  };
  // NaN compares false with both limits, so it needs an answer of its own, here kMinGloss;
  // infinity goes to kMaxGloss. The last row, 0.25, lies inside the range and must pass unchanged.
  const Case cases[] = {
      {0.0f, water::kMinGloss},  // value 0: would divide by zero
      {-1.0f, water::kMinGloss},
      {1.0f, water::kMaxGloss},       // value 10000: q = 1
      {2.5f, water::kMaxGloss},       // above 2: q < 0
      {429496.7f, water::kMaxGloss},  // the largest stored value
      {std::numeric_limits<float>::quiet_NaN(), water::kMinGloss},
      {std::numeric_limits<float>::infinity(), water::kMaxGloss},
      {0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    const water::GlossTerms g = water::Gloss(c.gloss);
    EXPECT_FLOAT_EQ(g.S, c.S) << c.gloss;
    EXPECT_TRUE(std::isfinite(g.q) && std::isfinite(g.h)) << c.gloss;
    // A q of at least 3 means an S of at most 0.5, since 2 / 0.5 - 1 = 3. That keeps the divisor q
    // - 1 at 2 or more, and h exceeds 1 because sqrt(q) + q is larger than q - 1.
    EXPECT_GE(g.q, 3.0f) << c.gloss;
    EXPECT_GT(g.h, 1.0f) << c.gloss;
  }
}

// The four numbers are a rotation by b = 4.5 T, scaled by a and laid out as (cos, -sin, sin, cos).
// For T = 1 and a = 0.02 the angle is 4.5, so x is about -0.0042 and y about 0.0196.
TEST(WaterMath, BumpTransformRotatesWithTheClock) {
  struct Case {
    float T, a;
  };
  for (const Case& c : {Case{0, 0.02f}, Case{1, 0.02f}, Case{2.5f, 0.5f}, Case{100, 0.02f}}) {
    const float b = (c.T * 0.5f) * 9.0f;
    const Vector4 m = water::BumpTransform(c.T, c.a);
    EXPECT_FLOAT_EQ(m.x, c.a * std::cos(b));
    EXPECT_FLOAT_EQ(m.y, -c.a * std::sin(b));
    EXPECT_FLOAT_EQ(m.z, c.a * std::sin(b));
    EXPECT_FLOAT_EQ(m.w, c.a * std::cos(b));
  }
  const Vector4 at0 = water::BumpTransform(0, 0.02f);
  EXPECT_EQ(at0.x, 0.02f);
  EXPECT_EQ(at0.y, -0.0f);
}

TEST(WaterMath, HalfVectorColourAndFrequency) {
  const Vector3 v = water::HalfVector(0);
  EXPECT_NEAR(v.x, 1 / std::sqrt(5.0f), kEps);
  EXPECT_NEAR(v.y, 2 / std::sqrt(5.0f), kEps);
  EXPECT_EQ(v.z, 0.0f);
  const Vector3 up = water::HalfVector(2);
  EXPECT_NEAR(up.z, 2 / 3.0f, kEps);

  // Red is the low byte and blue the third, so 0x00408000 gives x = 0, y = 0x80 / 255 and z = 0x40
  // / 255. The top byte takes no part in the triple.
  const Vector3 c = water::ColourTriple(0x00408000);
  EXPECT_FLOAT_EQ(c.x, 0.0f);
  EXPECT_FLOAT_EQ(c.y, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.z, 64 / 255.0f);
  const Vector3 white = water::ColourTriple(0xFFFFFFFF);
  EXPECT_FLOAT_EQ(white.x + white.y + white.z, 3.0f);

  // The defaults on a 1920 x 1200 canvas: k = 1 / 0.101.
  const Vector2 f = water::UnderwaterFrequency(0.101f, 1920, 1200);
  EXPECT_NEAR(f.x, 15.8416f, 1e-3f);
  EXPECT_NEAR(f.y, 9.90099f, 1e-4f);
  // A canvas with no size yet gives finite numbers.
  const Vector2 none = water::UnderwaterFrequency(0.101f, 0, 0);
  EXPECT_TRUE(std::isfinite(none.x) && std::isfinite(none.y));
  EXPECT_FLOAT_EQ(water::WaveTime(25.0f), 2.0f);
}

// ------------------------------------------------------------ the effects

using namespace fxtest;
using gfx::CallKind;

// CreateObject hands over a base pointer; release and the new unique_ptr pass the ownership on.
// The cast is unchecked, so `fx` must be an effect whose object really is a DS_BrushObj.
std::unique_ptr<DS_BrushObj> Brush(DS_FX_Constructor& fx) {
  std::unique_ptr<DS_ABObj> o = fx.CreateObject();
  return std::unique_ptr<DS_BrushObj>(static_cast<DS_BrushObj*>(o.release()));
}

// Draws `fx` once at effect time T on a canvas of w x h; the parameters of the pass.
std::map<std::string, gfx::EffectValue> DrawnAt(DS_FX_Constructor& fx, float T, uint32_t w = 800,
                                                uint32_t h = 600,
                                                std::vector<std::string>* techniques = nullptr) {
  FxScene scene(w, h);
  // Without the effect under its link nothing is drawn and there are no parameters to return, so
  // the scene has to carry it first.
  scene.Carry(fx.EffectLink);
  const auto brush = Brush(fx);
  AtEffectTime(brush->Fx(), T);
  const auto calls = scene.DrawOnce(*brush);
  if (techniques) *techniques = Techniques(calls);
  return LastPassParameters(calls);
}

TEST(WaterEffects, DefaultsAndLibraryLinks) {
  // A slider keeps the stored number in `value` and the scaled one in `result`. These defaults
  // match a value of 50: 50 * 0.00025 = 0.0125 for Amplitude and 0.001 + 50 * 0.0005 = 0.026 for
  // WaveLength.
  DS_WavesFX waves;
  EXPECT_FLOAT_EQ(waves.Speed.result, 25.0f);
  EXPECT_FLOAT_EQ(waves.Amplitude.result, 0.0125f);
  EXPECT_FLOAT_EQ(waves.WaveLength.result, 0.026f);
  EXPECT_EQ(waves.EffectLink.path, u"common_res.dll");
  EXPECT_EQ(waves.EffectLink.stamp, 77);
  DS_UnderwaterFX under;
  EXPECT_FLOAT_EQ(under.Speed.result, 25.0f);
  EXPECT_FLOAT_EQ(under.Amplitude.result, 0.00625f);
  EXPECT_FLOAT_EQ(under.WaveLength.result, 0.101f);
  EXPECT_EQ(under.EffectLink.stamp, 88);
  DS_WaterFX water;
  EXPECT_FLOAT_EQ(water.Speed.result, 1.0f);
  EXPECT_FLOAT_EQ(water.TexScale.result, 0.6f);
  EXPECT_FLOAT_EQ(water.Gloss.result, 0.002f);
  EXPECT_FLOAT_EQ(water.BumpStrength.result, 0.02f);
  EXPECT_FLOAT_EQ(water.Spread2.result, 0.005f);
  EXPECT_FLOAT_EQ(water.Spread1.result, 0.011f);
  EXPECT_EQ(water.Heading.value, 40u);
  EXPECT_EQ(water.Colour.value, 0x00FFFFFFu);
  EXPECT_EQ(water.EffectLink.stamp, 90);
  EXPECT_EQ(water.BumpImage.path, u"common_res.dll");
  EXPECT_EQ(water.BumpImage.stamp, 89);
  EXPECT_EQ(water.BumpTrans.x, 0.0f);  // until the first Update
  DS_LightFX light;
  EXPECT_FLOAT_EQ(light.Speed.result, 40.0f);
  EXPECT_FLOAT_EQ(light.Intensity.result, 0.4f);
  EXPECT_EQ(light.EffectLink.stamp, 76);
}

// The parameter `direction` is the negated dir of WavesDirections, while `direction_n` is the
// normal as it stands: heading 90 has dir (0, -1) and sends (0, 1). Frequency is 1 / WaveLength,
// and the 0.001 added in WaveLength limits it to 1000 for a stored 0.
TEST(WaterEffects, WavesParametersAtEffectTimes) {
  struct Case {
    unsigned int heading;
    int sideways;
    unsigned int amplitude, waveLength;
    float T;
    std::vector<float> direction, directionN;
    float frequency, amplitudeResult, time;
  };
  const Case cases[] = {
      {0, 0, 50, 50, 0, {-1, 0}, {0, 1}, 1 / 0.026f, 0.0125f, 0},
      {0, 1, 50, 50, 10, {-1, 0}, {-1, 0}, 1 / 0.026f, 0.0125f, 0.8f},
      {90, 0, 100, 0, 25, {0, 1}, {1, 0}, 1 / 0.001f, 0.025f, 2},
      {180, 1, 0, 200, 1.5f, {1, 0}, {1, 0}, 1 / 0.101f, 0, 0.12f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    DS_WavesFX fx;
    fx.Heading.SetValue(c.heading);
    fx.Sideways.SetValue(c.sideways);
    fx.Amplitude.SetValue(c.amplitude);
    fx.WaveLength.SetValue(c.waveLength);
    std::vector<std::string> techniques;
    const auto p = DrawnAt(fx, c.T, 800, 600, &techniques);
    EXPECT_EQ(techniques, std::vector<std::string>{"Main"});
    ExpectFloats(p, "direction", c.direction);
    ExpectFloats(p, "direction_n", c.directionN);
    ExpectFloats(p, "frequency", {c.frequency}, 1e-2f);
    ExpectFloats(p, "amplitude", {c.amplitudeResult});
    ExpectFloats(p, "time", {c.time});
    ExpectFloats(p, "Scale", {4.0f / 3, 1});
  }
}

// A stored wavelength of 100 gives 0.001 + 100 * 0.002 = 0.201, so frequency y is 1 / 0.201 =
// 4.975 and x is that times 16 / 9, about 8.84. Amplitude 80 gives 80 * 0.000125 = 0.01.
TEST(WaterEffects, UnderwaterParametersAtEffectTimes) {
  struct Case {
    uint32_t w, h;
    unsigned int amplitude, waveLength;
    float T;
    std::vector<float> frequency;
    float amplitudeResult;
  };
  const Case cases[] = {
      {1920, 1200, 50, 50, 0, {15.8416f, 9.90099f}, 0.00625f},
      {800, 600, 80, 0, 12.5f, {1000 * 4.0f / 3, 1000}, 0.01f},
      {1280, 720, 0, 100, 100, {1 / 0.201f * 16 / 9, 1 / 0.201f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    DS_UnderwaterFX fx;
    fx.Amplitude.SetValue(c.amplitude);
    fx.WaveLength.SetValue(c.waveLength);
    const auto p = DrawnAt(fx, c.T, c.w, c.h);
    ExpectFloats(p, "frequency", c.frequency, 2e-3f);
    ExpectFloats(p, "amplitude", {c.amplitudeResult});
    ExpectFloats(p, "time", {c.T * 0.08f});
  }
}

// Apart from the colour, the expected values are written out here instead of being taken from the
// water functions, so a function and the effect that passes its result on are checked together.
TEST(WaterEffects, WaterParametersAtEffectTimes) {
  struct Case {
    unsigned int heading, lightZ, shadows;
    uint32_t colour;
    float T;
  };
  const Case cases[] = {
      {40, 0, 0, 0x00FFFFFF, 0}, {40, 0, 0, 0x00FFFFFF, 1}, {90, 20, 50, 0x00408000, 3.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.T);
    DS_WaterFX fx;
    fx.Heading.SetValue(c.heading);
    fx.LightZ.SetValue(c.lightZ);
    fx.Shadows.SetValue(c.shadows);
    fx.Colour.value = c.colour;
    const auto p = DrawnAt(fx, c.T);
    const float b = (c.T * 0.5f) * 9.0f, a = 0.02f;
    ExpectFloats(p, "BampTrans",
                 {a * std::cos(b), -a * std::sin(b), a * std::sin(b), a * std::cos(b)});
    ExpectFloats(p, "P1", {0.002f - 1, -1, 0.002f - 1});
    ExpectFloats(p, "P2", {1, (std::sqrt(999.0f) + 999.0f) / 998.0f, 1}, 1e-4f);
    ExpectFloats(p, "Time", {c.T * 2});
    const float rad = static_cast<float>(c.heading) * 3.14159265f / 180;
    const float dx = std::cos(rad), dy = std::sin(rad);
    // Both directions run against the heading, but Spread1 divides and Spread2 multiplies. At
    // heading 40 Direction1 is about (-34.8, -29.2) and Direction2 about (-0.0019, -0.0016), hence
    // the wider tolerance for the first.
    ExpectFloats(p, "Direction1", {-dx * 0.5f / 0.011f, -dy * 0.5f / 0.011f}, 1e-3f);
    ExpectFloats(p, "Direction2", {-dx * 0.5f * 0.005f, -dy * 0.5f * 0.005f});
    ExpectFloats(p, "Shadows", {c.shadows * 0.01f});
    // LightZ is stored in tenths: 20 gives lz = 2, n = 3 and the vector (1/3, 2/3, 2/3).
    const float lz = c.lightZ * 0.1f, n = std::sqrt(5 + lz * lz);
    ExpectFloats(p, "Vhalf", {1 / n, 2 / n, lz / n});
    const Vector3 col = water::ColourTriple(c.colour);
    ExpectFloats(p, "Color", {col.x, col.y, col.z});
    ExpectFloats(p, "Scale", {4.0f / 3 / 0.6f, 1 / 0.6f});
    EXPECT_NE(p.find("BumpMap"), p.end());
  }
}

TEST(WaterEffects, WaterTakesTheFirstFrameOfItsBumpImage) {
  FxScene scene;
  DS_WaterFX fx;
  DS_DocResManager stored;
  stored.effectFiles.push_back({fx.EffectLink.Key(), {EffectRecord(u"water.fxo")}});
  FileRecord bump;
  bump.name = u"bump89.png";
  bump.data = Bmp(16, 16);
  stored.images.push_back({fx.BumpImage.Key(), {bump}});
  scene.Cache().BuildTables(stored);
  const auto brush = Brush(fx);
  auto& water = static_cast<DS_WaterFX&>(brush->Fx());
  // The texture has to exist before the first draw, so it is loaded while the brush is made. The
  // parameter checked below is the recording device's id for this same texture.
  ASSERT_NE(water.BumpTexture, nullptr);
  const auto p = LastPassParameters(scene.DrawOnce(*brush));
  EXPECT_EQ(std::get<uint32_t>(p.at("BumpMap")),
            gfx::RecordingDevice::IdOf(water.BumpTexture.get()));
}

TEST(WaterEffects, LightMultiplierByMode) {
  struct Case {
    int mode;
    float T;
    float multiplier;
  };
  // The noise rows use (noise + 1) / 2, sampled at ten times the effect time: T = 0 samples at 0
  // and T = 3 at 30. Mode 7 is expected to behave like mode 2.
  const float noise0 = (FractalNoise(0, 75, 0.5f, 2) + 1) * 0.5f;
  // With b = (sin(0.2 T) + 1) / 2, mode 0 scales Intensity by b and mode 1 gives the full
  // Intensity while b is above 0.5. T = 5 gives sin(1) and b = 0.92, so 0.368 in mode 0 and 0.4 in
  // mode 1.
  const Case cases[] = {
      {0, 0, 0.4f * 0.5f},
      {0, 5, 0.4f * (std::sin(1.0f) + 1) * 0.5f},
      {1, 0, 0},  // b = 0.5 is not above 0.5
      {1, 5, 0.4f},
      {1, 20, 0},  // sin(4) < 0
      {2, 0, 0.4f * noise0},
      {7, 3, 0.4f * (FractalNoise(30, 75, 0.5f, 2) + 1) * 0.5f},
  };
  // Ties the noise to a fixed number. The noise rows call FractalNoise for their expected values,
  // so a changed noise would pass them unnoticed.
  EXPECT_NEAR(noise0, (1.5f * -0.28179f + 1) * 0.5f, 1e-4f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DS_LightFX fx;
    fx.Mode.value = c.mode;
    const auto p = DrawnAt(fx, c.T);
    ExpectFloats(p, "multiplier", {c.multiplier});
  }
}

// With AsEffect at 1 an effect uses the technique MainFX and reads the scene drawn so far; at 0 it
// uses Main and needs no copy of the scene.
TEST(WaterEffects, AsEffectChoosesTheTechniqueAndTheSceneCopies) {
  FxScene scene;
  DS_WavesFX waves;
  DS_WaterFX water;
  DS_LightFX light;
  DS_DocResManager stored;
  for (DS_FX_Constructor* fx : std::initializer_list<DS_FX_Constructor*>{&waves, &water, &light})
    stored.effectFiles.push_back({fx->EffectLink.Key(), {EffectRecord(u"fx.fxo")}});
  scene.Cache().BuildTables(stored);
  // The flags must be set before CreateObject below, because the slide draws the created objects
  // and not these three locals.
  waves.AsEffect.value = 1;
  water.AsEffect.value = 1;
  light.AsEffect.value = 0;
  DS_SlideShow_Light root;
  auto slide = std::make_shared<DS_SlideContainer>();
  auto lightRenderer = std::make_shared<FxLight>();
  slide->light = lightRenderer;
  for (DS_FX_Constructor* fx : std::initializer_list<DS_FX_Constructor*>{&waves, &light, &water})
    slide->objects.push_back(SceneRef<DS_ABObj>(fx->CreateObject()));
  lightRenderer->CreateDeviceObjects();
  lightRenderer->ResetDeviceObjects();
  lightRenderer->SetPicture(800, 600);
  root.slides = {slide};
  root.Advance(0);
  scene.services.device.ClearCalls();
  root.Render(0);
  // Drawn from the last: water (reads the scene), light, waves (reads it).
  EXPECT_EQ(Techniques(scene.services.device.Calls()),
            (std::vector<std::string>{"MainFX", "Main", "MainFX"}));
  // Begin the capture, one swap, end it.
  EXPECT_EQ(scene.services.device.CountOf(CallKind::SetRenderTarget), 3u);
}

TEST(WaterEffects, StoredFormsRoundTrip) {
  DS_WavesFX waves;
  waves.Amplitude.SetValue(70);
  waves.WaveLength.SetValue(10);
  waves.Heading.SetValue(135);
  waves.Sideways.SetValue(1);
  waves.name = u"Waves";
  DS_WaterFX water;
  water.Gloss.SetValue(5);
  water.BumpStrength.SetValue(33);
  water.Spread2.SetValue(7);
  water.Spread1.SetValue(9);
  water.Heading.SetValue(200);
  water.Shadows.SetValue(40);
  water.LightZ.SetValue(12);
  water.Colour.value = 0x00123456;
  water.BumpImage = DS_ImageFileLink(u"bump.png", 3);
  DS_LightFX light;
  light.Intensity.SetValue(90);
  light.Mode.value = 2;
  light.AsEffect.value = 1;
  for (DS_FX_Constructor* fx : std::initializer_list<DS_FX_Constructor*>{&waves, &water, &light}) {
    const Bytes b = Saved(*fx);
    // Starts at 1, so the check for 0 also proves that ReadStored wrote it.
    size_t left = 1;
    auto read = ReadStored(b, &left);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(left, 0u);
    // Equal bytes alone would miss a field that saving leaves out, since both saves would lack it.
    // The checks by name further down cover that.
    EXPECT_EQ(Saved(*read), b);
  }
  auto w = ReadStored(Saved(waves));
  auto* backWaves = dynamic_cast<DS_WavesFX*>(w.get());
  ASSERT_NE(backWaves, nullptr);
  EXPECT_FLOAT_EQ(backWaves->Amplitude.result, 70 * 0.00025f);
  EXPECT_FLOAT_EQ(backWaves->WaveLength.result, 0.001f + 10 * 0.0005f);
  EXPECT_EQ(backWaves->Heading.value, 135u);
  EXPECT_EQ(backWaves->name, u"Waves");
  // The loaded angle reaches the vectors when the clone is made.
  auto clone = backWaves->Clone();
  auto* cw = static_cast<DS_WavesFX*>(clone.get());
  // 135 sideways gives the normal (0.7071, 0.7071). Had the flag been lost, NormVector.y would be
  // cos 135 = -0.7071, so the comparison covers Sideways too.
  const water::WaveVectors v = water::WavesDirections(135, true);
  EXPECT_FLOAT_EQ(cw->DirVector.x, v.dir.x);
  EXPECT_FLOAT_EQ(cw->NormVector.y, v.norm.y);
  auto wr = ReadStored(Saved(water));
  auto* backWater = dynamic_cast<DS_WaterFX*>(wr.get());
  ASSERT_NE(backWater, nullptr);
  EXPECT_FLOAT_EQ(backWater->Gloss.result, 0.0005f);
  EXPECT_FLOAT_EQ(backWater->LightZ.result, 1.2f);
  EXPECT_EQ(backWater->Colour.value, 0x00123456u);
  EXPECT_EQ(backWater->BumpImage.path, u"bump.png");
  auto lr = ReadStored(Saved(light));
  auto* backLight = dynamic_cast<DS_LightFX*>(lr.get());
  ASSERT_NE(backLight, nullptr);
  EXPECT_FLOAT_EQ(backLight->Intensity.result, 0.9f);
  EXPECT_EQ(backLight->Mode.value, 2);
  EXPECT_EQ(backLight->AsEffect.value, 1);
}

// The bytes are written by hand: Amplitude, WaveLength, Heading, Sideways, then the base section.
// A change made alike to saving and reading would pass the round trip but fail here.
TEST(WaterEffects, ReadsTheStoredSectionsAsADocumentHasThem) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_WavesFX", 1);
  w.WriteUInt(60);
  w.WriteUInt(30);
  w.WriteUInt(270);
  w.WriteDWord(0);
  StoredFx base;
  base.effectStamp = 77;
  WriteFxSection(w, base);
  size_t left = 1;
  auto read = ReadStored(w.TakeBytes(), &left);
  auto* waves = dynamic_cast<DS_WavesFX*>(read.get());
  ASSERT_NE(waves, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_FLOAT_EQ(waves->Amplitude.result, 0.015f);
  EXPECT_FLOAT_EQ(waves->WaveLength.result, 0.016f);
  EXPECT_EQ(waves->Heading.value, 270u);
  EXPECT_FLOAT_EQ(waves->Speed.result, 50.0f);
  EXPECT_EQ(waves->EffectLink.stamp, 77);
  EXPECT_EQ(waves->name, u"Effect");
}

TEST(WaterEffects, GlossThatWouldDivideByZeroStaysFinite) {
  // Value 0 (S = 0), 10000 (S = 1, q = 1), 30000 (S = 3, q < 0) and the largest word.
  for (unsigned int gloss : {0u, 10000u, 30000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(gloss);
    DS_WaterFX fx;
    fx.Gloss.SetValue(gloss);
    fx.Spread1.SetValue(0xFFFFFFFFu);
    fx.BumpStrength.SetValue(0xFFFFFFFFu);
    const auto p = DrawnAt(fx, 1e6f);
    // An empty map holds no value that could be non-finite, so it has to be ruled out first.
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(AllFinite(p));
  }
  DS_WaterFX zero;
  zero.Gloss.SetValue(0);
  const auto p = DrawnAt(zero, 0);
  // P1 is built from the limited S, not from the stored 0, which would give -1 in its outer
  // places.
  ExpectFloats(p, "P1", {water::kMinGloss - 1, -1, water::kMinGloss - 1});
}

// No resource tables are filled for these links, so the effects are not found, and the draw must
// then record no call at all.
TEST(WaterEffects, MissingEffectDrawsNothing) {
  FxScene scene;
  DS_WaterFX water;
  DS_UnderwaterFX under;
  for (DS_FX_Constructor* fx : std::initializer_list<DS_FX_Constructor*>{&water, &under}) {
    const auto brush = Brush(*fx);
    EXPECT_TRUE(scene.DrawOnce(*brush).empty());
  }
}

}  // namespace
