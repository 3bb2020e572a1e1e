#pragma once
// The Direct3D 9 backend of the graphics device interface, with D3DX 9 for
// image loading, effects, meshes, fonts and surface copies.
//
// Every resource it hands out is registered with the device's resource list,
// so that a reset can release the default-pool objects the engine still
// holds (Direct3D refuses to reset while any exists) and the device's
// destruction can release everything else. A released resource stays a valid
// object that does nothing; its owner makes a new one after the reset.

#define WIN32_LEAN_AND_MEAN
#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "gfx/d3d9/com_ptr.h"
#include "gfx/device.h"

namespace gfx::d3d9 {

// A resource that holds Direct3D objects.
class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  virtual bool InDefaultPool() const = 0;
  // Lets go of the Direct3D objects.
  virtual void ReleaseDeviceObject() = 0;
  // False once released.
  virtual bool HoldsDeviceObject() const = 0;
};

// The resources handed out, shared with them so that a resource that
// outlives the device can still reach it.
class ResourceList {
 public:
  void Add(const std::shared_ptr<DeviceObject>& object);
  // Returns how many were released.
  size_t ReleaseDefaultPool();
  size_t ReleaseAll();
  size_t Live() const;
  // Default-pool objects that still hold their Direct3D object.
  size_t LiveDefaultPool() const;

 private:
  void Prune();
  std::vector<std::weak_ptr<DeviceObject>> objects_;
};

class D3D9Surface : public Surface, public DeviceObject {
 public:
  D3D9Surface(ComPtr<IDirect3DSurface9> surface, bool defaultPool);
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  void* GetDC() override;
  void ReleaseDC(void* dc) override;
  bool InDefaultPool() const override { return defaultPool_; }
  void ReleaseDeviceObject() override { surface_.Reset(); }
  bool HoldsDeviceObject() const override { return surface_.Get() != nullptr; }
  IDirect3DSurface9* Native() const { return surface_.Get(); }

 private:
  ComPtr<IDirect3DSurface9> surface_;
  uint32_t width_ = 0, height_ = 0;
  bool defaultPool_;
};

class D3D9Texture : public Texture, public DeviceObject {
 public:
  D3D9Texture(ComPtr<IDirect3DTexture9> texture, std::shared_ptr<ResourceList> list);
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  SurfaceRef SurfaceLevel(uint32_t level) override;
  void* Lock(uint32_t& pitch) override;
  void Unlock() override;
  Format PixelFormat() const override { return static_cast<Format>(format_); }
  bool InDefaultPool() const override { return pool_ == D3DPOOL_DEFAULT; }
  void ReleaseDeviceObject() override { texture_.Reset(); }
  bool HoldsDeviceObject() const override { return texture_.Get() != nullptr; }
  IDirect3DTexture9* Native() const { return texture_.Get(); }

 private:
  ComPtr<IDirect3DTexture9> texture_;
  std::shared_ptr<ResourceList> list_;
  uint32_t width_ = 0, height_ = 0;
  D3DPOOL pool_ = D3DPOOL_MANAGED;
  DWORD usage_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
};

class D3D9Device : public GraphicsDevice {
 public:
  D3D9Device(ComPtr<IDirect3D9> d3d, ComPtr<IDirect3DDevice9> device, UINT adapter, D3DDEVTYPE type,
             D3DFORMAT adapterFormat, const D3DPRESENT_PARAMETERS& params);
  ~D3D9Device() override;

  bool BeginScene() override;
  void EndScene() override;
  void Clear(uint32_t flags, uint32_t argb, float z) override;
  void SetRenderState(RenderState state, uint32_t value) override;
  void SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
  void SetTransform(TransformType type, const Matrix& m) override;
  void SetTexture(uint32_t stage, Texture* texture) override;
  void SetFVF(uint32_t fvf) override;
  void SetStreamSource(VertexBuffer* buffer, uint32_t stride) override;
  void SetIndices(IndexBuffer* buffer) override;
  void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitives) override;
  void DrawIndexedPrimitive(PrimitiveType type, uint32_t numVertices, uint32_t startIndex,
                            uint32_t primitives) override;
  void DrawPrimitiveUP(PrimitiveType type, uint32_t primitives, const void* vertices,
                       uint32_t stride) override;
  VertexBufferRef CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                     Pool pool) override;
  IndexBufferRef CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) override;
  TextureRef CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool) override;
  TextureRef CreateTextureFromMemory(const void* bytes, size_t size, const TextureLoad& load,
                                     ImageInfo* info) override;
  EffectRef CreateEffect(const void* bytes, size_t size) override;
  MeshRef CreateMeshFromX(const void* bytes, size_t size) override;
  FontRef CreateFont(const FontDesc& desc) override;
  SurfaceRef GetRenderTarget() override;
  void SetRenderTarget(const SurfaceRef& surface) override;
  SurfaceRef GetDepthStencil() override;
  void SetDepthStencil(const SurfaceRef& surface) override;
  uint32_t BackBufferWidth() const override { return params_.BackBufferWidth; }
  uint32_t BackBufferHeight() const override { return params_.BackBufferHeight; }
  bool CopySurface(const SurfaceRef& dst, const SurfaceRef& src, ImageFilter filter) override;
  bool SupportsTextureFormat(Format format) const override;
  uint32_t MaxTextureSize() const override;
  bool ReadPixels(const SurfaceRef& surface, RgbaImage& out) override;

  // --- For the framework and Windows code.
  IDirect3DDevice9* Native() const { return device_.Get(); }
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }
  // Before a reset: unbinds everything and releases the default-pool
  // resources that are still held. Returns how many were released.
  size_t ReleaseDefaultPool();
  // Before destruction: releases every resource still held.
  size_t ReleaseAll();
  size_t LiveResources() const { return list_->Live(); }
  // Default-pool resources that a reset would have to release.
  size_t LiveDefaultPoolResources() const { return list_->LiveDefaultPool(); }

 private:
  template <class T>
  std::shared_ptr<T> Track(std::shared_ptr<T> object) {
    if (object) list_->Add(object);
    return object;
  }
  SurfaceRef WrapSurface(IDirect3DSurface9* adopted);

  ComPtr<IDirect3D9> d3d_;
  ComPtr<IDirect3DDevice9> device_;
  UINT adapter_;
  D3DDEVTYPE type_;
  D3DFORMAT adapterFormat_;
  D3DPRESENT_PARAMETERS params_;
  std::shared_ptr<ResourceList> list_ = std::make_shared<ResourceList>();
};

}  // namespace gfx::d3d9
