#pragma once
// Geometry records: every drawable keeps its geometry in one of these layers
// (a frame with its transforms, a vertex buffer, an optional 16-bit index
// buffer). Records never draw themselves; the light reads them and draws.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/math.h"
#include "gfx/device.h"

// Vertex layouts, packed as the device reads them.
namespace DX_V {

// Position, diffuse colour, one texture coordinate pair (sprites, generated meshes).
struct PCT {
  float x, y, z;
  uint32_t color;
  float u, v;
  static constexpr uint32_t kFVF = gfx::fvf::kXyz | gfx::fvf::kDiffuse | gfx::fvf::kTex1;
};
static_assert(sizeof(PCT) == 24);

// Position and one texture coordinate pair (picture, borders, effect grids).
struct PT {
  float x, y, z;
  float u, v;
  static constexpr uint32_t kFVF = gfx::fvf::kXyz | gfx::fvf::kTex1;
};
static_assert(sizeof(PT) == 20);

// Position, normal and texture coordinates (meshes).
struct PNT {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  static constexpr uint32_t kFVF = gfx::fvf::kXyz | gfx::fvf::kNormal | gfx::fvf::kTex1;
};
static_assert(sizeof(PNT) == 32);

// Position and diffuse colour.
struct PC {
  float x, y, z;
  uint32_t color;
  static constexpr uint32_t kFVF = gfx::fvf::kXyz | gfx::fvf::kDiffuse;
};
static_assert(sizeof(PC) == 16);

// Pre-transformed screen position with colour (the fade quad).
struct TLC {
  float x, y, z, rhw;
  uint32_t color;
  static constexpr uint32_t kFVF = gfx::fvf::kXyzRhw | gfx::fvf::kDiffuse;
};
static_assert(sizeof(TLC) == 20);

// Pre-transformed screen position with colour and texture coordinates (the icon overlay).
struct TLCT {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
  static constexpr uint32_t kFVF = gfx::fvf::kXyzRhw | gfx::fvf::kDiffuse | gfx::fvf::kTex1;
};
static_assert(sizeof(TLCT) == 28);

}  // namespace DX_V

// A frame: the device objects a drawable holds and its transforms.
struct DS_Frame {
  DS_Frame() = default;
  DS_Frame(const DS_Frame&) = delete;
  DS_Frame& operator=(const DS_Frame&) = delete;

  gfx::TextureRef texture;
  gfx::TextureRef extraTexture;
  Matrix world = MatrixIdentity();
  Matrix second = MatrixIdentity();
  bool flag = true;
};

// A vertex buffer of layout V drawn as a strip or a list.
template <class V>
struct DS_SimpleMesh : DS_Frame {
  // Creates a buffer of `count` vertices, releasing any earlier one. False
  // without a device or when the device refuses.
  bool CreateVertexBuffer(uint32_t count, gfx::Pool pool = gfx::Pool::Managed) {
    dynamicCount = 0;
    return MakeVertexBuffer(count, gfx::usage::kWriteOnly, pool);
  }
  // The same for vertices rewritten whole every frame: a dynamic buffer in
  // the default pool, each lock of which discards the old contents instead
  // of waiting until the device has drawn the frames that read them (a lock
  // of a managed buffer waits). A reset releases it; the next Lock makes it
  // again. It starts as zeros (degenerate triangles), not whatever the
  // device's memory held.
  bool CreateDynamicVertexBuffer(uint32_t count) {
    dynamicCount = 0;
    if (!MakeVertexBuffer(count, kDynamicUsage, gfx::Pool::Default)) return false;
    void* p = vertexBuffer->Lock();
    if (!p) {
      vertexBuffer.reset();
      vertexCount = 0;
      return false;
    }
    std::memset(p, 0, sizeof(V) * count);
    vertexBuffer->Unlock();
    dynamicCount = count;
    return true;
  }
  // True while a dynamic buffer waits to be made again (the device let go of
  // it, or making it again failed): the next Lock makes it, with no contents.
  bool VertexBufferLost() const {
    return dynamicCount != 0 && (!vertexBuffer || vertexBuffer->Lost());
  }
  // The whole buffer for writing until Unlock; null when there is none. A
  // lost dynamic buffer is made again first (one try per call, the same
  // size), and `remade`, when given, says so: its old vertices are gone, and
  // so, as with every lock of a dynamic buffer, are any the caller does not
  // write. When making or locking it fails the buffer is dropped (nothing
  // is drawn from memory nobody wrote) and the next call tries again.
  V* Lock(bool* remade = nullptr) {
    if (remade) *remade = false;
    filledBuffer_.reset();  // whatever is written now is not what was filled
    vertices = nullptr;
    if (!VertexBufferLost()) {
      vertices = vertexBuffer ? static_cast<V*>(vertexBuffer->Lock()) : nullptr;
      return vertices;
    }
    MakeVertexBuffer(dynamicCount, kDynamicUsage, gfx::Pool::Default);
    vertexCount = dynamicCount;  // kept while it waits to be made again
    vertices = vertexBuffer ? static_cast<V*>(vertexBuffer->Lock()) : nullptr;
    if (!vertices) {
      vertexBuffer.reset();
      return nullptr;
    }
    if (remade) *remade = true;
    return vertices;
  }
  void Unlock() {
    if (vertexBuffer && vertices) vertexBuffer->Unlock();
    vertices = nullptr;
  }
  // Writes all vertices at once.
  bool Fill(const V* source, uint32_t count) {
    if (count > vertexCount) return false;
    V* dst = Lock();
    if (!dst) return false;
    for (uint32_t i = 0; i < count; ++i) dst[i] = source[i];
    Unlock();
    return true;
  }
  // The same, unless the buffer already holds exactly these vertices from
  // the last call: a managed buffer keeps what was written into it, and
  // locking it again waits until the device has drawn the frames queued
  // that read it. Vertices that change only now and then (borders, a quad
  // over a fixed region) are written through this.
  bool FillIfChanged(const V* source, uint32_t count) {
    if (vertexBuffer && filledBuffer_.lock() == vertexBuffer && filled_.size() == count &&
        std::memcmp(filled_.data(), source, sizeof(V) * count) == 0) {
      return true;
    }
    filledBuffer_.reset();
    if (!Fill(source, count)) return false;
    filled_.assign(source, source + count);
    filledBuffer_ = vertexBuffer;
    return true;
  }

  gfx::VertexBufferRef vertexBuffer;
  V* vertices = nullptr;
  // The vertices the buffer was made for; a dynamic buffer keeps its count
  // while it waits to be made again.
  uint32_t vertexCount = 0;
  gfx::PrimitiveType primitive = gfx::PrimitiveType::TriangleStrip;
  int32_t extra = 0;
  // The vertices of a dynamic buffer, to make it again; 0 for any other.
  uint32_t dynamicCount = 0;

 private:
  static constexpr uint32_t kDynamicUsage = gfx::usage::kDynamic | gfx::usage::kWriteOnly;

  // What the last FillIfChanged wrote, and into which buffer (a buffer made
  // since, or locked since, holds none of it). Not an owner: the mesh lets
  // go of its buffer when the device objects are released.
  std::vector<V> filled_;
  std::weak_ptr<gfx::VertexBuffer> filledBuffer_;

  bool MakeVertexBuffer(uint32_t count, uint32_t usage, gfx::Pool pool) {
    vertexBuffer.reset();
    vertexCount = 0;
    gfx::GraphicsDevice* device = gfx::Device();
    if (!device || count == 0) return false;
    vertexBuffer = device->CreateVertexBuffer(sizeof(V) * count, usage, V::kFVF, pool);
    if (!vertexBuffer) return false;
    vertexCount = count;
    return true;
  }
};

// A vertex buffer with 16-bit indices.
template <class V>
struct DS_IndexedMesh : DS_SimpleMesh<V> {
  bool CreateIndexBuffer(uint32_t count, gfx::Pool pool = gfx::Pool::Managed) {
    indexBuffer.reset();
    indexCount = 0;
    gfx::GraphicsDevice* device = gfx::Device();
    if (!device || count == 0) return false;
    indexBuffer = device->CreateIndexBuffer(count, gfx::usage::kWriteOnly, pool);
    if (!indexBuffer) return false;
    indexCount = count;
    return true;
  }
  uint16_t* LockIndices() {
    indices = indexBuffer ? indexBuffer->Lock() : nullptr;
    return indices;
  }
  void UnlockIndices() {
    if (indexBuffer && indices) indexBuffer->Unlock();
    indices = nullptr;
  }

  gfx::IndexBufferRef indexBuffer;
  uint32_t indexCount = 0;
  uint32_t primitiveCount = 0;
  uint16_t* indices = nullptr;
};

// Sprites: four vertices and six indices (two triangles of a list) each.
template <class V>
struct DS_SpriteArrayT : DS_IndexedMesh<V> {
  DS_SpriteArrayT() { this->primitive = gfx::PrimitiveType::TriangleList; }
};
