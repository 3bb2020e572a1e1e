/*
 * Carries out graphics calls on fake resources and, while recording is on, appends them to calls_.
 * The setters keep state_ current whether or not recording is on, and RecordDraw copies that
 * state, the vertex bytes and the active effect into the call, so a recorded draw stays as it was
 * when buffers and states change later. Creation functions hand out shared pointers while
 * TrackResource keeps weak ones, through which a reset or the destructor releases what callers
 * still hold. Pixels are modelled as one colour per surface in clearColours_, written by Clear and
 * CopySurface and read by ReadPixels.
 */
#include "gfx/recording/recording_device.h"

#include <algorithm>
#include <cstring>

#include "common/ds_string.h"

namespace gfx {
namespace {

// Saturates at 2^31: there is no larger power of two in 32 bits.
uint32_t NextPowerOfTwo(uint32_t v) {
  // Zero gives 1, a power of two gives itself, and 300 gives 512.
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Counts the levels down to 1x1 by halving the larger side, rounding down: 640x480 goes 640, 320,
// 160, 80, 40, 20, 10, 5, 2, 1, which is 10 levels. A zero size still gives 1.
uint32_t FullChain(uint32_t w, uint32_t h) {
  uint32_t levels = 1;
  for (uint32_t m = std::max(w, h); m > 1; m >>= 1) ++levels;
  return levels;
}

uint32_t VerticesFor(PrimitiveType type, uint32_t primitives) {
  // Without this, an empty strip or fan would claim the 1 or 2 vertices that its formula adds: 4
  // triangles in a strip take 6 vertices, but 0 take none.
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

// Both pointers are needed: `p` is what the caller passed and `r` the result of its cast. A null
// object and one that is not a recording resource both give 0.
uint32_t IdOfResource(const void* p, const RecordingResource* r) { return p && r ? r->Id() : 0; }

// A surface that is there to use: one of ours, not released.
const RecordingSurface* LiveSurface(const Surface* s) {
  // The cast of a null pointer is null, so callers may pass a surface that is not there.
  const auto* r = dynamic_cast<const RecordingSurface*>(s);
  return r && !r->Released() ? r : nullptr;
}

}  // namespace

// These two surfaces take the first ids, 1 and 2. They are not passed to TrackResource, so they do
// not show in LiveResources and ReleaseDefaultPool leaves them usable, although their pool is the
// default one.
RecordingDevice::RecordingDevice(uint32_t backBufferWidth, uint32_t backBufferHeight)
    : width_(backBufferWidth), height_(backBufferHeight) {
  backBuffer_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  depthSurface_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  renderTarget_ = backBuffer_;
  depthStencil_ = depthSurface_;
}

RecordingDevice::~RecordingDevice() {
  // Resources refer back to this device, and their methods test Released() before they use it.
  // Marking them here is what lets a caller's shared pointer outlive the device.
  for (const Tracked& t : resources_) {
    if (auto r = t.resource.lock()) r->Release();
  }
}

void RecordingDevice::SetBackBufferSize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  // Asked before the swap: afterwards backBuffer_ is a new object with a new id and the comparison
  // would fail, leaving the old surface bound.
  const bool onBackBuffer = renderTarget_ == backBuffer_;
  backBuffer_ = std::make_shared<RecordingSurface>(NextId(), Pool::Default, width_, height_);
  if (onBackBuffer) renderTarget_ = backBuffer_;
}

void RecordingDevice::Record(Call call) {
  // The one place where calls enter the record. Setters that test recording_ themselves do so to
  // avoid building a call that would be dropped here.
  if (recording_) calls_.push_back(std::move(call));
}

void RecordingDevice::TrackResource(const std::shared_ptr<RecordingResource>& resource,
                                    bool counted) {
  // Dropping dead entries at each addition keeps the list from growing when many short-lived
  // resources are made. The list owns nothing, so tracking does not prolong a resource's life.
  std::erase_if(resources_, [](const Tracked& t) { return t.resource.expired(); });
  resources_.push_back({resource, counted});
}

size_t RecordingDevice::LiveResources(Pool pool) const {
  // A resource stops counting in either of two ways: its last owner lets go, so the weak pointer
  // no longer locks, or it is released while still held.
  return static_cast<size_t>(std::count_if(resources_.begin(), resources_.end(), [&](auto& t) {
    auto r = t.resource.lock();
    return t.counted && r && !r->Released() && r->ResourcePool() == pool;
  }));
}

size_t RecordingDevice::ReleaseDefaultPool() {
  size_t released = 0;
  for (const Tracked& t : resources_) {
    auto r = t.resource.lock();
    // Chosen by pool alone, without regard to `counted`. Resources already released are passed
    // over, so a second call in a row returns 0.
    if (r && !r->Released() && r->ResourcePool() == Pool::Default) {
      r->Release();
      ++released;
    }
  }
  // A reset leaves nothing bound and every state at its default.
  state_ = DrawState{};
  // These are plain pointers to buffers that may just have been released, so a draw after the
  // reset must not find them.
  stream_ = nullptr;
  indices_ = nullptr;
  renderTarget_ = backBuffer_;
  depthStencil_ = depthSurface_;
  return released;
}

uint32_t RecordingDevice::IdOf(const Texture* texture) {
  return IdOfResource(texture, dynamic_cast<const RecordingResource*>(texture));
}

uint32_t RecordingDevice::IdOf(const Surface* surface) {
  return IdOfResource(surface, dynamic_cast<const RecordingResource*>(surface));
}

// The pointers lead into calls_. The next recorded call may move the vector's storage and
// ClearCalls empties it, so use the result before either happens.
std::vector<const Call*> RecordingDevice::CallsOf(CallKind kind) const {
  std::vector<const Call*> out;
  for (const Call& c : calls_) {
    if (c.kind == kind) out.push_back(&c);
  }
  return out;
}

// The same limit on the pointers' life applies as for CallsOf.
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

// --- Frame and states.

bool RecordingDevice::BeginScene() {
  Call c;
  c.kind = CallKind::BeginScene;
  // A scene cannot be opened twice without an EndScene between. A refused attempt is still
  // recorded, with value 0, and leaves inScene_ as it was.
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
  // Cleared without asking whether a scene was open. ReadPixels refuses to work until this has
  // happened.
  inScene_ = false;
}

void RecordingDevice::Clear(uint32_t flags, uint32_t argb, float z) {
  if (recording_) {
    Call c;
    c.kind = CallKind::Clear;
    c.flags = flags;
    c.value = argb;
    c.z = z;
    c.draw = state_;
    Record(std::move(c));
  }
  // Outside the recording test, because ReadPixels and CopySurface need the colour even when no
  // calls are kept. A clear of depth alone leaves the remembered colour unchanged.
  if (flags & clear::kTarget) {
    if (const RecordingSurface* s = LiveSurface(renderTarget_.get()))
      clearColours_[s->Key()] = argb;
  }
}

void RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
  // Set before the recording test, so that State() and the snapshot of a later draw are right even
  // if recording was off at this point.
  state_.renderStates[state] = value;
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetRenderState;
  c.state = static_cast<uint32_t>(state);
  c.value = value;
  Record(std::move(c));
}

void RecordingDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  // Keyed by sampler and state together, so the same state on two samplers is held as two entries.
  state_.samplerStates[{sampler, state}] = value;
  if (!recording_) return;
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
  if (!recording_) return;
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
    case TransformType::Texture0:
    case TransformType::Texture1:
    case TransformType::Texture2:
    case TransformType::Texture3:
    case TransformType::Texture4:
    case TransformType::Texture5:
    case TransformType::Texture6:
    case TransformType::Texture7:
      // The distance from Texture0 is the array index, so Texture3 lands in element 3. This relies
      // on the eight enumerators having consecutive values.
      state_.textureTransforms[static_cast<uint32_t>(type) -
                               static_cast<uint32_t>(TransformType::Texture0)] = m;
      break;
  }
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetTransform;
  c.state = static_cast<uint32_t>(type);
  c.matrix = m;
  Record(std::move(c));
}

void RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
  const uint32_t id = IdOf(texture);
  // A stage past the end of the array is left out of the state, yet the call below still records
  // it with its number.
  if (stage < std::size(state_.textures)) state_.textures[stage] = id;
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetTexture;
  c.index = stage;
  c.resource = id;
  Record(std::move(c));
}

void RecordingDevice::SetFVF(uint32_t fvf) {
  state_.fvf = fvf;
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetFVF;
  c.value = fvf;
  Record(std::move(c));
}

void RecordingDevice::SetStreamSource(VertexBuffer* buffer, uint32_t stride) {
  // Kept as a plain pointer, with no share in ownership: the buffer must stay alive until it is
  // unbound or the last draw from it is done.
  stream_ = buffer;
  state_.stride = stride;
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetStreamSource;
  c.resource = IdOfResource(buffer, dynamic_cast<const RecordingResource*>(buffer));
  c.value = stride;
  Record(std::move(c));
}

void RecordingDevice::SetIndices(IndexBuffer* buffer) {
  indices_ = buffer;
  if (!recording_) return;
  Call c;
  c.kind = CallKind::SetIndices;
  c.resource = IdOfResource(buffer, dynamic_cast<const RecordingResource*>(buffer));
  Record(std::move(c));
}

// --- Drawing.

void RecordingDevice::RecordDraw(Call call, const uint8_t* vertexBytes, size_t vertexBytesSize) {
  // Not kept: nothing to copy.
  if (!recording_) return;
  // A copy, since the caller may lock the buffer again or free its memory as soon as the draw
  // returns.
  if (vertexBytes) call.vertices.assign(vertexBytes, vertexBytes + vertexBytesSize);
  call.draw = state_;
  // An effect is active from its BeginPass to its EndPass. Its technique, pass and parameters are
  // copied as they stand at this draw, so later changes do not reach back into the record.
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
  if (vb && !vb->Released()) {
    const size_t stride = state_.stride;
    // Both the start and the length are clamped to the buffer. With 320 bytes, a stride of 32,
    // startVertex 8 and 2 listed triangles, begin is 256 and n is min(64, 192) = 64: two vertices
    // are kept while vertexCount says 6. Readers must therefore go by the size of the vertex data
    // as well as the count.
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
  const auto* ib = dynamic_cast<const RecordingIndexBuffer*>(indices_);
  if (ib && !ib->Released()) {
    const auto& all = ib->Indices();
    const size_t begin = std::min(all.size(), size_t{startIndex});
    // Clamped as the vertices of DrawPrimitive are: with 6 indices in the buffer, startIndex 3 and
    // 2 listed triangles, 3 indices are kept instead of 6.
    const size_t n = std::min(all.size() - begin, size_t{VerticesFor(type, primitives)});
    c.indices.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                     all.begin() + static_cast<std::ptrdiff_t>(begin + n));
  }
  const auto* vb = dynamic_cast<const RecordingVertexBuffer*>(stream_);
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  if (vb && !vb->Released()) {
    // Copied from the first byte of the buffer, whatever startIndex is, so the recorded indices
    // address the recorded vertices without an offset.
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
  // Written into the state before RecordDraw takes its snapshot, so the recorded draw carries the
  // stride its vertices were laid out with.
  state_.stride = stride;
  const size_t bytes = vertices ? size_t{c.vertexCount} * stride : 0;
  RecordDraw(std::move(c), static_cast<const uint8_t*>(vertices), bytes);
  // As in Direct3D: drawing from memory unbinds stream 0.
  stream_ = nullptr;
  // The stride goes with the stream, so a following DrawPrimitive needs a new SetStreamSource to
  // record any vertices.
  state_.stride = 0;
}

// --- Resources.

VertexBufferRef RecordingDevice::CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                                    Pool pool) {
  Call c;
  c.kind = CallKind::CreateVertexBuffer;
  c.size = bytes;
  c.usage = usage;
  c.value = fvf;
  c.pool = pool;
  std::shared_ptr<RecordingVertexBuffer> vb;
  // A refused creation uses up no id and returns null, but the call is recorded all the same. The
  // other creation functions that can fail work this way too.
  if (bytes > 0 && !refuseVertexBuffers) {
    vb = std::make_shared<RecordingVertexBuffer>(*this, NextId(), pool, bytes);
    TrackResource(vb);
    c.resource = vb->Id();
  }
  Record(std::move(c));
  return vb;
}

IndexBufferRef RecordingDevice::CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) {
  Call c;
  c.kind = CallKind::CreateIndexBuffer;
  // A number of indices, not bytes, unlike the size of a vertex buffer.
  c.size = count;
  c.usage = usage;
  c.pool = pool;
  std::shared_ptr<RecordingIndexBuffer> ib;
  if (count > 0) {
    ib = std::make_shared<RecordingIndexBuffer>(*this, NextId(), pool, count);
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
  // Direct3D keeps render targets in the default pool and refuses dynamic
  // textures in the managed one.
  const bool valid = width > 0 && height > 0 &&
                     !((usage & usage::kRenderTarget) && pool != Pool::Default) &&
                     !((usage & usage::kDynamic) && pool == Pool::Managed);
  if (valid) {
    // Zero levels asks for the full chain, so 256x64 gets 9. Any other number is taken as given,
    // even if it exceeds the chain.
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
  std::vector<uint8_t> pixels;
  if (bytes && DecodeImageSize(static_cast<const uint8_t*>(bytes), size, iw, ih, &pixels)) {
    // An explicit size wins, then rounding up, then the image's own size; each side is decided
    // separately. A 300x200 image with rounding and no explicit size becomes 512x256.
    const uint32_t w = load.width ? load.width : (load.roundToPowerOfTwo ? NextPowerOfTwo(iw) : iw);
    const uint32_t h =
        load.height ? load.height : (load.roundToPowerOfTwo ? NextPowerOfTwo(ih) : ih);
    c.width = w;
    c.height = h;
    c.levels = load.mipLevels == 0 ? FullChain(w, h) : load.mipLevels;
    t = std::make_shared<RecordingTexture>(*this, NextId(), load.pool, w, h, c.levels);
    // Its pixels when the image keeps its size: code that reads a texture
    // back (the alpha outlines, mask reaches) sees what the image holds. Not
    // for the largest images, which a damaged document may hold many of.
    constexpr size_t kLargestKept = size_t{2048} * 2048;
    // The limit is on the number of pixels and not on a side, so 4096x1024 is still kept. A
    // resized texture gets no pixels, as nothing here scales them.
    if (w == iw && h == ih && size_t{w} * h <= kLargestKept) t->SetPixels(std::move(pixels));
    TrackResource(t);
    c.resource = t->Id();
    // The caller gets the size of the image, which differs from that of the texture when it was
    // rounded or overridden. On failure `info` is not written.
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
    // The effect gets its own copy of the bytes, so the caller may free them after this call.
    e = std::make_shared<RecordingEffect>(*this, NextId(), std::vector<uint8_t>(p, p + size));
    TrackResource(e, /*counted=*/false);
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
    uint32_t vertices = 0, faces = 0;
    // The result is not needed: when the counts cannot be read, as in a file that is not in text
    // form, both stay 0 and the mesh is still created.
    ReadXMeshCounts(bytes, size, vertices, faces);
    m = std::make_shared<RecordingMesh>(*this, NextId(), vertices, faces);
    TrackResource(m, /*counted=*/false);
    c.resource = m->Id();
  }
  Record(std::move(c));
  return m;
}

FontRef RecordingDevice::CreateFont(const FontDesc& desc) {
  Call c;
  c.kind = CallKind::CreateFont;
  // The field is unsigned, so a negative height wraps: -12 is recorded as 4294967284.
  c.height = static_cast<uint32_t>(desc.height);
  c.text = ToUtf8(desc.faceName);
  auto f = std::make_shared<RecordingFont>(*this, NextId(), desc);
  TrackResource(f, /*counted=*/false);
  c.resource = f->Id();
  Record(std::move(c));
  return f;
}

// --- Render targets.

SurfaceRef RecordingDevice::GetRenderTarget() { return renderTarget_; }

void RecordingDevice::SetRenderTarget(const SurfaceRef& surface) {
  // Null (or a released surface): back to the back buffer.
  renderTarget_ = LiveSurface(surface.get()) ? surface : backBuffer_;
  const RecordingSurface* s = LiveSurface(renderTarget_.get());
  const bool back = renderTarget_ == backBuffer_;
  // The back buffer is recorded as 0, although its surface has an id of its own. Any other target
  // gives its id here and its owning texture's below, which is 0 for a surface without an owner.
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
  // Null is kept as null and recorded as 0; there is no falling back to the device's own depth
  // surface as SetRenderTarget does for colour.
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
  // Recorded before the surfaces are checked, so a copy that fails is in the record too.
  Record(std::move(c));
  const RecordingSurface* to = LiveSurface(dst.get());
  const RecordingSurface* from = LiveSurface(src.get());
  if (!to || !from) return false;
  auto it = clearColours_.find(from->Key());
  if (it == clearColours_.end()) {
    // The source has no remembered colour, so the destination must lose its own; otherwise it
    // would go on reading as what it held before the copy.
    clearColours_.erase(to->Key());
  } else {
    clearColours_[to->Key()] = it->second;
  }
  return true;
}

bool RecordingDevice::SupportsTextureFormat(Format format) const {
  return std::find(unsupportedFormats.begin(), unsupportedFormats.end(), format) ==
         unsupportedFormats.end();
}

bool RecordingDevice::ReadPixels(const SurfaceRef& surface, RgbaImage& out) {
  const SurfaceRef& target = surface ? surface : backBuffer_;
  const RecordingSurface* s = LiveSurface(target.get());
  // Within a scene nothing can be read back. `out` is untouched when this fails.
  if (!s || inScene_) return false;
  auto it = clearColours_.find(s->Key());
  const uint32_t argb = it == clearColours_.end() ? 0 : it->second;
  out.width = s->Width();
  out.height = s->Height();
  out.rgba.resize(size_t{out.width} * out.height * 4);
  // From packed ARGB to the bytes R, G, B, A: 0x80FF4020 becomes FF 40 20 80. A surface without a
  // remembered colour reads as four zeros.
  const uint8_t px[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  for (size_t i = 0; i < out.rgba.size(); i += 4) std::memcpy(&out.rgba[i], px, 4);
  return true;
}

}  // namespace gfx
