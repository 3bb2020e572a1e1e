/*
 * Feeds three shader effects with per-frame numbers: running waves, a bump-mapped water surface
 * and a varying light. Heading changes run a bound handler that caches the direction vectors, so
 * Draw only reads them, while sliders and EffectTime() become uniforms inside Draw itself. The
 * water surface gets its bump texture in LoadEffect and its bump matrix in Update, both ahead of
 * Draw. Each Draw returns at once while Effect is null and otherwise ends in the base's
 * DrawEffect.
 */
#include "effects/water_fx.h"

#include <cmath>
#include <initializer_list>

#include "effects/noise.h"
#include "effects/water_math.h"
#include "gfx/doc_resources.h"
#include "gfx/scene_services.h"
#include "lights/light_2d.h"
#include "params/param_fields.h"

namespace {

// Constructing these constants enters the classes in ObjectReaders(), which is how a class name
// read from a document leads to a new object.
const RegisterItemClass<DS_WavesFX, DS_ABObj_Constructor> registerWaves(ObjectReaders());
const RegisterItemClass<DS_WaterFX, DS_ABObj_Constructor> registerWater(ObjectReaders());
const RegisterItemClass<DS_LightFX, DS_ABObj_Constructor> registerLight(ObjectReaders());

void SetSpeed(MediaSpeedParam& speed, unsigned int value, float scale) {
  speed.scale = scale;
  speed.value = value;
  speed.OnParamChanged(nullptr);
}

// The list's storage lasts only for the calling statement, so the pointer handed on here is good
// for the duration of the call.
void SetFloats(gfx::Effect& effect, const char* name, std::initializer_list<float> values) {
  effect.SetFloatArray(name, values.begin(), static_cast<uint32_t>(values.size()));
}

}  // namespace

// ------------------------------------------------------------------- waves

DS_WavesFX::DS_WavesFX() {
  SetSpeed(Speed, 25, 1.0f);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 77);
  Bind();
}

// Leaves bindings out on purpose of ownership: they were made with the source's this pointer, so
// the copy binds its own parameters to its own handler.
DS_WavesFX::DS_WavesFX(const DS_WavesFX& o)
    : DS_FX_Constructor(o),
      Amplitude(o.Amplitude),
      WaveLength(o.WaveLength),
      Heading(o.Heading),
      Sideways(o.Sideways) {
  Bind();
}

void DS_WavesFX::Bind() {
  bindings.Bind(Heading, this, &DS_WavesFX::OnHeadingChanged);
  bindings.Bind(Sideways, this, &DS_WavesFX::OnHeadingChanged);
}

void DS_WavesFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Amplitude", Amplitude);
  ScaledField(a, "WaveLength", WaveLength);
  Field(a, "Heading", Heading);
  Field(a, "Sideways", Sideways);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

std::unique_ptr<DS_FX_Constructor> DS_WavesFX::Clone() const {
  return std::make_unique<DS_WavesFX>(*this);
}

void DS_WavesFX::OnHeadingChanged() {
  const water::WaveVectors v = water::WavesDirections(Heading.value, Sideways.value != 0);
  DirVector = v.dir;
  NormVector = v.norm;
}

void DS_WavesFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  // Only the travel vector is negated. At heading 180 DirVector is (-1, 0), so direction becomes
  // (1, 0), while direction_n passes unchanged.
  SetFloats(*Effect, "direction", {-DirVector.x, -DirVector.y});
  SetFloats(*Effect, "direction_n", {NormVector.x, NormVector.y});
  Effect->SetFloat("frequency", 1.0f / ScaledDivisor(WaveLength));
  Effect->SetFloat("amplitude", Amplitude.result);
  Effect->SetFloat("time", water::WaveTime(EffectTime()));
  DrawEffect(renderer);
}

// ------------------------------------------------------------------- water

DS_WaterFX::DS_WaterFX() : BumpImage(kCommonResLibrary, 89) {
  SetSpeed(Speed, 50, 0.02f);
  TexScale.SetValue(30);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 90);
  bindings.Bind(Heading, this, &DS_WaterFX::OnHeadingChanged);
}

// A hand-written copy constructor copies only what it lists. A new stored field must be added here
// as well as in SerializeFields, or Clone hands out its default.
DS_WaterFX::DS_WaterFX(const DS_WaterFX& o)
    : DS_FX_Constructor(o),
      Gloss(o.Gloss),
      BumpStrength(o.BumpStrength),
      Spread2(o.Spread2),
      Spread1(o.Spread1),
      Heading(o.Heading),
      Shadows(o.Shadows),
      LightZ(o.LightZ),
      Colour(o.Colour),
      BumpImage(o.BumpImage),
      BumpTexture(o.BumpTexture),
      BumpTrans(o.BumpTrans) {
  bindings.Bind(Heading, this, &DS_WaterFX::OnHeadingChanged);
}

void DS_WaterFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Gloss", Gloss);
  ScaledField(a, "BumpStrength", BumpStrength);
  ScaledField(a, "Spread2", Spread2);
  ScaledField(a, "Spread1", Spread1);
  Field(a, "Heading", Heading);
  ScaledField(a, "Shadows", Shadows);
  ScaledField(a, "LightZ", LightZ);
  Field(a, "Colour", Colour);
  Field(a, "BumpImage", BumpImage, LinkUse::Image);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

std::unique_ptr<DS_FX_Constructor> DS_WaterFX::Clone() const {
  return std::make_unique<DS_WaterFX>(*this);
}

void DS_WaterFX::OnHeadingChanged() { DirVector = water::WaterDirection(Heading.value); }

void DS_WaterFX::LoadEffect(gfx::TextureRef mask) {
  // Dropped first, so that a missing resource manager or an empty texture set leaves no bump map
  // instead of the previous one.
  BumpTexture.reset();
  if (DocResources* res = TheDocResManager()) {
    const TextureSet& set = res->GetTextureSet(BumpImage);
    if (!set.Empty()) BumpTexture = set.frames.front();
  }
  DS_FX_Constructor::LoadEffect(std::move(mask));
}

void DS_WaterFX::Update(float t) {
  // The base goes first because the bump matrix is built from the EffectTime() that holds after
  // its update.
  DS_FX_Constructor::Update(t);
  BumpTrans = water::BumpTransform(EffectTime(), BumpStrength.result);
}

void DS_WaterFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  const water::GlossTerms g = water::Gloss(Gloss.result);
  Effect->SetTexture("BumpMap", BumpTexture.get());
  SetFloats(*Effect, "BampTrans", {BumpTrans.x, BumpTrans.y, BumpTrans.z, BumpTrans.w});
  SetFloats(*Effect, "P1", {g.S - 1, -1, g.S - 1});
  SetFloats(*Effect, "P2", {1, g.h, 1});
  Effect->SetFloat("Time", EffectTime() * 2);
  // The spreads act in opposite ways: Spread1 divides, hence ScaledDivisor, and Spread2
  // multiplies, so 0 there just gives a zero vector. With w = 0.01, u = 0.005 and DirVector (1,
  // 0), Direction1 is (-50, 0) and Direction2 is (-0.0025, 0).
  const float w = ScaledDivisor(Spread1), u = Spread2.result;
  SetFloats(*Effect, "Direction1", {-DirVector.x * 0.5f / w, -DirVector.y * 0.5f / w});
  SetFloats(*Effect, "Direction2", {-DirVector.x * 0.5f * u, -DirVector.y * 0.5f * u});
  Effect->SetFloat("Shadows", Shadows.result);
  const Vector3 half = water::HalfVector(LightZ.result);
  SetFloats(*Effect, "Vhalf", {half.x, half.y, half.z});
  const Vector3 c = water::ColourTriple(Colour.value);
  SetFloats(*Effect, "Color", {c.x, c.y, c.z});
  DrawEffect(renderer);
}

// ------------------------------------------------------------------- light

DS_LightFX::DS_LightFX() {
  SetSpeed(Speed, 40, 1.0f);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 76);
}

void DS_LightFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Intensity", Intensity);
  Field(a, "Mode", Mode);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

std::unique_ptr<DS_FX_Constructor> DS_LightFX::Clone() const {
  return std::make_unique<DS_LightFX>(*this);
}

float water::LightBrightness(int mode, float T) {
  // Flicker: the first octave crosses one lattice cell every 7.5 units of T (75 / 10), the second
  // every 3.75 at half the weight.
  if (mode >= 2) return (FractalNoise(T * 10, 75, 0.5f, 2) + 1) * 0.5f;
  // One pulse lasts 2 pi / 0.2, about 31.4 units of T. A negative mode also ends up here and
  // pulses smoothly.
  const float b = (std::sin(T * 0.2f) + 1) * 0.5f;
  // Blink is the pulse cut at its midpoint: at T = 0, b is exactly 0.5 and the light is off, then
  // it is on until T is about 15.7.
  if (mode == 1) return b > 0.5f ? 1.0f : 0.0f;
  return b;
}

void DS_LightFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  Effect->SetFloat("multiplier",
                   Intensity.result * water::LightBrightness(Mode.value, EffectTime()));
  DrawEffect(renderer);
}
