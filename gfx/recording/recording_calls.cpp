/*
 * Turns call kinds into names and back by expanding the one kind list, and looks up recorded
 * states with a fallback chosen by the caller, so that a state never set can be told from one set
 * to zero.
 */
#include "gfx/recording/recording_calls.h"

namespace gfx {

const char* CallKindName(CallKind kind) {
  switch (kind) {
#define PELLUCIDE_CALL_KIND_NAME(name) \
  case CallKind::name:                 \
    return #name;
    PELLUCIDE_CALL_KINDS(PELLUCIDE_CALL_KIND_NAME)
#undef PELLUCIDE_CALL_KIND_NAME
  }
  return "?";
}

std::optional<CallKind> CallKindNamed(std::string_view name) {
#define PELLUCIDE_CALL_KIND_MATCH(kind) \
  if (name == #kind) return CallKind::kind;
  // Expands to one exact, case-sensitive comparison per kind, in list order: "Clear" gives
  // CallKind::Clear, while "clear" and the empty name fall through to nothing.
  PELLUCIDE_CALL_KINDS(PELLUCIDE_CALL_KIND_MATCH)
#undef PELLUCIDE_CALL_KIND_MATCH
  return std::nullopt;
}

uint32_t DrawState::RenderStateOr(RenderState s, uint32_t otherwise) const {
  auto it = renderStates.find(s);
  return it == renderStates.end() ? otherwise : it->second;
}

uint32_t DrawState::SamplerStateOr(uint32_t sampler, SamplerState s, uint32_t otherwise) const {
  auto it = samplerStates.find({sampler, s});
  return it == samplerStates.end() ? otherwise : it->second;
}

uint32_t DrawState::StageStateOr(uint32_t stage, TextureStageState s, uint32_t otherwise) const {
  auto it = stageStates.find({stage, s});
  return it == stageStates.end() ? otherwise : it->second;
}

bool Call::IsDraw() const {
  return kind == CallKind::DrawPrimitive || kind == CallKind::DrawIndexedPrimitive ||
         kind == CallKind::DrawPrimitiveUP;
}

}  // namespace gfx
