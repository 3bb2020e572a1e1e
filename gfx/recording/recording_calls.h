#pragma once
// What the recording device keeps of each call: its kind, its arguments and,
// for draws, the whole state the draw was made with.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gfx/device.h"

namespace gfx {

// The one list of call kinds: the enumeration and the names come from it.
#define PELLUCIDE_CALL_KINDS(X) \
  X(BeginScene)                 \
  X(EndScene)                   \
  X(Clear)                      \
  X(SetRenderState)             \
  X(SetSamplerState)            \
  X(SetTextureStageState)       \
  X(SetTransform)               \
  X(SetTexture)                 \
  X(SetFVF)                     \
  X(SetStreamSource)            \
  X(SetIndices)                 \
  X(DrawPrimitive)              \
  X(DrawIndexedPrimitive)       \
  X(DrawPrimitiveUP)            \
  X(CreateVertexBuffer)         \
  X(CreateIndexBuffer)          \
  X(CreateTexture)              \
  X(CreateTextureFromMemory)    \
  X(CreateEffect)               \
  X(CreateMesh)                 \
  X(CreateFont)                 \
  X(SetRenderTarget)            \
  X(SetDepthStencil)            \
  X(CopySurface)                \
  X(EffectSetTechnique)         \
  X(EffectBegin)                \
  X(EffectBeginPass)            \
  X(EffectCommitChanges)        \
  X(EffectEndPass)              \
  X(EffectEnd)                  \
  X(EffectLost)                 \
  X(EffectReset)                \
  X(MeshDrawSubset)             \
  X(FontDrawText)               \
  X(FontLost)                   \
  X(FontReset)

enum class CallKind {
#define PELLUCIDE_CALL_KIND_ENUMERATOR(name) name,
  PELLUCIDE_CALL_KINDS(PELLUCIDE_CALL_KIND_ENUMERATOR)
#undef PELLUCIDE_CALL_KIND_ENUMERATOR
};

// "?" for a value outside the list.
const char* CallKindName(CallKind kind);
// The kind of that name; nothing for a name outside the list.
std::optional<CallKind> CallKindNamed(std::string_view name);

// A value an effect parameter was given; textures by resource id (0: none);
// float arrays with the count they were given.
using EffectValue = std::variant<float, Vector4, Matrix, uint32_t, std::vector<float>>;

// The effect in use at a draw, inside BeginPass/EndPass.
struct EffectUse {
  uint32_t effect = 0;  // resource id
  std::string technique;
  uint32_t pass = 0;
  std::map<std::string, EffectValue> parameters;
};

// Everything a draw call was made with.
struct DrawState {
  std::map<RenderState, uint32_t> renderStates;  // set so far
  std::map<std::pair<uint32_t, SamplerState>, uint32_t> samplerStates;
  std::map<std::pair<uint32_t, TextureStageState>, uint32_t> stageStates;
  Matrix world = MatrixIdentity(), view = MatrixIdentity(), projection = MatrixIdentity();
  Matrix textureTransforms[8] = {MatrixIdentity(), MatrixIdentity(), MatrixIdentity(),
                                 MatrixIdentity(), MatrixIdentity(), MatrixIdentity(),
                                 MatrixIdentity(), MatrixIdentity()};  // per stage
  uint32_t textures[8] = {};  // resource ids per stage, 0 for none
  uint32_t fvf = 0;
  uint32_t stride = 0;
  uint32_t renderTarget = 0;         // surface id; 0 is the back buffer
  uint32_t renderTargetTexture = 0;  // the texture that surface belongs to, or 0
  std::optional<EffectUse> effect;

  // A render state as the draw saw it; `otherwise` when it was never set.
  uint32_t RenderStateOr(RenderState s, uint32_t otherwise) const;
  uint32_t SamplerStateOr(uint32_t sampler, SamplerState s, uint32_t otherwise) const;
  uint32_t StageStateOr(uint32_t stage, TextureStageState s, uint32_t otherwise) const;
};

// One call. Which fields mean something depends on the kind:
// - states: `index` (sampler or stage), `state`, `value`;
// - SetTransform: `state` (TransformType), `matrix`;
// - SetTexture: `index` (stage), `resource`;
// - Clear: `flags`, `value` (colour), `z`;
// - SetFVF: `value`; SetStreamSource: `resource`, `value` (stride); SetIndices: `resource`;
// - draws: `primitive`, `start`, `count` (primitives), `vertexCount`; `vertices` holds the
//   bytes of the vertices drawn (for indexed draws, `vertexCount` vertices from 0) and
//   `indices` the indices drawn; `draw` the state the draw was made with;
// - Create*: `resource` (0 when it failed), `width`, `height`, `levels`, `usage`,
//   `value` (Format, or FVF for vertex buffers), `pool`, `size` (bytes or index count);
// - SetRenderTarget, SetDepthStencil: `resource` (surface id, 0: the back buffer/none);
// - CopySurface: `resource` (destination), `source`, `value` (filter);
// - effect calls: `resource` (effect), `text` (technique), `index` (pass);
// - MeshDrawSubset: `resource`, `index`; FontDrawText: `resource`, `text` (UTF-8),
//   `rect`, `flags` (format), `value` (colour).
struct Call {
  CallKind kind{};
  uint32_t index = 0;
  uint32_t state = 0;
  uint32_t value = 0;
  uint32_t flags = 0;
  float z = 0;
  Matrix matrix{};
  uint32_t resource = 0;
  uint32_t source = 0;
  PrimitiveType primitive{};
  uint32_t start = 0;
  uint32_t count = 0;
  uint32_t vertexCount = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  uint32_t width = 0, height = 0, levels = 0, usage = 0;
  Pool pool = Pool::Managed;
  size_t size = 0;
  std::string text;
  int32_t rect[4] = {};
  DrawState draw;

  bool IsDraw() const;
};

}  // namespace gfx
