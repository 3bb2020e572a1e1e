#pragma once
// Screen effects that make the picture look wet or lit: parallel waves
// running in an authored direction, a bump-mapped water surface with light,
// shadows and colour, and a light that pulses, blinks or flickers. Each one
// computes a few numbers per frame from its effect time (effects/water_math.h)
// and hands them to its compiled effect under fixed names, then draws through
// the shared DrawEffect.

#include <cstdint>
#include <memory>

#include "common/math.h"
#include "doc/file_link.h"
#include "effects/fx_constructor.h"
#include "params/media_control.h"
#include "params/media_param.h"

class DS_WavesFX : public DS_FX_Constructor {
  DS_STORED_CLASS("DS_WavesFX", 1);

 public:
  DS_WavesFX();
  DS_WavesFX(const DS_WavesFX& other);

  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void OnHeadingChanged();

  UINTSclaleTo<float> Amplitude{50, 0.00025f, 0.0f};  // wave height
  UINTSclaleTo<float> WaveLength{50, 0.0005f, 0.001f};
  MediaParamT<unsigned int> Heading{0};  // travel direction, degrees
  MediaParamT<int> Sideways{0};          // the second vector is the opposite of the first

  // Runtime: the travel vector and the vector the waves displace along.
  Vector4 DirVector{1, 0, 0, 0};
  Vector4 NormVector{0, 1, 0, 0};

 private:
  void Bind();
  // Declared last: its controllers go first.
  ParamBindings bindings;
};

class DS_WaterFX : public DS_FX_Constructor {
  DS_STORED_CLASS("DS_WaterFX", 1);

 public:
  DS_WaterFX();
  DS_WaterFX(const DS_WaterFX& other);

  // The bump map's first frame, then the effect and the mask.
  void LoadEffect(gfx::TextureRef mask) override;
  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void OnHeadingChanged();

  UINTSclaleTo<float> Gloss{20, 0.0001f, 0.0f};
  UINTSclaleTo<float> BumpStrength{20, 0.001f, 0.0f};
  UINTSclaleTo<float> Spread2{20, 0.00025f, 0.0f};
  UINTSclaleTo<float> Spread1{20, 0.0005f, 0.001f};
  MediaParamT<unsigned int> Heading{40};  // flow direction, degrees
  UINTSclaleTo<float> Shadows{0, 0.01f, 0.0f};
  UINTSclaleTo<float> LightZ{0, 0.1f, 0.0f};
  MediaColor Colour{0x00FFFFFF};
  DS_ImageFileLink BumpImage;

  // Runtime.
  gfx::TextureRef BumpTexture;
  Vector4 BumpTrans{0, 0, 0, 0};
  Vector4 DirVector{1, 0, 0, 0};

 private:
  ParamBindings bindings;
};

class DS_LightFX : public DS_FX_Constructor {
  DS_STORED_CLASS("DS_LightFX", 1);

 public:
  DS_LightFX();
  DS_LightFX(const DS_LightFX& other) = default;

  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;

  UINTSclaleTo<float> Intensity{40, 0.01f, 0.0f};  // largest light multiplier
  MediaParamT<int> Mode{0};                        // 0 smooth pulse, 1 blink, 2 or more flicker
};

namespace water {
// The light's brightness factor b in [0, 1] at effect time T.
float LightBrightness(int mode, float T);
}  // namespace water
