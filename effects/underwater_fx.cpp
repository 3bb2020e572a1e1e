/*
 * Turns two ripple sliders and the effect clock into three shader values on each draw, then lets
 * the base's DrawEffect do the drawing. Draw reads the sliders' result, not their raw value, so
 * code that writes scale, offset or value directly also runs the change handling, as CopySlider
 * does. With no Effect loaded, Draw does nothing.
 */
#include "effects/underwater_fx.h"

#include "effects/water_math.h"
#include "lights/light_2d.h"

DS_UnderwaterFX::DS_UnderwaterFX() {
  Speed.scale = 1.0f;
  Speed.value = 25;
  Speed.OnParamChanged(nullptr);
  EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 88);
}

void DS_UnderwaterFX::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Amplitude", Amplitude);
  ScaledField(a, "WaveLength", WaveLength);
  a.BaseLevel<DS_FX_Constructor>(*this);
}

std::unique_ptr<DS_FX_Constructor> DS_UnderwaterFX::Clone() const {
  return std::make_unique<DS_UnderwaterFX>(*this);
}

namespace {

void CopySlider(UINTSclaleTo<float>& to, const UINTSclaleTo<float>& from) {
  to.scale = from.scale;
  to.offset = from.offset;
  to.value = from.value;
  // Notify last, once all three inputs are in place; an earlier call would hand listeners a mix of
  // old and new settings.
  to.NotifyChanged(nullptr);
}

}  // namespace

void DS_UnderwaterFX::CopyFrom(const DS_UnderwaterFX& o) {
  name = o.name;
  CopySlider(Speed, o.Speed);
  AsEffect.value = o.AsEffect.value;
  // Copies the link only; an Effect already loaded here stays as it is.
  EffectLink = o.EffectLink;
  CopySlider(TexScale, o.TexScale);
  for (int i = 0; i < 4; ++i) Quad.corners[i].value = o.Quad.corners[i].value;
  Extra.value = o.Extra.value;
  MaskId = o.MaskId;
  MaskName = o.MaskName;
  MaskFlag = o.MaskFlag;
  CopySlider(Amplitude, o.Amplitude);
  CopySlider(WaveLength, o.WaveLength);
}

void DS_UnderwaterFX::Draw(DS_2D_Light& renderer) {
  if (!Effect) return;
  const Vector2 f = water::UnderwaterFrequency(WaveLength.result, renderer.GetImageWidth(),
                                               renderer.GetImageHeight());
  const float frequency[2] = {f.x, f.y};
  Effect->SetFloatArray("frequency", frequency, 2);
  Effect->SetFloat("amplitude", Amplitude.result);
  Effect->SetFloat("time", water::WaveTime(EffectTime()));
  DrawEffect(renderer);
}
