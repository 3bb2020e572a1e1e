#pragma once
// The graphics device interface that all scene code draws through. It is
// shaped after the subset of Direct3D 9 and D3DX 9 that the scene uses:
// fixed-function states, textures and render targets, vertex and index
// buffers, compiled effects by technique and pass, meshes and fonts.
// Enumerations carry Direct3D 9's own numbers, so the Direct3D backend passes
// them through unchanged and a recording of a frame reads like a Direct3D trace.
//
// Backends: gfx/d3d9 (the player), the recording device (native tests), and
// later an OpenGL device for Linux.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ds_string.h"
#include "common/math.h"

namespace gfx {

// --- Enumerations (Direct3D 9 values).

enum class RenderState : uint32_t {
  ZEnable = 7,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  TextureFactor = 60,
  Lighting = 137,
  Ambient = 139,
  PointSize = 154,
  PointSpriteEnable = 156,
  PointScaleEnable = 157,
  ColorWriteEnable = 168,
  BlendOp = 171,
};

enum class Blend : uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
};

enum class Cull : uint32_t { None = 1, CW = 2, CCW = 3 };

enum class TextureStageState : uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  // The 2x2 matrix a bump-environment stage applies to its (du, dv) texels
  // before they offset the next stage's texture coordinates (float bits).
  BumpEnvMat00 = 7,
  BumpEnvMat01 = 8,
  BumpEnvMat10 = 9,
  BumpEnvMat11 = 10,
  TexCoordIndex = 11,
  // Luminance = texel l x scale + offset, for BumpEnvMapLuminance (float bits).
  BumpEnvLScale = 22,
  BumpEnvLOffset = 23,
  TextureTransformFlags = 24,
};

// Values of TextureStageState::TextureTransformFlags.
namespace texture_transform {
inline constexpr uint32_t kDisable = 0;
inline constexpr uint32_t kCount2 = 2;  // (u, v) through the stage's texture matrix
}  // namespace texture_transform

enum class TextureOp : uint32_t {
  Disable = 1,
  SelectArg1 = 2,
  SelectArg2 = 3,
  Modulate = 4,
  Modulate2x = 5,
  Modulate4x = 6,
  Add = 7,
  // The stage's (du, dv) texels, through its bump matrix, offset the texture
  // coordinates of the next stage.
  BumpEnvMap = 22,
  BumpEnvMapLuminance = 23,
};

enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3 };

enum class SamplerState : uint32_t {
  AddressU = 1,
  AddressV = 2,
  AddressW = 3,
  BorderColor = 4,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
};

enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };

enum class TransformType : uint32_t {
  View = 2,
  Projection = 3,
  // Texture-coordinate transforms of stages 0 to 7 (TextureTransformFlags
  // turns each on).
  Texture0 = 16,
  Texture1 = 17,
  Texture2 = 18,
  Texture3 = 19,
  Texture4 = 20,
  Texture5 = 21,
  Texture6 = 22,
  Texture7 = 23,
  World = 256,
};

enum class PrimitiveType : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// Flexible vertex format bits.
namespace fvf {
inline constexpr uint32_t kXyz = 0x002;
inline constexpr uint32_t kXyzRhw = 0x004;
inline constexpr uint32_t kNormal = 0x010;
inline constexpr uint32_t kDiffuse = 0x040;
inline constexpr uint32_t kTex1 = 0x100;
inline constexpr uint32_t kTex2 = 0x200;  // two texture coordinate pairs
}  // namespace fvf

enum class Format : uint32_t { Unknown = 0, A8R8G8B8 = 21, X8R8G8B8 = 22, V8U8 = 60 };

enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

namespace usage {
inline constexpr uint32_t kRenderTarget = 0x1;
inline constexpr uint32_t kWriteOnly = 0x8;
inline constexpr uint32_t kDynamic = 0x200;
}  // namespace usage

namespace clear {
inline constexpr uint32_t kTarget = 0x1;
inline constexpr uint32_t kZBuffer = 0x2;
}  // namespace clear

// D3DX image filters for the texture loaders and surface copies.
enum class ImageFilter : uint32_t {
  None = 1,
  Point = 2,
  Linear = 3,
  Triangle = 4,
  Box = 5,
  Default = 0xFFFFFFFF,
};

// --- Resources. All are shared: holders keep a reference, the last one frees.

class Surface {
 public:
  virtual ~Surface() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // A GDI device context on the surface, as an opaque handle, for copying
  // bitmaps into it; null where the backend has none. Give it back with ReleaseDC.
  virtual void* GetDC() { return nullptr; }
  virtual void ReleaseDC(void* /*dc*/) {}
};
using SurfaceRef = std::shared_ptr<Surface>;

class Texture {
 public:
  virtual ~Texture() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual SurfaceRef SurfaceLevel(uint32_t level) = 0;
  // Locks level 0 for writing; `pitch` gets the bytes per row. Null on failure.
  virtual void* Lock(uint32_t& pitch) = 0;
  virtual void Unlock() = 0;
  // The layout of the locked pixels; Unknown where the backend does not say.
  virtual Format PixelFormat() const { return Format::Unknown; }
};
using TextureRef = std::shared_ptr<Texture>;

class VertexBuffer {
 public:
  virtual ~VertexBuffer() = default;
  virtual size_t Size() const = 0;
  // Locks the whole buffer for writing; null on failure.
  virtual void* Lock() = 0;
  virtual void Unlock() = 0;
  // True once the device has let go of the buffer (a reset releases the
  // default pool): it stays empty and every lock fails; only a new one draws.
  virtual bool Lost() const { return false; }
};
using VertexBufferRef = std::shared_ptr<VertexBuffer>;

// 16-bit indices.
class IndexBuffer {
 public:
  virtual ~IndexBuffer() = default;
  virtual size_t Count() const = 0;
  virtual uint16_t* Lock() = 0;
  virtual void Unlock() = 0;
};
using IndexBufferRef = std::shared_ptr<IndexBuffer>;

// A compiled effect, used by technique and passes with named parameters.
class Effect {
 public:
  virtual ~Effect() = default;
  // False when the effect has no technique of that name.
  virtual bool SetTechnique(const char* name) = 0;
  virtual bool HasParameter(const char* name) const = 0;
  virtual void SetFloat(const char* name, float v) = 0;
  virtual void SetVector(const char* name, const Vector4& v) = 0;
  // `count` floats from `values` (a float2, a float3, an array of floats).
  virtual void SetFloatArray(const char* name, const float* values, uint32_t count) = 0;
  virtual void SetMatrix(const char* name, const Matrix& m) = 0;
  virtual void SetTexture(const char* name, Texture* texture) = 0;
  // Returns the number of passes of the current technique.
  virtual uint32_t Begin() = 0;
  virtual void BeginPass(uint32_t pass) = 0;
  virtual void CommitChanges() = 0;
  virtual void EndPass() = 0;
  virtual void End() = 0;
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};
using EffectRef = std::shared_ptr<Effect>;

// A mesh loaded from X-file bytes, in position + normal + one texture
// coordinate layout.
class Mesh {
 public:
  virtual ~Mesh() = default;
  virtual uint32_t VertexCount() const = 0;
  virtual uint32_t FaceCount() const = 0;
  virtual uint32_t SubsetCount() const = 0;
  virtual void DrawSubset(uint32_t subset) = 0;
};
using MeshRef = std::shared_ptr<Mesh>;

struct FontDesc {
  int32_t height = 32;
  uint32_t weight = 700;
  bool italic = false;
  ds_string faceName = u"Arial";
};

class Font {
 public:
  virtual ~Font() = default;
  // Draws `text` into `rect` (left, top, right, bottom) with D3DX text format
  // flags; returns the text height.
  virtual int32_t DrawText(ds_string_view text, const int32_t rect[4], uint32_t format,
                           uint32_t argb) = 0;
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};
using FontRef = std::shared_ptr<Font>;

// How a texture is made from image bytes.
struct TextureLoad {
  uint32_t width = 0;  // 0: the image's own size...
  uint32_t height = 0;
  bool roundToPowerOfTwo = true;  // ...rounded up to powers of two
  uint32_t mipLevels = 1;         // 0: a full chain
  uint32_t usage = 0;
  Format format = Format::Unknown;  // from the file
  Pool pool = Pool::Managed;
  ImageFilter filter = ImageFilter::Triangle;
  ImageFilter mipFilter = ImageFilter::None;
};

// What the loader read from the image.
struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pixels read back from a surface: RGBA bytes, rows from the top.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// --- The device.

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  // Frame.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void Clear(uint32_t flags, uint32_t argb, float z) = 0;

  // States.
  virtual void SetRenderState(RenderState state, uint32_t value) = 0;
  virtual void SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
  virtual void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
  virtual void SetTransform(TransformType type, const Matrix& m) = 0;
  virtual void SetTexture(uint32_t stage, Texture* texture) = 0;
  // A flexible vertex format with no vertex shader bound.
  virtual void SetFVF(uint32_t fvf) = 0;
  virtual void SetStreamSource(VertexBuffer* buffer, uint32_t stride) = 0;
  virtual void SetIndices(IndexBuffer* buffer) = 0;

  // Drawing.
  virtual void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitives) = 0;
  virtual void DrawIndexedPrimitive(PrimitiveType type, uint32_t numVertices, uint32_t startIndex,
                                    uint32_t primitives) = 0;
  // Draws from caller memory (small quads drawn once per frame).
  virtual void DrawPrimitiveUP(PrimitiveType type, uint32_t primitives, const void* vertices,
                               uint32_t stride) = 0;

  // Resources. Null on failure.
  virtual VertexBufferRef CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                             Pool pool) = 0;
  virtual IndexBufferRef CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) = 0;
  virtual TextureRef CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                   Format format, Pool pool) = 0;
  virtual TextureRef CreateTextureFromMemory(const void* bytes, size_t size,
                                             const TextureLoad& load, ImageInfo* info) = 0;
  virtual EffectRef CreateEffect(const void* bytes, size_t size) = 0;
  virtual MeshRef CreateMeshFromX(const void* bytes, size_t size) = 0;
  virtual FontRef CreateFont(const FontDesc& desc) = 0;

  // Render targets.
  virtual SurfaceRef GetRenderTarget() = 0;
  virtual void SetRenderTarget(const SurfaceRef& surface) = 0;
  virtual SurfaceRef GetDepthStencil() = 0;
  virtual void SetDepthStencil(const SurfaceRef& surface) = 0;
  virtual uint32_t BackBufferWidth() const = 0;
  virtual uint32_t BackBufferHeight() const = 0;
  // Copies one surface into another, scaling with `filter`.
  virtual bool CopySurface(const SurfaceRef& dst, const SurfaceRef& src, ImageFilter filter) = 0;
  virtual bool SupportsTextureFormat(Format format) const = 0;
  // The largest texture side the device takes.
  virtual uint32_t MaxTextureSize() const = 0;
  // Reads a render-target surface (null: the back buffer) into `out`, for
  // tests and the offscreen renderer. Call it outside BeginScene/EndScene.
  virtual bool ReadPixels(const SurfaceRef& surface, RgbaImage& out) = 0;
};

// The device of the current scene services (gfx/scene_services.h), set by
// the render host when the device exists.
GraphicsDevice* Device();
void SetDevice(GraphicsDevice* device);

}  // namespace gfx
