#pragma once
// The ripple seen through water. It has no factory of its own: the
// underwater light (lights/water_lights.h) embeds one, reads it with its
// section and draws it over the whole captured slide every frame.

#include <memory>

#include "effects/fx_constructor.h"
#include "params/media_param.h"

class DS_UnderwaterFX : public DS_FX_Constructor {
  DS_STORED_CLASS("DS_UnderwaterFX", 1);

 public:
  DS_UnderwaterFX();
  DS_UnderwaterFX(const DS_UnderwaterFX& other) = default;

  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  // Takes another's stored state: the effect base's fields by assignment,
  // the two ripple sliders with their scale and offset, then their results.
  void CopyFrom(const DS_UnderwaterFX& other);

  UINTSclaleTo<float> Amplitude{50, 0.000125f, 0.0f};  // ripple strength
  UINTSclaleTo<float> WaveLength{50, 0.002f, 0.001f};  // ripple length
};
