#pragma once
// State recipes: named sets of fixed-function states that a drawing applies
// in one call before it draws and undoes in one call after. Undoing sets
// every state the recipe touched back to its resting value, the state the
// light keeps between drawings (kResting), so no drawing leaks its states
// into the next one.

#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/device.h"

namespace gfx {

// One state of a recipe: a render state, a texture stage state or a sampler state.
struct StateSetting {
  enum class Kind : uint8_t { Render, Stage, Sampler };
  Kind kind = Kind::Render;
  uint32_t slot = 0;  // the stage or sampler
  uint32_t state = 0;
  uint32_t value = 0;

  friend bool SameState(const StateSetting& a, const StateSetting& b) {
    return a.kind == b.kind && a.slot == b.slot && a.state == b.state;
  }
};

constexpr StateSetting Render(RenderState s, uint32_t v) {
  return {StateSetting::Kind::Render, 0, static_cast<uint32_t>(s), v};
}
template <class E>
constexpr StateSetting Render(RenderState s, E v) {
  return Render(s, static_cast<uint32_t>(v));
}
template <class E>
constexpr StateSetting Stage(uint32_t stage, TextureStageState s, E v) {
  return {StateSetting::Kind::Stage, stage, static_cast<uint32_t>(s), static_cast<uint32_t>(v)};
}
template <class E>
constexpr StateSetting Sampler(uint32_t sampler, SamplerState s, E v) {
  return {StateSetting::Kind::Sampler, sampler, static_cast<uint32_t>(s), static_cast<uint32_t>(v)};
}

struct StateRecipe {
  const char* name;
  std::span<const StateSetting> settings;
};

// Sets the recipe's states in their order.
void Apply(GraphicsDevice& device, const StateRecipe& recipe);
// Sets each state the recipe touched to its resting value; a state with no
// resting value is left as it is.
void Undo(GraphicsDevice& device, const StateRecipe& recipe);
// The resting value of a state, or `otherwise` when it has none.
uint32_t RestingValue(const StateSetting& state, uint32_t otherwise);

namespace recipes {

// What the light sets when its device objects are reset, and what every
// recipe returns to: no blending (source alpha over inverse source alpha
// when it is on), no depth, no lighting, no culling, stage 0 passing the
// texture's colour and alpha, stage 1 off, linear mirrored sampling.
extern const StateRecipe kResting;
// Texture colour and alpha, alpha-blended (meshes without an effect).
extern const StateRecipe kTexturedAlpha;
// Texture times vertex colour, colour and alpha, alpha-blended, no culling (sprites).
extern const StateRecipe kTexturedDiffuse;
// The same added onto the target (sprites with the additive blend mode).
extern const StateRecipe kAdditive;
// Vertex colour and alpha alone, alpha-blended (the fade quad).
extern const StateRecipe kDiffuseOnly;
// Texture colour, texture alpha times the texture factor, alpha-blended, no
// depth, no culling; the caller sets the factor (pulsing marks).
extern const StateRecipe kTextureTimesFactor;
// kTextureTimesFactor drawn as 60-pixel point sprites (frame handles).
extern const StateRecipe kPointMarks;
// Texture colour, texture alpha times vertex alpha, alpha-blended, no depth
// (pre-transformed strips such as the icon overlay).
extern const StateRecipe kTexturedStrip;
// Texture colour and alpha alone, not blended, no depth, no culling, stage 1
// off, sampled linear and clamped as the distortion effects sample their
// scene copy: the copy drawn as those effects draw it where their mask is 0.
extern const StateRecipe kSceneCopy;

}  // namespace recipes
}  // namespace gfx
