#include "gfx/recording/recording_device.h"

#include <algorithm>
#include <cstring>

#include "common/ds_string.h"

// Decoding image bytes needs stb_image; a build without it (the Windows
// build, which never uses this device) treats all images as undecodable.
#if __has_include(<stb/stb_image.h>)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define PELLUCIDE_HAVE_STB_IMAGE 1
#endif

namespace gfx {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

uint32_t FullChain(uint32_t w, uint32_t h) {
  uint32_t levels = 1;
  for (uint32_t m = std::max(w, h); m > 1; m >>= 1) ++levels;
  return levels;
}

uint32_t VerticesFor(PrimitiveType type, uint32_t primitives) {
  if (primitives == 0) return 0;
  switch (type) {
    case PrimitiveType::PointList:
      return primitives;
    case PrimitiveType::LineList:
      return primitives * 2;
    case PrimitiveType::LineStrip:
      return primitives + 1;
    case PrimitiveType::TriangleList:
      return primitives * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
      return primitives + 2;
  }
  return 0;
}

// The size of an image in bytes, as the D3DX loaders would read it.
bool DecodeImageSize(const uint8_t* bytes, size_t size, uint32_t& w, uint32_t& h) {
  // DDS: magic, then the header with height and width.
  if (size >= 128 && std::memcmp(bytes, "DDS ", 4) == 0 && ReadU32(bytes + 4) == 124) {
    h = ReadU32(bytes + 12);
    w = ReadU32(bytes + 16);
    return w > 0 && h > 0;
  }
#ifdef PELLUCIDE_HAVE_STB_IMAGE
  if (size == 0 || size > 0x7FFFFFFF) return false;
  int iw = 0, ih = 0, comp = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes, static_cast<int>(size), &iw, &ih, &comp, STBI_rgb_alpha);
  if (!pixels) return false;
  stbi_image_free(pixels);
  w = static_cast<uint32_t>(iw);
  h = static_cast<uint32_t>(ih);
  return true;
#else
  return false;
#endif
}

class RecordingTexture;

class RecordingSurface : public Surface, public RecordingResource {
 public:
  RecordingSurface(uint32_t id, Pool pool, uint32_t w, uint32_t h,
                   std::shared_ptr<RecordingTexture> owner = nullptr, uint32_t level = 0)
      : RecordingResource(id, pool), w_(w), h_(h), owner_(std::move(owner)), level_(level) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  uint32_t OwnerId() const;
  // Stable for the same level of the same texture, whichever surface object.
  uint64_t Key() const { return owner_ ? (uint64_t{OwnerId()} << 32) | level_ : Id(); }

 private:
  uint32_t w_, h_;
  std::shared_ptr<RecordingTexture> owner_;
  uint32_t level_;
};

class RecordingTexture : public Texture,
                         public RecordingResource,
                         public std::enable_shared_from_this<RecordingTexture> {
 public:
  RecordingTexture(RecordingDevice& device, uint32_t id, Pool pool, uint32_t w, uint32_t h,
                   uint32_t levels)
      : RecordingResource(id, pool), device_(device), w_(w), h_(h), levels_(levels) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  SurfaceRef SurfaceLevel(uint32_t level) override {
    if (level >= levels_) return nullptr;
    if (level >= surfaces_.size()) surfaces_.resize(level + 1);
    if (auto s = surfaces_[level].lock()) return s;
    auto s = std::make_shared<RecordingSurface>(
        device_.NextId(), ResourcePool(), std::max(1u, w_ >> level), std::max(1u, h_ >> level),
        shared_from_this(), level);
    device_.TrackResource(s);
    surfaces_[level] = s;
    return s;
  }
  void* Lock(uint32_t& pitch) override {
    pitch = w_ * 4;
    pixels_.resize(size_t{w_} * h_ * 4);
    return pixels_.data();
  }
  void Unlock() override {}

 private:
  RecordingDevice& device_;
  uint32_t w_, h_, levels_;
  std::vector<std::weak_ptr<RecordingSurface>> surfaces_;
  std::vector<uint8_t> pixels_;
};

uint32_t RecordingSurface::OwnerId() const { return owner_ ? owner_->Id() : 0; }

class RecordingVertexBuffer : public VertexBuffer, public RecordingResource {
 public:
  RecordingVertexBuffer(uint32_t id, Pool pool, size_t bytes)
      : RecordingResource(id, pool), bytes_(bytes) {}
  size_t Size() const override { return bytes_.size(); }
  void* Lock() override { return bytes_.data(); }
  void Unlock() override {}
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class RecordingIndexBuffer : public IndexBuffer, public RecordingResource {
 public:
  RecordingIndexBuffer(uint32_t id, Pool pool, size_t count)
      : RecordingResource(id, pool), indices_(count) {}
  size_t Count() const override { return indices_.size(); }
  uint16_t* Lock() override { return indices_.data(); }
  void Unlock() override {}
  const std::vector<uint16_t>& Indices() const { return indices_; }

 private:
  std::vector<uint16_t> indices_;
};

class RecordingMesh : public Mesh, public RecordingResource {
 public:
  RecordingMesh(RecordingDevice& device, uint32_t id)
      : RecordingResource(id, Pool::Managed), device_(device) {}
  uint32_t VertexCount() const override { return 0; }
  uint32_t FaceCount() const override { return 0; }
  uint32_t SubsetCount() const override { return 1; }
  void DrawSubset(uint32_t subset) override {
    Call c;
    c.kind = CallKind::MeshDrawSubset;
    c.resource = Id();
    c.index = subset;
    device_.Record(std::move(c));
  }

 private:
  RecordingDevice& device_;
};

class RecordingFont : public Font, public RecordingResource {
 public:
  RecordingFont(RecordingDevice& device, uint32_t id, FontDesc desc)
      : RecordingResource(id, Pool::Managed), device_(device), desc_(std::move(desc)) {}
  int32_t DrawText(ds_string_view text, const int32_t rect[4], uint32_t format,
                   uint32_t argb) override {
    Call c;
    c.kind = CallKind::FontDrawText;
    c.resource = Id();
    c.text = ToUtf8(text);
    std::copy(rect, rect + 4, c.rect);
    c.flags = format;
    c.value = argb;
    device_.Record(std::move(c));
    return desc_.height;
  }
  void OnLostDevice() override { Simple(CallKind::FontLost); }
  void OnResetDevice() override { Simple(CallKind::FontReset); }

 private:
  void Simple(CallKind kind) {
    Call c;
    c.kind = kind;
    c.resource = Id();
    device_.Record(std::move(c));
  }
  RecordingDevice& device_;
  FontDesc desc_;
};

uint32_t IdOfResource(const void* p, const RecordingResource* r) { return p && r ? r->Id() : 0; }

const RecordingSurface* AsSurface(const Surface* s) {
  return dynamic_cast<const RecordingSurface*>(s);
}

}  // namespace

const char* CallKindName(CallKind kind) {
  static const char* const kNames[] = {
      "BeginScene",           "EndScene",        "Clear",
      "SetRenderState",       "SetSamplerState", "SetTextureStageState",
      "SetTransform",         "SetTexture",      "SetFVF",
      "SetStreamSource",      "SetIndices",      "DrawPrimitive",
      "DrawIndexedPrimitive", "DrawPrimitiveUP", "CreateVertexBuffer",
      "CreateIndexBuffer",    "CreateTexture",   "CreateTextureFromMemory",
      "CreateEffect",         "CreateMesh",      "CreateFont",
      "SetRenderTarget",      "SetDepthStencil", "CopySurface",
      "EffectSetTechnique",   "EffectBegin",     "EffectBeginPass",
      "EffectCommitChanges",  "EffectEndPass",   "EffectEnd",
      "EffectLost",           "EffectReset",     "MeshDrawSubset",
      "FontDrawText",         "FontLost",        "FontReset",
  };
  const auto i = static_cast<size_t>(kind);
  return i < std::size(kNames) ? kNames[i] : "?";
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

// --- Effect.

RecordingEffect::RecordingEffect(RecordingDevice& device, uint32_t id, std::vector<uint8_t> bytes)
    : RecordingResource(id, Pool::Managed), device_(device), bytes_(std::move(bytes)) {}

bool RecordingEffect::NamedInBytes(const char* name) const {
  if (bytes_.size() < 4 || ReadU32(bytes_.data()) != 0xFEFF0901u) return true;
  // A length (with the NUL), the characters, the NUL.
  const size_t n = std::strlen(name);
  if (n == 0) return false;
  for (size_t i = 0; i + 4 + n + 1 <= bytes_.size(); ++i) {
    if (ReadU32(&bytes_[i]) == n + 1 && std::memcmp(&bytes_[i + 4], name, n) == 0 &&
        bytes_[i + 4 + n] == 0) {
      return true;
    }
  }
  return false;
}

bool RecordingEffect::SetTechnique(const char* name) {
  const bool ok = name && NamedInBytes(name);
  Call c;
  c.kind = CallKind::EffectSetTechnique;
  c.resource = Id();
  c.text = name ? name : "";
  c.value = ok ? 1 : 0;
  device_.Record(std::move(c));
  if (ok) technique_ = name;
  return ok;
}

bool RecordingEffect::HasParameter(const char* name) const { return name && NamedInBytes(name); }

void RecordingEffect::SetFloat(const char* name, float v) { parameters_[name] = v; }
void RecordingEffect::SetVector(const char* name, const Vector4& v) { parameters_[name] = v; }
void RecordingEffect::SetMatrix(const char* name, const Matrix& m) { parameters_[name] = m; }
void RecordingEffect::SetTexture(const char* name, Texture* texture) {
  parameters_[name] = RecordingDevice::IdOf(texture);
}

uint32_t RecordingEffect::Begin() {
  Call c;
  c.kind = CallKind::EffectBegin;
  c.resource = Id();
  c.text = technique_;
  c.value = passes_;
  device_.Record(std::move(c));
  return passes_;
}

void RecordingEffect::BeginPass(uint32_t pass) {
  pass_ = pass;
  inPass_ = true;
  device_.SetActiveEffect(this);
  Call c;
  c.kind = CallKind::EffectBeginPass;
  c.resource = Id();
  c.text = technique_;
  c.index = pass;
  c.draw.effect = EffectUse{Id(), technique_, pass, parameters_};
  device_.Record(std::move(c));
}

void RecordingEffect::CommitChanges() {
  Call c;
  c.kind = CallKind::EffectCommitChanges;
  c.resource = Id();
  c.text = technique_;
  c.index = pass_;
  c.draw.effect = EffectUse{Id(), technique_, pass_, parameters_};
  device_.Record(std::move(c));
}

void RecordingEffect::EndPass() {
  inPass_ = false;
  if (device_.ActiveEffect() == this) device_.SetActiveEffect(nullptr);
  Call c;
  c.kind = CallKind::EffectEndPass;
  c.resource = Id();
  c.text = technique_;
  c.index = pass_;
  device_.Record(std::move(c));
}

void RecordingEffect::End() {
  Call c;
  c.kind = CallKind::EffectEnd;
  c.resource = Id();
  c.text = technique_;
  device_.Record(std::move(c));
}

void RecordingEffect::OnLostDevice() {
  Call c;
  c.kind = CallKind::EffectLost;
  c.resource = Id();
  device_.Record(std::move(c));
}

void RecordingEffect::OnResetDevice() {
  Call c;
  c.kind = CallKind::EffectReset;
  c.resource = Id();
  device_.Record(std::move(c));
}

// --- Device.

RecordingDevice::RecordingDevice(uint32_t backBufferWidth, uint32_t backBufferHeight)
    : width_(backBufferWidth), height_(backBufferHeight) {
  backBuffer_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  depthSurface_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  renderTarget_ = backBuffer_;
  depthStencil_ = depthSurface_;
}

RecordingDevice::~RecordingDevice() = default;

void RecordingDevice::SetBackBufferSize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  const bool onBackBuffer = renderTarget_ == backBuffer_;
  backBuffer_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  if (onBackBuffer) renderTarget_ = backBuffer_;
}

void RecordingDevice::Record(Call call) {
  if (recording_) calls_.push_back(std::move(call));
}

void RecordingDevice::TrackResource(const std::shared_ptr<RecordingResource>& resource) {
  std::erase_if(resources_, [](const std::weak_ptr<RecordingResource>& w) { return w.expired(); });
  resources_.push_back(resource);
}

size_t RecordingDevice::LiveResources(Pool pool) const {
  return static_cast<size_t>(std::count_if(resources_.begin(), resources_.end(), [&](auto& w) {
    auto r = w.lock();
    return r && r->ResourcePool() == pool;
  }));
}

uint32_t RecordingDevice::IdOf(const Texture* texture) {
  return IdOfResource(texture, dynamic_cast<const RecordingResource*>(texture));
}

uint32_t RecordingDevice::IdOf(const Surface* surface) {
  return IdOfResource(surface, dynamic_cast<const RecordingResource*>(surface));
}

std::vector<const Call*> RecordingDevice::CallsOf(CallKind kind) const {
  std::vector<const Call*> out;
  for (const Call& c : calls_) {
    if (c.kind == kind) out.push_back(&c);
  }
  return out;
}

std::vector<const Call*> RecordingDevice::Draws() const {
  std::vector<const Call*> out;
  for (const Call& c : calls_) {
    if (c.IsDraw()) out.push_back(&c);
  }
  return out;
}

size_t RecordingDevice::CountOf(CallKind kind) const {
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.kind == kind; }));
}

bool RecordingDevice::BeginScene() {
  Call c;
  c.kind = CallKind::BeginScene;
  const bool ok = !failBeginScene && !inScene_;
  c.value = ok ? 1 : 0;
  Record(std::move(c));
  if (ok) inScene_ = true;
  return ok;
}

void RecordingDevice::EndScene() {
  Call c;
  c.kind = CallKind::EndScene;
  Record(std::move(c));
  inScene_ = false;
}

void RecordingDevice::Clear(uint32_t flags, uint32_t argb, float z) {
  Call c;
  c.kind = CallKind::Clear;
  c.flags = flags;
  c.value = argb;
  c.z = z;
  c.draw = state_;
  Record(std::move(c));
  if (flags & clear::kTarget) {
    if (const RecordingSurface* s = AsSurface(renderTarget_.get())) clearColours_[s->Key()] = argb;
  }
}

void RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
  state_.renderStates[state] = value;
  Call c;
  c.kind = CallKind::SetRenderState;
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  Record(std::move(c));
}

void RecordingDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  state_.samplerStates[{sampler, state}] = value;
  Call c;
  c.kind = CallKind::SetSamplerState;
  c.index = sampler;
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  Record(std::move(c));
}

void RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState state,
                                           uint32_t value) {
  state_.stageStates[{stage, state}] = value;
  Call c;
  c.kind = CallKind::SetTextureStageState;
  c.index = stage;
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  Record(std::move(c));
}

void RecordingDevice::SetTransform(TransformType type, const Matrix& m) {
  switch (type) {
    case TransformType::World:
      state_.world = m;
      break;
    case TransformType::View:
      state_.view = m;
      break;
    case TransformType::Projection:
      state_.projection = m;
      break;
  }
  Call c;
  c.kind = CallKind::SetTransform;
  c.state = static_cast<uint32_t>(type);
  c.matrix = m;
  Record(std::move(c));
}

void RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
  const uint32_t id = IdOf(texture);
  if (stage < std::size(state_.textures)) state_.textures[stage] = id;
  Call c;
  c.kind = CallKind::SetTexture;
  c.index = stage;
  c.resource = id;
  Record(std::move(c));
}

void RecordingDevice::SetFVF(uint32_t fvf) {
  state_.fvf = fvf;
  Call c;
  c.kind = CallKind::SetFVF;
  c.value = fvf;
  Record(std::move(c));
}

void RecordingDevice::SetStreamSource(VertexBuffer* buffer, uint32_t stride) {
  stream_ = buffer;
  state_.stride = stride;
  Call c;
  c.kind = CallKind::SetStreamSource;
  c.resource = IdOfResource(buffer, dynamic_cast<const RecordingResource*>(buffer));
  c.value = stride;
  Record(std::move(c));
}

void RecordingDevice::SetIndices(IndexBuffer* buffer) {
  indices_ = buffer;
  Call c;
  c.kind = CallKind::SetIndices;
  c.resource = IdOfResource(buffer, dynamic_cast<const RecordingResource*>(buffer));
  Record(std::move(c));
}

void RecordingDevice::RecordDraw(Call call, const uint8_t* vertexBytes, size_t vertexBytesSize) {
  if (vertexBytes) call.vertices.assign(vertexBytes, vertexBytes + vertexBytesSize);
  call.draw = state_;
  if (activeEffect_) {
    call.draw.effect = EffectUse{activeEffect_->Id(), activeEffect_->Technique(),
                                 activeEffect_->Pass(), activeEffect_->Parameters()};
  }
  Record(std::move(call));
}

void RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitives) {
  Call c;
  c.kind = CallKind::DrawPrimitive;
  c.primitive = type;
  c.start = startVertex;
  c.count = primitives;
  c.vertexCount = VerticesFor(type, primitives);
  const auto* vb = dynamic_cast<const RecordingVertexBuffer*>(stream_);
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  if (vb) {
    const size_t stride = state_.stride;
    const size_t begin = std::min(vb->Bytes().size(), size_t{startVertex} * stride);
    n = std::min(vb->Bytes().size() - begin, size_t{c.vertexCount} * stride);
    bytes = vb->Bytes().data() + begin;
  }
  RecordDraw(std::move(c), bytes, n);
}

void RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t numVertices,
                                           uint32_t startIndex, uint32_t primitives) {
  Call c;
  c.kind = CallKind::DrawIndexedPrimitive;
  c.primitive = type;
  c.start = startIndex;
  c.count = primitives;
  c.vertexCount = numVertices;
  if (const auto* ib = dynamic_cast<const RecordingIndexBuffer*>(indices_)) {
    const auto& all = ib->Indices();
    const size_t begin = std::min(all.size(), size_t{startIndex});
    const size_t n = std::min(all.size() - begin, size_t{VerticesFor(type, primitives)});
    c.indices.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                     all.begin() + static_cast<std::ptrdiff_t>(begin + n));
  }
  const auto* vb = dynamic_cast<const RecordingVertexBuffer*>(stream_);
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  if (vb) {
    n = std::min(vb->Bytes().size(), size_t{numVertices} * state_.stride);
    bytes = vb->Bytes().data();
  }
  RecordDraw(std::move(c), bytes, n);
}

void RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitives, const void* vertices,
                                      uint32_t stride) {
  Call c;
  c.kind = CallKind::DrawPrimitiveUP;
  c.primitive = type;
  c.count = primitives;
  c.vertexCount = VerticesFor(type, primitives);
  state_.stride = stride;
  const size_t bytes = vertices ? size_t{c.vertexCount} * stride : 0;
  RecordDraw(std::move(c), static_cast<const uint8_t*>(vertices), bytes);
  // As in Direct3D: drawing from memory unbinds stream 0.
  stream_ = nullptr;
  state_.stride = 0;
}

VertexBufferRef RecordingDevice::CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                                    Pool pool) {
  Call c;
  c.kind = CallKind::CreateVertexBuffer;
  c.size = bytes;
  c.usage = usage;
  c.value = fvf;
  c.pool = pool;
  std::shared_ptr<RecordingVertexBuffer> vb;
  if (bytes > 0) {
    vb = std::make_shared<RecordingVertexBuffer>(NextId(), pool, bytes);
    TrackResource(vb);
    c.resource = vb->Id();
  }
  Record(std::move(c));
  return vb;
}

IndexBufferRef RecordingDevice::CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) {
  Call c;
  c.kind = CallKind::CreateIndexBuffer;
  c.size = count;
  c.usage = usage;
  c.pool = pool;
  std::shared_ptr<RecordingIndexBuffer> ib;
  if (count > 0) {
    ib = std::make_shared<RecordingIndexBuffer>(NextId(), pool, count);
    TrackResource(ib);
    c.resource = ib->Id();
  }
  Record(std::move(c));
  return ib;
}

TextureRef RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                          uint32_t usage, Format format, Pool pool) {
  Call c;
  c.kind = CallKind::CreateTexture;
  c.width = width;
  c.height = height;
  c.usage = usage;
  c.value = static_cast<uint32_t>(format);
  c.pool = pool;
  std::shared_ptr<RecordingTexture> t;
  // Direct3D refuses render targets outside the default pool.
  const bool valid = width > 0 && height > 0 &&
                     !((usage & (usage::kRenderTarget | usage::kDynamic)) && pool == Pool::Managed);
  if (valid) {
    c.levels = levels == 0 ? FullChain(width, height) : levels;
    t = std::make_shared<RecordingTexture>(*this, NextId(), pool, width, height, c.levels);
    TrackResource(t);
    c.resource = t->Id();
  }
  Record(std::move(c));
  return t;
}

TextureRef RecordingDevice::CreateTextureFromMemory(const void* bytes, size_t size,
                                                    const TextureLoad& load, ImageInfo* info) {
  Call c;
  c.kind = CallKind::CreateTextureFromMemory;
  c.size = size;
  c.usage = load.usage;
  c.value = static_cast<uint32_t>(load.format);
  c.pool = load.pool;
  c.flags = static_cast<uint32_t>(load.filter);
  uint32_t iw = 0, ih = 0;
  std::shared_ptr<RecordingTexture> t;
  if (bytes && DecodeImageSize(static_cast<const uint8_t*>(bytes), size, iw, ih)) {
    const uint32_t w = load.width ? load.width : (load.roundToPowerOfTwo ? NextPowerOfTwo(iw) : iw);
    const uint32_t h =
        load.height ? load.height : (load.roundToPowerOfTwo ? NextPowerOfTwo(ih) : ih);
    c.width = w;
    c.height = h;
    c.levels = load.mipLevels == 0 ? FullChain(w, h) : load.mipLevels;
    t = std::make_shared<RecordingTexture>(*this, NextId(), load.pool, w, h, c.levels);
    TrackResource(t);
    c.resource = t->Id();
    if (info) *info = ImageInfo{iw, ih};
  }
  Record(std::move(c));
  return t;
}

EffectRef RecordingDevice::CreateEffect(const void* bytes, size_t size) {
  Call c;
  c.kind = CallKind::CreateEffect;
  c.size = size;
  std::shared_ptr<RecordingEffect> e;
  if (bytes && size > 0 && !refuseEffects) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    e = std::make_shared<RecordingEffect>(*this, NextId(), std::vector<uint8_t>(p, p + size));
    c.resource = e->Id();
  }
  Record(std::move(c));
  return e;
}

MeshRef RecordingDevice::CreateMeshFromX(const void* bytes, size_t size) {
  Call c;
  c.kind = CallKind::CreateMesh;
  c.size = size;
  std::shared_ptr<RecordingMesh> m;
  // X files start with "xof ".
  if (bytes && size >= 16 && std::memcmp(bytes, "xof ", 4) == 0) {
    m = std::make_shared<RecordingMesh>(*this, NextId());
    c.resource = m->Id();
  }
  Record(std::move(c));
  return m;
}

FontRef RecordingDevice::CreateFont(const FontDesc& desc) {
  Call c;
  c.kind = CallKind::CreateFont;
  c.height = static_cast<uint32_t>(desc.height);
  c.text = ToUtf8(desc.faceName);
  auto f = std::make_shared<RecordingFont>(*this, NextId(), desc);
  c.resource = f->Id();
  Record(std::move(c));
  return f;
}

SurfaceRef RecordingDevice::GetRenderTarget() { return renderTarget_; }

void RecordingDevice::SetRenderTarget(const SurfaceRef& surface) {
  renderTarget_ = surface ? surface : backBuffer_;
  const RecordingSurface* s = AsSurface(renderTarget_.get());
  const bool back = renderTarget_ == backBuffer_;
  state_.renderTarget = back ? 0 : IdOf(renderTarget_.get());
  state_.renderTargetTexture = back || !s ? 0 : s->OwnerId();
  Call c;
  c.kind = CallKind::SetRenderTarget;
  c.resource = state_.renderTarget;
  c.source = state_.renderTargetTexture;
  Record(std::move(c));
}

SurfaceRef RecordingDevice::GetDepthStencil() { return depthStencil_; }

void RecordingDevice::SetDepthStencil(const SurfaceRef& surface) {
  depthStencil_ = surface;
  Call c;
  c.kind = CallKind::SetDepthStencil;
  c.resource = IdOf(surface.get());
  Record(std::move(c));
}

bool RecordingDevice::CopySurface(const SurfaceRef& dst, const SurfaceRef& src,
                                  ImageFilter filter) {
  Call c;
  c.kind = CallKind::CopySurface;
  c.resource = IdOf(dst.get());
  c.source = IdOf(src.get());
  c.value = static_cast<uint32_t>(filter);
  Record(std::move(c));
  return dst && src;
}

bool RecordingDevice::SupportsTextureFormat(Format format) const {
  return std::find(unsupportedFormats.begin(), unsupportedFormats.end(), format) ==
         unsupportedFormats.end();
}

bool RecordingDevice::ReadPixels(const SurfaceRef& surface, RgbaImage& out) {
  const SurfaceRef& target = surface ? surface : backBuffer_;
  const RecordingSurface* s = AsSurface(target.get());
  if (!s || inScene_) return false;
  auto it = clearColours_.find(s->Key());
  const uint32_t argb = it == clearColours_.end() ? 0 : it->second;
  out.width = s->Width();
  out.height = s->Height();
  out.rgba.resize(size_t{out.width} * out.height * 4);
  const uint8_t px[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  for (size_t i = 0; i < out.rgba.size(); i += 4) std::memcpy(&out.rgba[i], px, 4);
  return true;
}

// --- Framework.

namespace {

class FakeCandidate : public DeviceCandidate {
 public:
  FakeCandidate(uint32_t caps, Format adapter, bool v8u8)
      : caps_(caps), adapter_(adapter), v8u8_(v8u8) {}
  uint32_t TextureOpCaps() const override { return caps_; }
  Format AdapterFormat() const override { return adapter_; }
  bool SupportsTextureFormat(Format f) const override { return f != Format::V8U8 || v8u8_; }

 private:
  uint32_t caps_;
  Format adapter_;
  bool v8u8_;
};

}  // namespace

RecordingFramework::RecordingFramework() = default;

RecordingFramework::~RecordingFramework() { DestroyDevice(); }

void RecordingFramework::SetCallbacks(DeviceCallbacks* callbacks) { callbacks_ = callbacks; }

bool RecordingFramework::WindowSize(void* /*window*/, uint32_t& width, uint32_t& height) {
  if (!windowValid) return false;
  width = windowWidth;
  height = windowHeight;
  return true;
}

bool RecordingFramework::Init() {
  events.push_back("Init");
  initialized_ = initSucceeds;
  time_ = lastTime_ = 0;
  return initialized_;
}

bool RecordingFramework::SetWindow(void* window) {
  events.push_back("SetWindow");
  window_ = window;
  return initialized_ && windowValid;
}

bool RecordingFramework::CreateDevice(uint32_t width, uint32_t height) {
  events.push_back("CreateDevice");
  if (!initialized_) return false;
  settings = DeviceSettings{width, height, true, SwapEffect::Discard, present_interval::kImmediate};
  const FakeCandidate candidate(textureOpCaps, adapterFormat, v8u8Supported);
  acceptable = true;
  if (callbacks_) {
    events.push_back("IsDeviceAcceptable");
    acceptable = callbacks_->IsDeviceAcceptable(candidate);
    if (!acceptable) return false;
    events.push_back("ModifyDeviceSettings");
    callbacks_->ModifyDeviceSettings(settings);
  }
  device_ = std::make_unique<RecordingDevice>(settings.backBufferWidth, settings.backBufferHeight);
  if (v8u8Supported) {
    device_->unsupportedFormats.clear();
  } else {
    device_->unsupportedFormats.push_back(Format::V8U8);
  }
  if (callbacks_) {
    events.push_back("OnDeviceCreated");
    if (!callbacks_->OnDeviceCreated(*device_)) {
      events.push_back("OnDeviceDestroyed");
      callbacks_->OnDeviceDestroyed();
      device_.reset();
      return false;
    }
    events.push_back("OnDeviceReset");
    callbacks_->OnDeviceReset(*device_);
  }
  return true;
}

GraphicsDevice* RecordingFramework::Device() { return device_.get(); }

void RecordingFramework::Render3DEnvironment() {
  if (!device_ || renderingPaused_) return;
  if (lost_) {
    lost_ = false;
    if (!Reset3DEnvironment()) return;
  }
  if (!timePaused_) time_ += frameStep;
  const auto elapsed = static_cast<float>(time_ - lastTime_);
  lastTime_ = time_;
  if (callbacks_) {
    events.push_back("OnFrameMove");
    callbacks_->OnFrameMove(time_, elapsed);
    events.push_back("OnFrameRender");
    callbacks_->OnFrameRender(time_, elapsed);
  }
  Present();
}

bool RecordingFramework::Present() {
  events.push_back("Present");
  ++presents;
  return true;
}

bool RecordingFramework::Reset3DEnvironment() {
  if (!device_) return false;
  if (callbacks_) {
    events.push_back("OnDeviceLost");
    callbacks_->OnDeviceLost();
    events.push_back("OnDeviceReset");
    callbacks_->OnDeviceReset(*device_);
  }
  return true;
}

void RecordingFramework::Pause(bool pauseTime, bool pauseRendering) {
  timePaused_ = pauseTime;
  renderingPaused_ = pauseRendering;
}

void RecordingFramework::Shutdown() { DestroyDevice(); }

void RecordingFramework::DestroyDevice() {
  if (!device_) return;
  if (callbacks_) {
    events.push_back("OnDeviceLost");
    callbacks_->OnDeviceLost();
    events.push_back("OnDeviceDestroyed");
    callbacks_->OnDeviceDestroyed();
  }
  device_.reset();
}

}  // namespace gfx
