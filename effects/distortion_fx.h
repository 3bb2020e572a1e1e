#pragma once
// Screen effects that move or bend the picture: direction-driven ones push it
// back and forth along an authored direction (drift, waterfall), centre-driven
// ones act around an authored centre (expand, radial waves, rotation, bend).
// Each computes a few numbers per frame from its effect time and hands them
// to its compiled effect under fixed parameter names.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/fx_constructor.h"
#include "params/media_control.h"

class DS_DirectionBased : public DS_FX_Constructor {
  DS_STORED_BASE("DS_DirectionBased", 1);

 public:
  DS_DirectionBased();
  DS_DirectionBased(const DS_DirectionBased& other);

  // DirVector = (cos d, -sin d, 0, 0) for d = Direction in whole degrees.
  void OnDirectionChanged();

  UINTSclaleTo<float> Amplitude{0, 1.0f, 0.0f};  // the scale is the subclass's
  MediaParamT<unsigned int> Direction{0};        // degrees
  Vector4 DirVector{1, 0, 0, 0};

 private:
  ParamBindings bindings;
};

// "Drift brush": the picture swings between -Amplitude and +BackAmplitude
// along the direction, on a sine or on noise.
class DS_MoveFX final : public DS_DirectionBased {
  DS_STORED_CLASS("DS_MoveFX", 2);

 public:
  DS_MoveFX();
  DS_MoveFX(const DS_MoveFX&) = default;

  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_MoveFX>(*this);
  }

  MediaParamT<int> Mode{0};  // 1: noise-driven; otherwise a sine
  UINTSclaleTo<float> BackAmplitude{0, 0.0002f, 0.0f};
  float Offset[2] = {0, 0};  // runtime only
};

// Falling water over the effect's grid: a scrolling noise pass and colour
// layers that run one after another, each fading in and out.
class DS_WaterfallFX final : public DS_DirectionBased {
  DS_STORED_CLASS("DS_WaterfallFX", 1);

 public:
  // More layers than this are not drawn: each is a pass over the grid.
  static constexpr uint32_t kMaxLayers = 16;

  struct Layer {
    float shiftX = 0, shiftY = 0, translucency = 0;
  };

  DS_WaterfallFX();
  DS_WaterfallFX(const DS_WaterfallFX&) = default;

  void LoadEffect(gfx::TextureRef mask) override;
  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_WaterfallFX>(*this);
  }

  // LayerCount as drawn: at most kMaxLayers.
  uint32_t DrawnLayers() const;

  UINTSclaleTo<float> Transparency{0, -0.01f, 1.0f};
  MediaParamT<unsigned int> LayerCount{0};
  UINTSclaleTo<float> NoiseAmplitude{0, 0.0001f, 0.0f};
  UINTSclaleTo<float> Spare{0, 1.0f, 0.0f};
  UINTSclaleTo<float> Threshold{0, -0.001f, 1.0f};
  DS_ImageFileLink NoiseImage;
  MediaColor BaseColour{0};
  MediaParamT<int> Hidden{0};

  // Runtime only.
  std::vector<Layer> Layers;
  gfx::TextureRef NoiseTexture;
  float NoiseShift[2] = {0, 0};
};

class DS_CentralBased : public DS_FX_Constructor {
  DS_STORED_BASE("DS_CentralBased", 1);

 public:
  // The centre starts at the middle of the current canvas.
  DS_CentralBased();
  DS_CentralBased(const DS_CentralBased&) = default;

  // The centre as a fraction of the shared canvas (0 without a canvas);
  // a centre that is not finite counts as the canvas middle.
  void CenterFraction(float& x, float& y) const;

  MediaParamT<Vector3> Center;  // canvas pixels; z is not read
};

// The picture grows out of and shrinks into its centre, on a triangle or a sine wave.
class DS_ExpandFX final : public DS_CentralBased {
  DS_STORED_CLASS("DS_ExpandFX", 1);

 public:
  DS_ExpandFX();
  DS_ExpandFX(const DS_ExpandFX&) = default;

  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_ExpandFX>(*this);
  }

  UINTSclaleTo<float> Expand{50, 0.005f, 0.0f};
  UINTSclaleTo<float> Contract{0, 0.005f, 0.0f};
  MediaParamT<int> Mode{0};  // 0: triangle wave; otherwise a sine
  float Amount = 0;          // runtime only
};

// Rings that run out of (or into) the centre.
class DS_RadialWaveFX final : public DS_CentralBased {
  DS_STORED_CLASS("DS_RadialWaveFX", 2);

 public:
  DS_RadialWaveFX();
  DS_RadialWaveFX(const DS_RadialWaveFX&) = default;

  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_RadialWaveFX>(*this);
  }

  UINTSclaleTo<float> Amplitude{50, 0.00025f, 0.0f};
  UINTSclaleTo<float> WaveLength{50, 0.0001f, 0.001f};
  UINTSclaleTo<float> RingScale{50, 1.0f, 25.0f};  // 75 keeps the rings round
  MediaParamT<int> Outward{0};
};

// The picture turns about its centre on a tilted ellipse.
class DS_RotationFX final : public DS_CentralBased {
  DS_STORED_CLASS("DS_RotationFX", 1);

 public:
  DS_RotationFX();
  DS_RotationFX(const DS_RotationFX&) = default;

  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_RotationFX>(*this);
  }

  // The 2x2 transform of the coordinates (row-vector form): M11, M12, M21, M22.
  void CoordTransform(float out[4]) const;

  UINTSclaleTo<float> Ratio{0, 0.001f, 0.0f};  // 1000: a circle
  MediaParamT<unsigned int> Tilt{0};           // degrees
  MediaParamT<int> Reverse{0};
  float Angle = 0;  // radians, runtime only
};

// The picture inside the grid sways and bends about the centre (a tree in the wind).
class DS_BendFX final : public DS_CentralBased {
  DS_STORED_CLASS("DS_BendFX", 1);

 public:
  DS_BendFX();
  DS_BendFX(const DS_BendFX&) = default;

  void LoadEffect(gfx::TextureRef mask) override;
  void Update(float t) override;
  void Draw(DS_2D_Light& renderer) override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<DS_BendFX>(*this);
  }

  UINTSclaleTo<float> Amplitude{0, 0.002f, 0.0f};
  UINTSclaleTo<float> BackAmplitude{0, 0.002f, 0.0f};
  UINTSclaleTo<float> Bend{0, 0.02f, 0.0f};
  MediaParamT<int> Mode{0};  // 1: the angle is disturbed by noise
  float Angle = 0;           // runtime only
};
