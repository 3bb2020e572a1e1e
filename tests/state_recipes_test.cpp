// State recipes: each applies its states in one call and undoes them to the
// resting state in one call, and the light's drawings leave the device at
// rest whatever they drew with.

#include "gfx/state_recipes.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "gfx/geometry.h"
#include "lights/light_2d.h"
#include "tests/test_services.h"

namespace {

using gfx::StateRecipe;
using gfx::StateSetting;
namespace recipes = gfx::recipes;

// Checks that a state recipe sets its states on a device and that undoing it returns them to the
// values of the resting recipe. The first tests run the recipes directly on a recording device;
// the last one goes through the light's drawing calls, looks at the states each recorded draw saw,
// and then at the state left on the device. They share one lookup that returns a marker for a
// state never set, so a missing state fails a comparison instead of passing as zero. A recipe
// missing from this table is not covered by the tests that loop over it.
const StateRecipe* const kAll[] = {
    &recipes::kResting,    &recipes::kTexturedAlpha, &recipes::kTexturedDiffuse,
    &recipes::kAdditive,   &recipes::kDiffuseOnly,   &recipes::kTextureTimesFactor,
    &recipes::kPointMarks, &recipes::kTexturedStrip, &recipes::kSceneCopy};

// Stands for "never set", so it must differ from every value a recipe uses; zero would not do,
// being an ordinary state value.
constexpr uint32_t kUnset = 0xDEADBEEF;

// A state's value as a draw saw it (or as the next draw would); kUnset when never set.
uint32_t ValueIn(const gfx::DrawState& st, const StateSetting& s, uint32_t otherwise = kUnset) {
  // The kind selects which table the state number is looked up in, as the same number may occur in
  // several. The slot matters for stage and sampler states and is ignored for render states.
  switch (s.kind) {
    case StateSetting::Kind::Render:
      return st.RenderStateOr(static_cast<gfx::RenderState>(s.state), otherwise);
    case StateSetting::Kind::Stage:
      return st.StageStateOr(s.slot, static_cast<gfx::TextureStageState>(s.state), otherwise);
    case StateSetting::Kind::Sampler:
      return st.SamplerStateOr(s.slot, static_cast<gfx::SamplerState>(s.state), otherwise);
  }
  return otherwise;
}

uint32_t Current(const gfx::RecordingDevice& d, const StateSetting& s, uint32_t otherwise) {
  return ValueIn(d.State(), s, otherwise);
}

// Every state of the resting set has its resting value on the device.
void ExpectAtRest(const gfx::RecordingDevice& d) {
  // Walks the resting recipe's own settings, so a state added there is checked by each caller
  // without a change here.
  for (const StateSetting& s : recipes::kResting.settings) {
    EXPECT_EQ(Current(d, s, kUnset), s.value)
        << "state " << s.state << " of kind " << static_cast<int>(s.kind) << " slot " << s.slot;
  }
}

TEST(StateRecipes, ApplySetsEveryStateAndUndoReturnsEachToRest) {
  for (const StateRecipe* r : kAll) {
    SCOPED_TRACE(r->name);
    // A fresh device for each recipe, so a state left over by one cannot hide a fault in the next.
    gfx::RecordingDevice d;
    // The resting set has to go on first: Undo restores what the recipe touched, and the remaining
    // states would otherwise still read as unset in ExpectAtRest.
    gfx::Apply(d, recipes::kResting);
    gfx::Apply(d, *r);
    for (const StateSetting& s : r->settings) EXPECT_EQ(Current(d, s, kUnset), s.value);
    gfx::Undo(d, *r);
    ExpectAtRest(d);
  }
}

TEST(StateRecipes, EveryStateARecipeTouchesHasARestingValue) {
  for (const StateRecipe* r : kAll) {
    SCOPED_TRACE(r->name);
    // RestingValue hands back the given fallback when it knows no value, so getting kUnset means
    // Undo would have nothing to return that state to.
    for (const StateSetting& s : r->settings) EXPECT_NE(gfx::RestingValue(s, kUnset), kUnset);
  }
}

TEST(StateRecipes, UndoLeavesStatesOutsideTheRecipeAlone) {
  gfx::RecordingDevice d;
  gfx::Apply(d, recipes::kResting);
  // Both states are set by hand after the resting set, and have to survive an Undo of a recipe
  // that does not contain them.
  d.SetRenderState(gfx::RenderState::FogEnable, 1);
  d.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::CW));
  gfx::Undo(d, recipes::kDiffuseOnly);  // touches neither
  EXPECT_EQ(d.State().RenderStateOr(gfx::RenderState::FogEnable, 0), 1u);
  EXPECT_EQ(d.State().RenderStateOr(gfx::RenderState::CullMode, 0),
            static_cast<uint32_t>(gfx::Cull::CW));
}

// A quad of sprite vertices with its indices.
void MakeQuad(DS_IndexedMesh<DX_V::PCT>& g) {
  ASSERT_TRUE(g.CreateVertexBuffer(4));
  ASSERT_TRUE(g.CreateIndexBuffer(6));
  const DX_V::PCT v[4] = {{0, 0, 0, 0xFFFFFFFF, 0, 0},
                          {0, 1, 0, 0xFFFFFFFF, 0, 1},
                          {1, 0, 0, 0xFFFFFFFF, 1, 0},
                          {1, 1, 0, 0xFFFFFFFF, 1, 1}};
  ASSERT_TRUE(g.Fill(v, 4));
  uint16_t* i = g.LockIndices();
  ASSERT_NE(i, nullptr);
  // Two triangles that share the edge between vertices 1 and 2 and wind the same way, so culling
  // treats both alike.
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  for (int k = 0; k < 6; ++k) i[k] = idx[k];
  g.UnlockIndices();
  g.primitive = gfx::PrimitiveType::TriangleList;
  g.primitiveCount = 2;
}

// Turns the enum values into the plain numbers that states are stored as, to keep the table below
// readable.
uint32_t U(auto v) { return static_cast<uint32_t>(v); }

TEST(StateRecipes, TheLightsDrawingsSeeTheirRecipeAndLeaveTheDeviceAtRest) {
  TestServices services;
  gfx::RecordingDevice& d = services.device;
  DS_2D_Light light;
  // Brings the device to rest before the first drawing; the check that follows makes sure later
  // failures come from a drawing and not from the start.
  light.ResetDeviceObjects();
  ExpectAtRest(d);

  DS_IndexedMesh<DX_V::PCT> sprite;
  MakeQuad(sprite);
  // The texels are never written, since the test reads states and not pixels. These references
  // keep the textures alive while the cases pass raw pointers to them.
  gfx::TextureRef frame = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  gfx::TextureRef overlay = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  using gfx::RenderState;
  using gfx::TextureStageState;

  // An empty list means nothing is checked for that draw. The drawings capture locals by
  // reference, so they must run within this test.
  struct Case {
    const char* name;
    std::function<void()> draw;
    // What the first and the last draw of the case must have seen.
    std::vector<std::pair<StateSetting, uint32_t>> first, last;
  };
  // The zero is a filler: a check uses the setting's kind, slot and state, and takes the expected
  // value from the other half of the pair.
  const auto render = [](RenderState s) { return gfx::Render(s, 0u); };
  const auto stage = [](TextureStageState s) { return gfx::Stage(0, s, 0u); };
  // With an overlay the additive flag shows in the last draw: the frame goes first with
  // InvSrcAlpha, then the overlay with One. Without an overlay the frame itself is drawn with One.
  const Case cases[] = {
      {"additive sprite",
       [&] { light.DrawTexturedMesh(sprite, frame.get(), nullptr, true); },
       {{render(RenderState::DestBlend), U(gfx::Blend::One)},
        {render(RenderState::AlphaBlendEnable), 1},
        {stage(TextureStageState::ColorOp), U(gfx::TextureOp::Modulate)}},
       {}},
      {"sprite with an additive overlay",
       [&] { light.DrawTexturedMesh(sprite, frame.get(), overlay.get(), true); },
       {{render(RenderState::DestBlend), U(gfx::Blend::InvSrcAlpha)},
        {stage(TextureStageState::ColorOp), U(gfx::TextureOp::Modulate)}},
       {{render(RenderState::DestBlend), U(gfx::Blend::One)},
        {stage(TextureStageState::ColorOp), U(gfx::TextureOp::SelectArg1)}}},
      {"mesh without an effect",
       [&] { light.DrawMesh(sprite, nullptr, 2); },
       {{render(RenderState::AlphaBlendEnable), 1},
        {stage(TextureStageState::AlphaOp), U(gfx::TextureOp::SelectArg1)}},
       {}},
      {"fade strip",
       [&] {
         const DX_V::TLC strip[4] = {};
         light.DrawColoredStrip(strip);
       },
       {{stage(TextureStageState::ColorArg1), U(gfx::TextureArg::Diffuse)},
        {stage(TextureStageState::AlphaArg1), U(gfx::TextureArg::Diffuse)}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's draws, so that front and back below belong to this case.
    d.ClearCalls();
    c.draw();
    const auto draws = d.Draws();
    ASSERT_FALSE(draws.empty());
    // Reads the states recorded with the draw, because by now the device itself has already been
    // returned to rest, as the last check of the loop confirms.
    for (const auto& [s, want] : c.first) EXPECT_EQ(ValueIn(draws.front()->draw, s), want);
    for (const auto& [s, want] : c.last) EXPECT_EQ(ValueIn(draws.back()->draw, s), want);
    ExpectAtRest(d);
  }
}

}  // namespace
