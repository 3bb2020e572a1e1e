/*
 * Carries out the engine's device interface on Direct3D 9 and D3DX by wrapping COM objects in
 * shared wrappers that callers hold. A resource list keeps weak references to the wrappers, so it
 * can make them drop their COM objects while callers still hold them. An emptied wrapper then
 * answers with null, zero or no effect instead of touching a dead object. Before a device reset,
 * the default-pool release must run, and effects and fonts must get their lost-device call; their
 * reset call follows once the device is back. Creation failures come back as null references, not
 * exceptions.
 */
#include "gfx/d3d9/d3d9_device.h"

#include <algorithm>
#include <cstring>

namespace gfx::d3d9 {
namespace {

// These casts pass the number through unchanged, so the engine's enumerators must keep the same
// values as Direct3D's. A new enumerator with another value would compile and reach the driver
// wrongly.
D3DFORMAT ToD3D(Format f) { return static_cast<D3DFORMAT>(f); }
D3DPOOL ToD3D(Pool p) { return static_cast<D3DPOOL>(p); }
D3DPRIMITIVETYPE ToD3D(PrimitiveType t) { return static_cast<D3DPRIMITIVETYPE>(t); }

// Only the usages Direct3D takes for the resource kind.
constexpr DWORD kTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
// Other bits are masked off before creation, so a write-only buffer also asked to be a render
// target is made write-only. The wrapper stores the masked value, which keeps its later lock flags
// in step with how the buffer was really created.
constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// Managed resources cannot be dynamic; default-pool dynamic ones are locked
// with discard.
DWORD LockFlags(DWORD usage) { return (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0; }

class D3D9VertexBuffer : public VertexBuffer, public DeviceObject {
 public:
  D3D9VertexBuffer(ComPtr<IDirect3DVertexBuffer9> vb, size_t size, D3DPOOL pool, DWORD usage)
      : vb_(std::move(vb)), size_(size), pool_(pool), usage_(usage) {}
  size_t Size() const override { return size_; }
  // Locks the whole buffer. A dynamic buffer is locked with discard, so its old contents are gone
  // and the caller must write again all it means to draw. Null means released or not lockable.
  void* Lock() override {
    void* p = nullptr;
    if (!vb_ || FAILED(vb_->Lock(0, 0, &p, LockFlags(usage_)))) return nullptr;
    return p;
  }
  void Unlock() override {
    if (vb_) vb_->Unlock();
  }
  // Once released, the wrapper never gets a buffer back: the pointer is set only in the
  // constructor. The owner must create a new buffer.
  bool Lost() const override { return !vb_; }
  bool InDefaultPool() const override { return pool_ == D3DPOOL_DEFAULT; }
  void ReleaseDeviceObject() override { vb_.Reset(); }
  bool HoldsDeviceObject() const override { return vb_.Get() != nullptr; }
  IDirect3DVertexBuffer9* Native() const { return vb_.Get(); }

 private:
  ComPtr<IDirect3DVertexBuffer9> vb_;
  size_t size_;
  D3DPOOL pool_;
  DWORD usage_;
};

class D3D9IndexBuffer : public IndexBuffer, public DeviceObject {
 public:
  D3D9IndexBuffer(ComPtr<IDirect3DIndexBuffer9> ib, size_t count, D3DPOOL pool, DWORD usage)
      : ib_(std::move(ib)), count_(count), pool_(pool), usage_(usage) {}
  // Counted in 16-bit indices, not bytes, unlike the vertex buffer's size.
  size_t Count() const override { return count_; }
  uint16_t* Lock() override {
    void* p = nullptr;
    if (!ib_ || FAILED(ib_->Lock(0, 0, &p, LockFlags(usage_)))) return nullptr;
    return static_cast<uint16_t*>(p);
  }
  void Unlock() override {
    if (ib_) ib_->Unlock();
  }
  bool InDefaultPool() const override { return pool_ == D3DPOOL_DEFAULT; }
  void ReleaseDeviceObject() override { ib_.Reset(); }
  bool HoldsDeviceObject() const override { return ib_.Get() != nullptr; }
  IDirect3DIndexBuffer9* Native() const { return ib_.Get(); }

 private:
  ComPtr<IDirect3DIndexBuffer9> ib_;
  size_t count_;
  D3DPOOL pool_;
  DWORD usage_;
};

class D3D9Effect : public Effect, public DeviceObject {
 public:
  explicit D3D9Effect(ComPtr<ID3DXEffect> fx) : fx_(std::move(fx)) {}
  // The name is looked up first, so an unknown technique returns false and leaves the current one
  // selected.
  bool SetTechnique(const char* name) override {
    if (!fx_ || !name) return false;
    D3DXHANDLE t = fx_->GetTechniqueByName(name);
    return t && SUCCEEDED(fx_->SetTechnique(t));
  }
  bool HasParameter(const char* name) const override {
    return fx_ && name && fx_->GetParameterByName(nullptr, name) != nullptr;
  }
  // D3DX takes parameter names where it takes handles.
  void SetFloat(const char* name, float v) override {
    if (fx_) fx_->SetFloat(name, v);
  }
  void SetVector(const char* name, const Vector4& v) override {
    if (fx_) fx_->SetVector(name, reinterpret_cast<const D3DXVECTOR4*>(&v));
  }
  void SetFloatArray(const char* name, const float* values, uint32_t count) override {
    if (fx_ && values) fx_->SetFloatArray(name, values, count);
  }
  void SetMatrix(const char* name, const Matrix& m) override {
    if (fx_) fx_->SetMatrix(name, reinterpret_cast<const D3DXMATRIX*>(&m));
  }
  // A null texture, or one that is not a Direct3D 9 wrapper, clears the parameter, as does a
  // wrapper already released.
  void SetTexture(const char* name, Texture* texture) override {
    if (!fx_) return;
    auto* t = dynamic_cast<D3D9Texture*>(texture);
    fx_->SetTexture(name, t ? t->Native() : nullptr);
  }
  // Returns 0 on failure, so a caller looping over the passes draws nothing. Flags of 0 let D3DX
  // save the device state here and restore it in End.
  uint32_t Begin() override {
    UINT passes = 0;
    if (!fx_ || FAILED(fx_->Begin(&passes, 0))) return 0;
    return passes;
  }
  void BeginPass(uint32_t pass) override {
    if (fx_) fx_->BeginPass(pass);
  }
  // Parameters changed between BeginPass and EndPass reach the device only through this call, so
  // it belongs before the draw that needs them.
  void CommitChanges() override {
    if (fx_) fx_->CommitChanges();
  }
  void EndPass() override {
    if (fx_) fx_->EndPass();
  }
  void End() override {
    if (fx_) fx_->End();
  }
  void OnLostDevice() override {
    if (fx_) fx_->OnLostDevice();
  }
  void OnResetDevice() override {
    if (fx_) fx_->OnResetDevice();
  }
  // Keeps the effect out of the default-pool release. D3DX effects survive a reset as long as
  // OnLostDevice comes before it and OnResetDevice after it.
  bool InDefaultPool() const override { return false; }
  void ReleaseDeviceObject() override { fx_.Reset(); }
  bool HoldsDeviceObject() const override { return fx_.Get() != nullptr; }

 private:
  ComPtr<ID3DXEffect> fx_;
};

class D3D9Mesh : public Mesh, public DeviceObject {
 public:
  D3D9Mesh(ComPtr<ID3DXMesh> mesh, uint32_t subsets) : mesh_(std::move(mesh)), subsets_(subsets) {}
  uint32_t VertexCount() const override { return mesh_ ? mesh_->GetNumVertices() : 0; }
  uint32_t FaceCount() const override { return mesh_ ? mesh_->GetNumFaces() : 0; }
  // Stays the same after a release, while the vertex and face counts drop to 0.
  uint32_t SubsetCount() const override { return subsets_; }
  void DrawSubset(uint32_t subset) override {
    if (mesh_) mesh_->DrawSubset(subset);
  }
  bool InDefaultPool() const override { return false; }
  void ReleaseDeviceObject() override { mesh_.Reset(); }
  bool HoldsDeviceObject() const override { return mesh_.Get() != nullptr; }

 private:
  ComPtr<ID3DXMesh> mesh_;
  uint32_t subsets_;
};

class D3D9Font : public Font, public DeviceObject {
 public:
  explicit D3D9Font(ComPtr<ID3DXFont> font) : font_(std::move(font)) {}
  int32_t DrawText(ds_string_view text, const int32_t rect[4], uint32_t format,
                   uint32_t argb) override {
    if (!font_) return 0;
    // D3DX may write to the rectangle when the format asks it to measure, so it gets a local copy
    // and the caller's array stays as it was. The text length is passed explicitly, so the view
    // needs no terminator.
    RECT rc{rect[0], rect[1], rect[2], rect[3]};
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return font_->DrawTextW(nullptr, reinterpret_cast<const wchar_t*>(text.data()),
                            static_cast<INT>(text.size()), &rc, format, argb);
  }
  void OnLostDevice() override {
    if (font_) font_->OnLostDevice();
  }
  void OnResetDevice() override {
    if (font_) font_->OnResetDevice();
  }
  bool InDefaultPool() const override { return false; }
  void ReleaseDeviceObject() override { font_.Reset(); }
  bool HoldsDeviceObject() const override { return font_.Get() != nullptr; }

 private:
  ComPtr<ID3DXFont> font_;
};

// One row of 32-bit pixels (B, G, R, A in memory) to RGBA.
void ConvertRow(const uint8_t* src, uint8_t* dst, uint32_t width, bool opaque) {
  // The bytes 10 20 30 40 become 30 20 10 40, or 30 20 10 FF when opaque. Source and destination
  // must not overlap: the first write would destroy the blue byte that the third still reads.
  for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = opaque ? 0xFF : src[3];
  }
}

}  // namespace

// --- Resource list.

void ResourceList::Prune() {
  std::erase_if(objects_, [](const std::weak_ptr<DeviceObject>& w) { return w.expired(); });
}

void ResourceList::Add(const std::shared_ptr<DeviceObject>& object) {
  // Sweeps dead entries only now and then, at sizes 128, 192, 256 and so on, so most additions
  // cost just the append. Size 64 itself does not trigger it.
  if (objects_.size() > 64 && objects_.size() % 64 == 0) Prune();
  objects_.push_back(object);
}

size_t ResourceList::ReleaseDefaultPool() {
  Prune();
  size_t n = 0;
  for (auto& w : objects_) {
    // Locking the weak reference keeps the wrapper alive during its release. The count includes
    // default-pool wrappers that were already empty, and the entries stay in the list.
    if (auto o = w.lock(); o && o->InDefaultPool()) {
      o->ReleaseDeviceObject();
      ++n;
    }
  }
  return n;
}

size_t ResourceList::ReleaseAll() {
  Prune();
  size_t n = 0;
  for (auto& w : objects_) {
    if (auto o = w.lock()) {
      o->ReleaseDeviceObject();
      ++n;
    }
  }
  // With everything released there is nothing left to track, so the list starts again empty. The
  // default-pool release keeps its entries because managed objects still live among them.
  objects_.clear();
  return n;
}

size_t ResourceList::Live() const {
  return static_cast<size_t>(
      std::count_if(objects_.begin(), objects_.end(), [](const auto& w) { return !w.expired(); }));
}

// Unlike Live, this skips wrappers that are already empty. Direct3D 9 refuses a reset while
// default-pool resources exist, so a count above 0 points to what would block it.
size_t ResourceList::LiveDefaultPool() const {
  return static_cast<size_t>(std::count_if(objects_.begin(), objects_.end(), [](const auto& w) {
    auto o = w.lock();
    return o && o->InDefaultPool() && o->HoldsDeviceObject();
  }));
}

// --- Surfaces and textures.

D3D9Surface::D3D9Surface(ComPtr<IDirect3DSurface9> surface, bool defaultPool)
    : surface_(std::move(surface)), defaultPool_(defaultPool) {
  // The size is copied now, so it can still be read after the surface has been released.
  D3DSURFACE_DESC d{};
  if (surface_ && SUCCEEDED(surface_->GetDesc(&d))) {
    width_ = d.Width;
    height_ = d.Height;
  }
}

// A successful call must be paired with ReleaseDC, since the surface stays locked for GDI until
// then.
void* D3D9Surface::GetDC() {
  HDC dc = nullptr;
  if (!surface_ || FAILED(surface_->GetDC(&dc))) return nullptr;
  return dc;
}

void D3D9Surface::ReleaseDC(void* dc) {
  if (surface_ && dc) surface_->ReleaseDC(static_cast<HDC>(dc));
}

// Sharing the list lets the texture register surfaces it hands out later, even if the texture
// outlives the device wrapper.
D3D9Texture::D3D9Texture(ComPtr<IDirect3DTexture9> texture, std::shared_ptr<ResourceList> list)
    : texture_(std::move(texture)), list_(std::move(list)) {
  D3DSURFACE_DESC d{};
  if (texture_ && SUCCEEDED(texture_->GetLevelDesc(0, &d))) {
    width_ = d.Width;
    height_ = d.Height;
    // Pool and usage are taken from the finished texture rather than from the request, so the lock
    // flags and the release sweep follow what Direct3D really made.
    pool_ = d.Pool;
    usage_ = d.Usage;
    format_ = d.Format;
  }
}

SurfaceRef D3D9Texture::SurfaceLevel(uint32_t level) {
  ComPtr<IDirect3DSurface9> s;
  if (!texture_ || FAILED(texture_->GetSurfaceLevel(level, s.Out()))) return nullptr;
  // Each call makes a new wrapper with its own reference. It inherits the texture's pool and is
  // registered, because a level surface still held after the texture's release would keep a
  // default-pool texture alive and block the reset.
  auto surface = std::make_shared<D3D9Surface>(std::move(s), pool_ == D3DPOOL_DEFAULT);
  list_->Add(surface);
  return surface;
}

// Locks level 0 only. Rows lie `pitch` bytes apart, which may be more than the width needs, and
// `pitch` is left untouched when the result is null.
void* D3D9Texture::Lock(uint32_t& pitch) {
  D3DLOCKED_RECT lr{};
  if (!texture_ || FAILED(texture_->LockRect(0, &lr, nullptr, LockFlags(usage_)))) return nullptr;
  pitch = static_cast<uint32_t>(lr.Pitch);
  return lr.pBits;
}

void D3D9Texture::Unlock() {
  if (texture_) texture_->UnlockRect(0);
}

// --- Device.

D3D9Device::D3D9Device(ComPtr<IDirect3D9> d3d, ComPtr<IDirect3DDevice9> device, UINT adapter,
                       D3DDEVTYPE type, D3DFORMAT adapterFormat,
                       const D3DPRESENT_PARAMETERS& params)
    : d3d_(std::move(d3d)),
      device_(std::move(device)),
      adapter_(adapter),
      type_(type),
      adapterFormat_(adapterFormat),
      params_(params) {}

// Wrappers may outlive the device, so they are emptied here, while the device members still exist;
// those are destroyed after this body.
D3D9Device::~D3D9Device() { ReleaseAll(); }

size_t D3D9Device::ReleaseDefaultPool() {
  if (device_) {
    // The device holds its own references to whatever is bound. Without unbinding first, the
    // wrappers would let go but the resources would stay alive.
    for (DWORD i = 0; i < 8; ++i) device_->SetTexture(i, nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
  }
  return list_->ReleaseDefaultPool();
}

size_t D3D9Device::ReleaseAll() {
  if (device_) {
    // The same unbinding as for the default pool, followed by a release that also empties managed
    // buffers and textures, effects, meshes and fonts.
    for (DWORD i = 0; i < 8; ++i) device_->SetTexture(i, nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
  }
  return list_->ReleaseAll();
}

// On false the caller must skip both its drawing and EndScene.
bool D3D9Device::BeginScene() { return SUCCEEDED(device_->BeginScene()); }
void D3D9Device::EndScene() { device_->EndScene(); }

void D3D9Device::Clear(uint32_t flags, uint32_t argb, float z) {
  // Only clear a depth buffer that is there.
  if (!params_.EnableAutoDepthStencil) flags &= ~clear::kZBuffer;
  // Direct3D fails the whole call, colour included, when asked to clear a depth buffer that is not
  // attached. Dropping that one flag still lets the colour clear through.
  device_->Clear(0, nullptr, flags, argb, z, 0);
}

void D3D9Device::SetRenderState(RenderState state, uint32_t value) {
  device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void D3D9Device::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  device_->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(state), value);
}

void D3D9Device::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
  device_->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
}

// The matrix is reinterpreted, not converted, so the engine's type must keep Direct3D's layout of
// sixteen consecutive floats.
void D3D9Device::SetTransform(TransformType type, const Matrix& m) {
  device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type),
                        reinterpret_cast<const D3DMATRIX*>(&m));
}

void D3D9Device::SetTexture(uint32_t stage, Texture* texture) {
  auto* t = dynamic_cast<D3D9Texture*>(texture);
  device_->SetTexture(stage, t ? t->Native() : nullptr);
}

// The vertex shader is left alone: inside an effect pass it is the pass's.
void D3D9Device::SetFVF(uint32_t fvf) { device_->SetFVF(fvf); }

// Null or a foreign buffer unbinds stream 0. The stride is in bytes and must match the vertex
// format set by SetFVF.
void D3D9Device::SetStreamSource(VertexBuffer* buffer, uint32_t stride) {
  auto* vb = dynamic_cast<D3D9VertexBuffer*>(buffer);
  device_->SetStreamSource(0, vb ? vb->Native() : nullptr, 0, stride);
}

void D3D9Device::SetIndices(IndexBuffer* buffer) {
  auto* ib = dynamic_cast<D3D9IndexBuffer*>(buffer);
  device_->SetIndices(ib ? ib->Native() : nullptr);
}

void D3D9Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitives) {
  // Counts primitives, not vertices: two triangles read six vertices as a list but four as a
  // strip. Direct3D rejects a count of 0, so an empty draw is dropped here.
  if (primitives) device_->DrawPrimitive(ToD3D(type), startVertex, primitives);
}

void D3D9Device::DrawIndexedPrimitive(PrimitiveType type, uint32_t numVertices, uint32_t startIndex,
                                      uint32_t primitives) {
  if (primitives)
    device_->DrawIndexedPrimitive(ToD3D(type), 0, 0, numVertices, startIndex, primitives);
}

void D3D9Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitives, const void* vertices,
                                 uint32_t stride) {
  // Direct3D unbinds stream 0 after this call, so a later draw from a vertex buffer must set its
  // stream source again.
  if (primitives && vertices) device_->DrawPrimitiveUP(ToD3D(type), primitives, vertices, stride);
}

VertexBufferRef D3D9Device::CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                               Pool pool) {
  ComPtr<IDirect3DVertexBuffer9> vb;
  const DWORD u = usage & kBufferUsages;
  if (bytes == 0 || FAILED(device_->CreateVertexBuffer(static_cast<UINT>(bytes), u, fvf,
                                                       ToD3D(pool), vb.Out(), nullptr))) {
    return nullptr;
  }
  return Track(std::make_shared<D3D9VertexBuffer>(std::move(vb), bytes, ToD3D(pool), u));
}

IndexBufferRef D3D9Device::CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) {
  ComPtr<IDirect3DIndexBuffer9> ib;
  const DWORD u = usage & kBufferUsages;
  // The size goes to Direct3D in bytes: 6 indices take 12.
  if (count == 0 ||
      FAILED(device_->CreateIndexBuffer(static_cast<UINT>(count * sizeof(uint16_t)), u,
                                        D3DFMT_INDEX16, ToD3D(pool), ib.Out(), nullptr))) {
    return nullptr;
  }
  return Track(std::make_shared<D3D9IndexBuffer>(std::move(ib), count, ToD3D(pool), u));
}

TextureRef D3D9Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, Format format, Pool pool) {
  ComPtr<IDirect3DTexture9> t;
  if (FAILED(device_->CreateTexture(width, height, levels, usage & kTextureUsages, ToD3D(format),
                                    ToD3D(pool), t.Out(), nullptr))) {
    return nullptr;
  }
  return Track(std::make_shared<D3D9Texture>(std::move(t), list_));
}

TextureRef D3D9Device::CreateTextureFromMemory(const void* bytes, size_t size,
                                               const TextureLoad& load, ImageInfo* info) {
  if (!bytes || size == 0) return nullptr;
  // 0 takes the image's size: D3DX_DEFAULT rounds it up to powers of two.
  const UINT sizeDefault = load.roundToPowerOfTwo ? D3DX_DEFAULT : D3DX_DEFAULT_NONPOW2;
  D3DXIMAGE_INFO ii{};
  ComPtr<IDirect3DTexture9> t;
  // The image information describes the source picture, not the texture. With rounding, a 100 x 60
  // picture gives a 128 x 64 texture while `info` reports 100 x 60. The 0 after the filters turns
  // colour keying off.
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      device_.Get(), bytes, static_cast<UINT>(size), load.width ? load.width : sizeDefault,
      load.height ? load.height : sizeDefault, load.mipLevels, load.usage & kTextureUsages,
      ToD3D(load.format), ToD3D(load.pool), static_cast<DWORD>(load.filter),
      static_cast<DWORD>(load.mipFilter), 0, &ii, nullptr, t.Out());
  if (FAILED(hr)) return nullptr;
  if (info) *info = ImageInfo{ii.Width, ii.Height};
  return Track(std::make_shared<D3D9Texture>(std::move(t), list_));
}

EffectRef D3D9Device::CreateEffect(const void* bytes, size_t size) {
  if (!bytes || size == 0) return nullptr;
  ComPtr<ID3DXEffect> fx;
  ComPtr<ID3DXBuffer> errors;
  if (FAILED(D3DXCreateEffect(device_.Get(), bytes, static_cast<UINT>(size), nullptr, nullptr, 0,
                              nullptr, fx.Out(), errors.Out()))) {
    return nullptr;
  }
  return Track(std::make_shared<D3D9Effect>(std::move(fx)));
}

MeshRef D3D9Device::CreateMeshFromX(const void* bytes, size_t size) {
  if (!bytes || size == 0) return nullptr;
  ComPtr<ID3DXMesh> loaded;
  ComPtr<ID3DXBuffer> adjacency, materials;
  DWORD materialCount = 0;
  if (FAILED(D3DXLoadMeshFromXInMemory(bytes, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM,
                                       device_.Get(), adjacency.Out(), materials.Out(), nullptr,
                                       &materialCount, loaded.Out()))) {
    return nullptr;
  }
  // The loaded mesh is only a staging copy in system memory with whatever layout the file had. The
  // clone has a fixed layout of position, normal and one texture coordinate, and as a managed
  // resource it survives a device reset.
  ComPtr<ID3DXMesh> mesh;
  if (FAILED(loaded->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                  device_.Get(), mesh.Out()))) {
    return nullptr;
  }
  // The adjacency describes the faces in their loaded order, which cloning keeps. Normals are
  // therefore computed before the sort below reorders the faces.
  const auto* adj = adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr;
  D3DXComputeNormals(mesh.Get(), adj);
  // Sorting by attribute is what subset drawing needs; the vertex-cache
  // reordering is a bonus that some D3DX builds lack.
  if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adj, nullptr,
                                   nullptr, nullptr))) {
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adj, nullptr, nullptr, nullptr);
  }
  // A mesh without materials still counts as one subset, so drawing by subset does not skip it.
  return Track(std::make_shared<D3D9Mesh>(std::move(mesh), std::max<DWORD>(materialCount, 1)));
}

FontRef D3D9Device::CreateFont(const FontDesc& desc) {
  ComPtr<ID3DXFont> font;
  if (FAILED(D3DXCreateFontW(
          device_.Get(), desc.height, 0, desc.weight, 1, desc.italic, DEFAULT_CHARSET,
          OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
          reinterpret_cast<const wchar_t*>(desc.faceName.c_str()), font.Out()))) {
    return nullptr;
  }
  return Track(std::make_shared<D3D9Font>(std::move(font)));
}

// Takes over the reference the getters below receive from Direct3D, so callers must not release it
// themselves. Each call gives a new wrapper, so two wrappers may stand for the same surface and
// comparing them proves nothing.
SurfaceRef D3D9Device::WrapSurface(IDirect3DSurface9* adopted) {
  if (!adopted) return nullptr;
  D3DSURFACE_DESC d{};
  adopted->GetDesc(&d);
  return Track(std::make_shared<D3D9Surface>(ComPtr<IDirect3DSurface9>::Adopt(adopted),
                                             d.Pool == D3DPOOL_DEFAULT));
}

SurfaceRef D3D9Device::GetRenderTarget() {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(device_->GetRenderTarget(0, &s))) return nullptr;
  return WrapSurface(s);
}

void D3D9Device::SetRenderTarget(const SurfaceRef& surface) {
  auto* s = dynamic_cast<D3D9Surface*>(surface.get());
  if (s && s->Native()) {
    // Direct3D also resets the viewport to the whole of the new target, so a custom viewport must
    // be set after this call.
    device_->SetRenderTarget(0, s->Native());
    return;
  }
  // Null (or a released surface): back to the back buffer.
  ComPtr<IDirect3DSurface9> back;
  if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()))) {
    // The device takes its own reference, so the local one may end with this block.
    device_->SetRenderTarget(0, back.Get());
  }
}

SurfaceRef D3D9Device::GetDepthStencil() {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(device_->GetDepthStencilSurface(&s))) return nullptr;
  return WrapSurface(s);
}

void D3D9Device::SetDepthStencil(const SurfaceRef& surface) {
  auto* s = dynamic_cast<D3D9Surface*>(surface.get());
  // Null switches depth buffering off. That makes the result of GetDepthStencil, null included,
  // fit to be passed back to restore the earlier state.
  device_->SetDepthStencilSurface(s ? s->Native() : nullptr);
}

bool D3D9Device::CopySurface(const SurfaceRef& dst, const SurfaceRef& src, ImageFilter filter) {
  auto* d = dynamic_cast<D3D9Surface*>(dst.get());
  auto* s = dynamic_cast<D3D9Surface*>(src.get());
  if (!d || !s || !d->Native() || !s->Native()) return false;
  // Null rectangles mean both surfaces in full, so differing sizes are scaled with the given
  // filter and differing formats converted.
  return SUCCEEDED(D3DXLoadSurfaceFromSurface(d->Native(), nullptr, nullptr, s->Native(), nullptr,
                                              nullptr, static_cast<DWORD>(filter), 0));
}

uint32_t D3D9Device::MaxTextureSize() const {
  D3DCAPS9 caps{};
  if (!device_ || FAILED(device_->GetDeviceCaps(&caps))) return 0;
  // The smaller side limit holds for both directions: 8192 x 4096 gives 4096. A failed query gives
  // 0.
  return static_cast<uint32_t>(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
}

bool D3D9Device::SupportsTextureFormat(Format format) const {
  // Usage 0 asks only whether the format can be sampled as a texture, not whether it can be
  // rendered to.
  return SUCCEEDED(
      d3d_->CheckDeviceFormat(adapter_, type_, adapterFormat_, 0, D3DRTYPE_TEXTURE, ToD3D(format)));
}

bool D3D9Device::ReadPixels(const SurfaceRef& surface, RgbaImage& out) {
  ComPtr<IDirect3DSurface9> source;
  if (surface) {
    auto* s = dynamic_cast<D3D9Surface*>(surface.get());
    if (!s || !s->Native()) return false;
    // Adopt adds no reference, so one is added first. Otherwise the local pointer would release
    // the reference that belongs to the surface's wrapper.
    s->Native()->AddRef();
    source = ComPtr<IDirect3DSurface9>::Adopt(s->Native());
  } else if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, source.Out()))) {
    return false;
  }
  D3DSURFACE_DESC d{};
  if (!source || FAILED(source->GetDesc(&d))) return false;
  // Both accepted formats use four bytes a pixel in the order ConvertRow expects; the X form has
  // no meaningful alpha, so it is read as opaque.
  if (d.Format != D3DFMT_A8R8G8B8 && d.Format != D3DFMT_X8R8G8B8) return false;

  // Render targets live on the GPU: copy them into system memory first.
  ComPtr<IDirect3DSurface9> readable = source;
  if (d.Pool == D3DPOOL_DEFAULT) {
    // Asking for the output slot drops `readable`'s reference to the original, but `source` still
    // holds one for the copy. GetRenderTargetData needs a system-memory surface of the same size
    // and format, hence the values from the description.
    if (FAILED(device_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM,
                                                    readable.Out(), nullptr)) ||
        !readable || FAILED(device_->GetRenderTargetData(source.Get(), readable.Get()))) {
      return false;
    }
  }
  D3DLOCKED_RECT lr{};
  if (FAILED(readable->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return false;
  out.width = d.Width;
  out.height = d.Height;
  out.rgba.resize(size_t{d.Width} * d.Height * 4);
  for (UINT y = 0; y < d.Height; ++y) {
    // Source rows are a pitch apart while output rows are packed: at width 100 the output advances
    // 400 bytes even if the pitch is 512. The size_t operands keep the products from overflowing
    // 32 bits where size_t is wider.
    ConvertRow(static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
               &out.rgba[size_t{y} * d.Width * 4], d.Width, d.Format == D3DFMT_X8R8G8B8);
  }
  readable->UnlockRect();
  return true;
}

}  // namespace gfx::d3d9
