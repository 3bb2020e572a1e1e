/*
 * Animates six distortion effects of the scene: drift, moving translucent layers, expansion,
 * radial waves, rotation and bend. Two base levels hold what they share: one turns an angle into a
 * direction vector, the other turns a centre point into canvas fractions. LoadEffect prepares
 * layers, textures and grids, Update turns the effect time into a few numbers kept in members, and
 * Draw passes these to the shader effect and draws. The Update overrides here call the base Update
 * before they read EffectTime(). The objects at the end make the classes loadable by name.
 */
#include "effects/distortion_fx.h"

#include <algorithm>
#include <cmath>

#include "common/checked.h"
#include "effects/noise.h"
#include "gfx/scene_services.h"
#include "lights/light_2d.h"
#include "params/param_fields.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A scaled parameter's scale, offset and authored value at once.
void SetUp(UINTSclaleTo<float>& p, float scale, float offset, unsigned int value) {
  p.scale = scale;
  p.offset = offset;
  p.value = value;
  // The three fields are assigned directly, so the change hook is called by hand, once all of them
  // are in place.
  p.OnParamChanged(nullptr);
}

void SetPair(gfx::Effect& fx, const char* name, float a, float b) {
  const float v[2] = {a, b};
  fx.SetFloatArray(name, v, 2);
}

// The renderer's canvas, false when it has no size (then nothing is drawn).
bool RendererCanvas(const DS_2D_Light& renderer, float& w, float& h) {
  w = static_cast<float>(renderer.GetImageWidth());
  h = static_cast<float>(renderer.GetImageHeight());
  // Callers divide by these sizes, so a zero must stop them first.
  return w > 0 && h > 0;
}

}  // namespace

// --- Direction-driven effects.

DS_DirectionBased::DS_DirectionBased() {
  bindings.Bind(Direction, this, &DS_DirectionBased::OnDirectionChanged);
}

DS_DirectionBased::DS_DirectionBased(const DS_DirectionBased& other)
    : DS_FX_Constructor(other),
      Amplitude(other.Amplitude),
      Direction(other.Direction),
      DirVector(other.DirVector) {
  // The binding holds this object's address, so the copy binds its own Direction to itself.
  bindings.Bind(Direction, this, &DS_DirectionBased::OnDirectionChanged);
}

// The call order is the stored byte order: own fields first, then the base section. Loading and
// saving share it, so moving a line changes the format.
void DS_DirectionBased::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Amplitude", Amplitude);
  Field(a, "Direction", Direction);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

void DS_DirectionBased::OnDirectionChanged() {
  // Whole degrees, reduced first so that a huge angle keeps its precision.
  const float d = static_cast<float>(Direction.value % 360u) * kPi / 180.0f;
  // The sine is negated, so 90 degrees gives (0, -1). A Direction of 450 is first reduced to 90
  // and gives the same vector.
  DirVector = Vector4{std::cos(d), -std::sin(d), 0, 0};
}

DS_MoveFX::DS_MoveFX() {
  SetUp(Speed, 0.02f, 0.0f, 50);
  SetUp(Amplitude, 0.0002f, 0.0f, 50);
  // The path ends in ".dll", so 91 is a resource id in that library and not a file time.
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 91);
  MaskedLibraryEffect = 91;
}

void DS_MoveFX::SerializeFields(ItemArchive& a) {
  Field(a, "Mode", Mode);
  if (a.Version() >= 2) ScaledField(a, "BackAmplitude", BackAmplitude);
  a.BaseLevel<DS_DirectionBased>(*this);
  // This has to follow BaseLevel, because Amplitude is read inside the base section. Version() is
  // this class's own again here, since BaseLevel restores it on return.
  if (a.Loading() && a.Version() < 2) {
    // Older drifts swing as far each way.
    SetUp(BackAmplitude, Amplitude.scale, Amplitude.offset, Amplitude.value);
  }
}

void DS_MoveFX::Update(float t) {
  DS_FX_Constructor::Update(t);
  const float T = EffectTime();
  const float a1 = Amplitude.result, a2 = BackAmplitude.result;
  const float c = Mode.value == 1 ? FractalNoise(T * 50, 75, 0.5f, 1) : std::sin(T);
  // With the sine, d swings between -a1 and +a2. For a1 = 0.01 and a2 = 0.004, c = 1 gives -0.01,
  // c = 0 gives -0.003 and c = -1 gives 0.004.
  const float d = -(c * (a1 + a2) * 0.5f + (a1 - a2) * 0.5f);
  Offset[0] = DirVector.x * d;
  Offset[1] = DirVector.y * d;
}

void DS_MoveFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  // The shader's "Direction" receives the current displacement, not the unit vector DirVector.
  Effect->SetFloatArray("Direction", Offset, 2);
  DrawEffect(renderer);
}

DS_WaterfallFX::DS_WaterfallFX() {
  SetUp(Speed, 0.02f, 0.0f, 0);
  SetUp(Amplitude, 0.004f, 0.0f, 0);
}

void DS_WaterfallFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Transparency", Transparency);
  Field(a, "LayerCount", LayerCount);
  ScaledField(a, "NoiseAmplitude", NoiseAmplitude);
  ScaledField(a, "Spare", Spare);
  ScaledField(a, "Threshold", Threshold);
  Field(a, "NoiseImage", NoiseImage, LinkUse::Image);
  Field(a, "BaseColour", BaseColour);
  Field(a, "Hidden", Hidden);
  a.BaseLevel<DS_DirectionBased>(*this);
}

// Caps the layers actually used, whatever count the document holds; LayerCount itself keeps the
// stored value.
uint32_t DS_WaterfallFX::DrawnLayers() const { return std::min(LayerCount.value, kMaxLayers); }

void DS_WaterfallFX::LoadEffect(gfx::TextureRef mask) {
  // Update and Draw loop over this vector, not over LayerCount, so it must be sized before they
  // run.
  Layers.resize(DrawnLayers());
  if (DocResources* resources = TheDocResManager()) {
    const TextureSet& set = resources->GetTextureSet(NoiseImage);
    // Just the first frame of a sequence is used. With no resources or an empty set, NoiseTexture
    // stays as it was.
    if (!set.Empty()) NoiseTexture = set.frames.front();
  }
  DS_FX_Constructor::LoadEffect(std::move(mask));
  MakeGrid(2, 2);
  BuildQuad();
}

void DS_WaterfallFX::Update(float t) {
  DS_FX_Constructor::Update(t);
  const float T = EffectTime();
  // Spaces the layers evenly over one cycle; the empty case avoids dividing by zero.
  const float step = Layers.empty() ? 0.0f : 1.0f / static_cast<float>(Layers.size());
  float a = T;
  for (Layer& layer : Layers) {
    const float f = a - std::trunc(a);
    layer.shiftX = -Amplitude.result * DirVector.x * f;
    layer.shiftY = -Amplitude.result * DirVector.y * f;
    // A triangle over the cycle: 0 at both ends, full at f = 0.5. The shift jumps back to its
    // start when f wraps, just when translucency is 0. Four layers at T = 0.1 have f = 0.1, 0.35,
    // 0.6 and 0.85, and factors 0.2, 0.7, 0.8 and 0.3.
    layer.translucency = Transparency.result * (1 - std::fabs(2 * f - 1));
    a += step;
  }
  // Draw divides bump_scale by the same divisor, so the drift stays in proportion to the noise
  // scale.
  const float s = TexScaleDivisor();
  NoiseShift[0] = -T * DirVector.x * 0.1f / s;
  NoiseShift[1] = -T * DirVector.y * 0.1f / s;
}

void DS_WaterfallFX::Draw(DS_2D_Light& renderer) {
  float w = 0, h = 0;
  if (!Effect || !RendererCanvas(renderer, w, h)) return;
  Effect->SetTexture("Mask", MaskTexture.get());
  // The effect is given a raw pointer; this local reference holds the texture until the draws are
  // done.
  const gfx::TextureRef scene = renderer.GetSceneTexture();
  Effect->SetTexture("Background", scene.get());
  if (Hidden.value != 0) return;
  if (NoiseAmplitude.value != 0) {
    const float s = TexScaleDivisor();
    Effect->SetTexture("NoiseMap", NoiseTexture.get());
    Effect->SetTechnique("Noise");
    Effect->SetFloatArray("noise_shift", NoiseShift, 2);
    // The w / h factor carries the canvas's aspect ratio: 1920 by 1080 with s = 2 gives about
    // 0.889 and 0.5.
    SetPair(*Effect, "bump_scale", (w / h) / s, 1 / s);
    Effect->SetFloat("noise_amplitude", NoiseAmplitude.result);
    renderer.DrawIndexedWithEffect(Grid, *Effect);
  }
  if (Layers.empty()) return;
  Effect->SetTechnique("ColorWaves");
  // The lowest byte is the first component and the top byte is ignored: 0x00FF8000 gives 0, 0.502
  // and 1.
  const uint32_t c = BaseColour.value;
  const float colour[3] = {static_cast<float>(c & 0xFF) / 255.0f,
                           static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((c >> 16) & 0xFF) / 255.0f};
  Effect->SetFloatArray("base_color", colour, 3);
  Effect->SetFloat("treshold", Threshold.result);
  // The layers share one effect, so each layer's values are set just before its own draw.
  for (const Layer& layer : Layers) {
    SetPair(*Effect, "shift", layer.shiftX, layer.shiftY);
    Effect->SetFloat("transluency", layer.translucency);
    renderer.DrawIndexedWithEffect(Grid, *Effect);
  }
}

// --- Centre-driven effects.

DS_CentralBased::DS_CentralBased()
    : Center(Vector3{fx_detail::CanvasWidth() / 2, fx_detail::CanvasHeight() / 2, 0}) {}

void DS_CentralBased::SerializeFields(ItemArchive& a) {
  Field(a, "Center", Center);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

void DS_CentralBased::CenterFraction(float& x, float& y) const {
  const float w = fx_detail::CanvasWidth(), h = fx_detail::CanvasHeight();
  // The canvas middle is the fallback on each axis, the same point the constructor starts from.
  x = fx_detail::Fraction(FiniteOr(Center.value.x, w / 2), w);
  y = fx_detail::Fraction(FiniteOr(Center.value.y, h / 2), h);
}

DS_ExpandFX::DS_ExpandFX() {
  SetUp(Speed, 0.02f, 0.0f, 50);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 102);
  MaskedLibraryEffect = 102;
}

void DS_ExpandFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Expand", Expand);
  ScaledField(a, "Contract", Contract);
  Field(a, "Mode", Mode);
  a.BaseLevel<DS_CentralBased>(*this);
}

void DS_ExpandFX::Update(float t) {
  DS_FX_Constructor::Update(t);
  const float T = EffectTime();
  const float A = Expand.result, B = Contract.result;
  float w = 0;
  if (Mode.value != 0) {
    w = std::sin(T);
  } else {
    const float cycles = T / (2 * kPi);
    // Using floor keeps f from 0 up to 1 even for a negative time.
    const float f = cycles - std::floor(cycles);
    const float v = f <= 0.5f ? f : 1 - f;
    // A triangle wave from -1 at f = 0 to 1 at f = 0.5, so this mode starts at one extreme, while
    // the sine starts at 0.
    w = (v - 0.25f) * 4;
  }
  // Maps w = 1 to A and w = -1 to -B. With A = 0.3 and B = 0.1, Amount runs from -0.1 to 0.3
  // around a middle of 0.1.
  Amount = w * (A + B) * 0.5f + (A - B) * 0.5f;
}

void DS_ExpandFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  // The sign of Amount selects the slot and the shader gets the size: 0.3 becomes (0.3, 0), -0.1
  // becomes (0, 0.1).
  if (Amount > 0) {
    SetPair(*Effect, "amplitude", Amount, 0);
  } else {
    SetPair(*Effect, "amplitude", 0, std::fabs(Amount));
  }
  float cx = 0, cy = 0;
  CenterFraction(cx, cy);
  SetPair(*Effect, "center", cx, cy);
  DrawEffect(renderer);
}

DS_RadialWaveFX::DS_RadialWaveFX() {
  SetUp(Speed, 1.0f, 0.0f, 50);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 103);
  MaskedLibraryEffect = 103;
}

void DS_RadialWaveFX::SerializeFields(ItemArchive& a) {
  // A version 1 section holds just the base level, so these fields keep their defaults.
  if (a.Version() >= 2) {
    ScaledField(a, "Amplitude", Amplitude);
    ScaledField(a, "WaveLength", WaveLength);
    ScaledField(a, "RingScale", RingScale);
    Field(a, "Outward", Outward);
  }
  a.BaseLevel<DS_CentralBased>(*this);
}

void DS_RadialWaveFX::Draw(DS_2D_Light& renderer) {
  float w = 0, h = 0;
  if (!Effect || !RendererCanvas(renderer, w, h)) return;
  const float r = ScaledDivisor(RingScale);
  // For a 1600 by 800 canvas and r = 100 the second factor is 75 * 800 / (100 * 1600) = 0.375.
  SetPair(*Effect, "bg_scale_factor", 1, 75 * h / (r * w));
  float cx = 0, cy = 0;
  CenterFraction(cx, cy);
  SetPair(*Effect, "center", cx, cy);
  Effect->SetFloat("frequency", 1 / ScaledDivisor(WaveLength));
  Effect->SetFloat("amplitude", Amplitude.result);
  const float T = EffectTime();
  // Outward only flips the sign of time, which reverses the way the waves travel.
  Effect->SetFloat("time", Outward.value != 0 ? T * 0.08f : T * -0.08f);
  DrawEffect(renderer);
}

DS_RotationFX::DS_RotationFX() {
  SetUp(Speed, 0.005f, 0.0f, 0);
  MaskedLibraryEffect = 105;
}

void DS_RotationFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Ratio", Ratio);
  Field(a, "Tilt", Tilt);
  Field(a, "Reverse", Reverse);
  a.BaseLevel<DS_CentralBased>(*this);
}

void DS_RotationFX::Update(float t) {
  DS_FX_Constructor::Update(t);
  Angle = Reverse.value != 0 ? -EffectTime() : EffectTime();
}

void DS_RotationFX::CoordTransform(float out[4]) const {
  struct M2 {
    float a, b, c, d;  // [[a, b], [c, d]]
  };
  const auto mul = [](const M2& p, const M2& q) {
    return M2{p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c,
              p.c * q.b + p.d * q.d};
  };
  const auto rot = [](float x) { return M2{std::cos(x), std::sin(x), -std::sin(x), std::cos(x)}; };
  // A ratio of 0 would divide by zero: it counts as the narrowest ellipse.
  const float k = ScaledDivisor(Ratio);
  M2 r = rot(Angle);
  // Scaling one off-diagonal term by k and dividing the other by it makes points move on an
  // ellipse instead of a circle. The determinant stays 1, so areas are kept. A quarter turn with k
  // = 2 gives [[0, 2], [-0.5, 0]].
  r.b *= k;
  r.c /= k;
  const float tau = static_cast<float>(Tilt.value % 360u) * kPi / 180.0f;
  // Applies the elliptical turn in axes rotated by the tilt. With k = 1 the tilt cancels out and a
  // plain rotation remains.
  const M2 m = mul(mul(rot(-tau), r), rot(tau));
  out[0] = m.a;
  out[1] = m.b;
  out[2] = m.c;
  out[3] = m.d;
}

void DS_RotationFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  float m[4];
  CoordTransform(m);
  Effect->SetFloatArray("coord_transf", m, 4);
  float cx = 0, cy = 0;
  CenterFraction(cx, cy);
  // The centre goes in negated here, while the other centre-driven effects pass it unchanged.
  SetPair(*Effect, "offset", -cx, -cy);
  DrawEffect(renderer);
}

DS_BendFX::DS_BendFX() { SetUp(Speed, 0.02f, 0.0f, 0); }

void DS_BendFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Amplitude", Amplitude);
  ScaledField(a, "BackAmplitude", BackAmplitude);
  ScaledField(a, "Bend", Bend);
  Field(a, "Mode", Mode);
  a.BaseLevel<DS_CentralBased>(*this);
}

void DS_BendFX::LoadEffect(gfx::TextureRef mask) {
  DS_FX_Constructor::LoadEffect(std::move(mask));
  MakeGrid(2, 2);
  BuildQuad();
}

void DS_BendFX::Update(float t) {
  DS_FX_Constructor::Update(t);
  const float T = EffectTime();
  const float A = Amplitude.result, B = BackAmplitude.result;
  const float e = std::sin(T) * (A + B) * 0.5f + (A - B) * 0.5f;
  // In mode 1 the noise multiplies e by a factor from 0 to 2, so the bend keeps its sign: e = 0.1
  // varies between 0 and 0.2.
  Angle = Mode.value == 1 ? e + e * std::sin(FractalNoise(T * 50, 75, 0.5f, 3)) : e;
}

void DS_BendFX::Draw(DS_2D_Light& renderer) {
  // A false result ends the draw before Effect is dereferenced below.
  if (!SetCentralCommon(renderer)) return;
  float cx = 0, cy = 0;
  CenterFraction(cx, cy);
  SetPair(*Effect, "Center", cx, cy);
  Effect->SetFloat("Angle", Angle);
  Effect->SetFloat("Bend", Bend.result);
  DrawEffectOnGrid(renderer);
}

// Without its line here a class is unknown to ReadItem, which returns null without skipping the
// body, so what follows is misread. The two base levels need no entry, as they are stored just as
// sections inside these classes.
const RegisterItemClass<DS_MoveFX, DS_ABObj_Constructor> registerMove(ObjectReaders());
const RegisterItemClass<DS_WaterfallFX, DS_ABObj_Constructor> registerWaterfall(ObjectReaders());
const RegisterItemClass<DS_ExpandFX, DS_ABObj_Constructor> registerExpand(ObjectReaders());
const RegisterItemClass<DS_RadialWaveFX, DS_ABObj_Constructor> registerRadialWave(ObjectReaders());
const RegisterItemClass<DS_RotationFX, DS_ABObj_Constructor> registerRotation(ObjectReaders());
const RegisterItemClass<DS_BendFX, DS_ABObj_Constructor> registerBend(ObjectReaders());
