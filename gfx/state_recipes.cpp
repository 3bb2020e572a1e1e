/*
 * Holds the device states of each kind of drawing as constant tables and plays them onto the
 * device. Apply sends a recipe's settings in table order; Undo walks the same table but sends the
 * value that kRestingStates holds for each state. Nothing is read back from the device, so Undo
 * returns to fixed values, not to whatever was set before Apply. A state added to a recipe
 * therefore needs a row in kRestingStates too, or it stays changed after Undo.
 */
#include "gfx/state_recipes.h"

#include <array>
#include <bit>

namespace gfx {
namespace {

constexpr uint32_t kOn = 1, kOff = 0;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The value comes separately from `s` because Undo reuses a recipe's setting as the address and
// sends another value to it. Render states have no slot, so `s.slot` is ignored for them.
void Set(GraphicsDevice& device, const StateSetting& s, uint32_t value) {
  switch (s.kind) {
    case StateSetting::Kind::Render:
      device.SetRenderState(static_cast<RenderState>(s.state), value);
      break;
    case StateSetting::Kind::Stage:
      device.SetTextureStageState(s.slot, static_cast<TextureStageState>(s.state), value);
      break;
    case StateSetting::Kind::Sampler:
      device.SetSamplerState(s.slot, static_cast<SamplerState>(s.state), value);
      break;
  }
}

using RS = RenderState;
using TS = TextureStageState;
using SS = SamplerState;

// Serves both as the recipe kResting and as the table that Resting searches by kind, slot and
// state. The first match wins, so each state should appear once.
constexpr StateSetting kRestingStates[] = {
    Render(RS::ZEnable, kOff),
    Render(RS::ZWriteEnable, kOff),
    Render(RS::Lighting, kOff),
    Sampler(0, SS::MinFilter, TextureFilter::Linear),
    Sampler(0, SS::MagFilter, TextureFilter::Linear),
    Sampler(0, SS::AddressU, TextureAddress::Mirror),
    Sampler(0, SS::AddressV, TextureAddress::Mirror),
    Stage(1, TS::TexCoordIndex, 1),
    Stage(0, TS::TexCoordIndex, 0),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Texture),
    Stage(0, TS::ColorArg2, TextureArg::Diffuse),
    Stage(1, TS::ColorOp, TextureOp::Disable),
    Stage(1, TS::ColorArg1, TextureArg::Texture),
    Render(RS::SrcBlend, Blend::SrcAlpha),
    Render(RS::DestBlend, Blend::InvSrcAlpha),
    Render(RS::AlphaBlendEnable, kOff),
    Render(RS::CullMode, Cull::None),
    Stage(0, TS::AlphaOp, TextureOp::SelectArg1),
    Stage(0, TS::AlphaArg1, TextureArg::Texture),
    Stage(0, TS::AlphaArg2, TextureArg::Diffuse),
    Render(RS::TextureFactor, kWhite),
    Render(RS::PointSpriteEnable, kOff),
    Render(RS::PointScaleEnable, kOff),
    Render(RS::PointSize, std::bit_cast<uint32_t>(1.0f)),
};

// Sets neither culling nor depth: these stay as the caller or the resting states left them.
constexpr StateSetting kTexturedAlphaStates[] = {
    Render(RS::AlphaBlendEnable, kOn),
    Render(RS::SrcBlend, Blend::SrcAlpha),
    Render(RS::DestBlend, Blend::InvSrcAlpha),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Texture),
    Stage(0, TS::AlphaOp, TextureOp::SelectArg1),
    Stage(0, TS::AlphaArg1, TextureArg::Texture),
};

// Sprites differ only in how they blend onto the target.
constexpr std::array<StateSetting, 10> TexturedDiffuse(Blend dest) {
  // The array size must match this list. A longer list fails to compile, but a shorter one
  // compiles and fills the rest with default settings, which would send value 0 to render state 0.
  return {Render(RS::CullMode, Cull::None),
          Render(RS::AlphaBlendEnable, kOn),
          Stage(0, TS::ColorOp, TextureOp::Modulate),
          Stage(0, TS::ColorArg1, TextureArg::Texture),
          Stage(0, TS::ColorArg2, TextureArg::Diffuse),
          Stage(0, TS::AlphaOp, TextureOp::Modulate),
          Stage(0, TS::AlphaArg1, TextureArg::Texture),
          Stage(0, TS::AlphaArg2, TextureArg::Diffuse),
          Render(RS::SrcBlend, Blend::SrcAlpha),
          Render(RS::DestBlend, dest)};
}

constexpr auto kTexturedDiffuseStates = TexturedDiffuse(Blend::InvSrcAlpha);
// With One as destination factor the target is not dimmed first. Source 0.8 at alpha 0.5 over
// target 0.3 gives 0.4 + 0.3 = 0.7, where InvSrcAlpha gives 0.4 + 0.15 = 0.55.
constexpr auto kAdditiveStates = TexturedDiffuse(Blend::One);

constexpr StateSetting kDiffuseOnlyStates[] = {
    Render(RS::AlphaBlendEnable, kOn),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Diffuse),
    Stage(0, TS::AlphaOp, TextureOp::SelectArg1),
    Stage(0, TS::AlphaArg1, TextureArg::Diffuse),
};

// The factor scales alpha only: texture alpha 0.5 with factor alpha 0.5 gives 0.25, while the
// colour stays the texture's. The blend factors are not set here, so the resting ones must be in
// force. TextureFactor is not in the table either, so Undo leaves the caller's factor in place.
constexpr std::array kTextureTimesFactorStates = {
    Render(RS::AlphaBlendEnable, kOn),
    Render(RS::CullMode, Cull::None),
    Render(RS::ZEnable, kOff),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Texture),
    Stage(0, TS::AlphaOp, TextureOp::Modulate),
    Stage(0, TS::AlphaArg1, TextureArg::Texture),
    Stage(0, TS::AlphaArg2, TextureArg::TFactor),
};

// Point size is a float passed through a 32-bit integer parameter, so its bits are handed over
// unchanged: 60.0f goes as 0x42700000, not as the integer 60. With scaling off the size is in
// pixels, whatever the distance.
constexpr std::array kPointStates = {
    Render(RS::PointSpriteEnable, kOn),
    Render(RS::PointScaleEnable, kOff),
    Render(RS::PointSize, std::bit_cast<uint32_t>(60.0f)),
};

// The factor's states, then the point sprite's.
constexpr auto kPointMarksStates = [] {
  // Sized from both tables, so a row added to either is carried over without a change here.
  std::array<StateSetting, kTextureTimesFactorStates.size() + kPointStates.size()> all{};
  size_t n = 0;
  for (const StateSetting& s : kTextureTimesFactorStates) all[n++] = s;
  for (const StateSetting& s : kPointStates) all[n++] = s;
  return all;
}();

constexpr StateSetting kTexturedStripStates[] = {
    Render(RS::AlphaBlendEnable, kOn),
    Render(RS::SrcBlend, Blend::SrcAlpha),
    Render(RS::DestBlend, Blend::InvSrcAlpha),
    Render(RS::ZEnable, kOff),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Texture),
    Stage(0, TS::AlphaOp, TextureOp::Modulate),
    Stage(0, TS::AlphaArg1, TextureArg::Texture),
    Stage(0, TS::AlphaArg2, TextureArg::Diffuse),
};

// Clamping replaces the resting mirror addressing, so this recipe has to be undone before a
// drawing that relies on mirrored sampling.
constexpr StateSetting kSceneCopyStates[] = {
    Render(RS::AlphaBlendEnable, kOff),
    Render(RS::ZEnable, kOff),
    Render(RS::CullMode, Cull::None),
    Stage(0, TS::ColorOp, TextureOp::SelectArg1),
    Stage(0, TS::ColorArg1, TextureArg::Texture),
    Stage(0, TS::AlphaOp, TextureOp::SelectArg1),
    Stage(0, TS::AlphaArg1, TextureArg::Texture),
    Stage(1, TS::ColorOp, TextureOp::Disable),
    Sampler(0, SS::MinFilter, TextureFilter::Linear),
    Sampler(0, SS::MagFilter, TextureFilter::Linear),
    Sampler(0, SS::AddressU, TextureAddress::Clamp),
    Sampler(0, SS::AddressV, TextureAddress::Clamp),
};

}  // namespace

void Apply(GraphicsDevice& device, const StateRecipe& recipe) {
  for (const StateSetting& s : recipe.settings) Set(device, s, s.value);
}

namespace {

// Returns a pointer rather than a value so that a state resting at 0, such as ZEnable, can be told
// from one with no resting value, which gives null. The pointer refers to a static table and stays
// valid.
const StateSetting* Resting(const StateSetting& state) {
  for (const StateSetting& r : kRestingStates) {
    if (SameState(r, state)) return &r;
  }
  return nullptr;
}

}  // namespace

// Only the kind, slot and state of `state` count; its value is ignored.
uint32_t RestingValue(const StateSetting& state, uint32_t otherwise) {
  const StateSetting* r = Resting(state);
  return r ? r->value : otherwise;
}

void Undo(GraphicsDevice& device, const StateRecipe& recipe) {
  for (const StateSetting& s : recipe.settings) {
    if (const StateSetting* r = Resting(s)) Set(device, s, r->value);
  }
}

namespace recipes {
// Each recipe only views its table through a span, so the tables must have static storage, as they
// do here.
const StateRecipe kResting{"resting", kRestingStates};
const StateRecipe kTexturedAlpha{"textured alpha", kTexturedAlphaStates};
const StateRecipe kTexturedDiffuse{"textured diffuse", kTexturedDiffuseStates};
const StateRecipe kAdditive{"additive", kAdditiveStates};
const StateRecipe kDiffuseOnly{"diffuse only", kDiffuseOnlyStates};
const StateRecipe kTextureTimesFactor{"texture times factor", kTextureTimesFactorStates};
const StateRecipe kPointMarks{"point marks", kPointMarksStates};
const StateRecipe kTexturedStrip{"textured strip", kTexturedStripStates};
const StateRecipe kSceneCopy{"scene copy", kSceneCopyStates};
}  // namespace recipes

}  // namespace gfx
