#pragma once
// The recording device's resources: fakes with real sizes. Textures made
// from image bytes learn their size by decoding them, effects know the
// technique and parameter names of compiled effect bytes, meshes read their
// counts from text X files. What draws with them is recorded by the device.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/recording/recording_calls.h"

namespace gfx {

class RecordingDevice;

// Identity of the fake resources: every one gets the next id from 1 up.
class RecordingResource {
 public:
  explicit RecordingResource(uint32_t id, Pool pool) : id_(id), pool_(pool) {}
  virtual ~RecordingResource() = default;
  uint32_t Id() const { return id_; }
  Pool ResourcePool() const { return pool_; }
  // What a reset does to the default-pool objects still held, and the
  // device's end to every object: it stays valid and does nothing.
  void Release() { released_ = true; }
  bool Released() const { return released_; }

 private:
  uint32_t id_;
  Pool pool_;
  bool released_ = false;
};

class RecordingTexture;

class RecordingSurface : public Surface, public RecordingResource {
 public:
  RecordingSurface(uint32_t id, Pool pool, uint32_t w, uint32_t h,
                   std::shared_ptr<RecordingTexture> owner = nullptr, uint32_t level = 0);
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  // The texture this surface is a level of; 0 for none.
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
                   uint32_t levels);
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  uint32_t Levels() const { return levels_; }
  // The same surface object while one is held.
  SurfaceRef SurfaceLevel(uint32_t level) override;
  void* Lock(uint32_t& pitch) override;
  void Unlock() override {}
  // Its pixels are kept as 32-bit words, blue in the lowest byte.
  Format PixelFormat() const override { return Format::A8R8G8B8; }
  // Level 0 as loaded from an image (w x h x 4 bytes; anything else is left
  // out, as are the other levels).
  void SetPixels(std::vector<uint8_t> bgra) {
    if (bgra.size() == size_t{w_} * h_ * 4) pixels_ = std::move(bgra);
  }

 private:
  RecordingDevice& device_;
  uint32_t w_, h_, levels_;
  std::vector<std::weak_ptr<RecordingSurface>> surfaces_;
  std::vector<uint8_t> pixels_;
};

class RecordingVertexBuffer : public VertexBuffer, public RecordingResource {
 public:
  RecordingVertexBuffer(RecordingDevice& device, uint32_t id, Pool pool, size_t bytes)
      : RecordingResource(id, pool), device_(device), bytes_(bytes) {}
  size_t Size() const override { return bytes_.size(); }
  void* Lock() override;
  void Unlock() override {}
  bool Lost() const override { return Released(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Fails every lock from now on, as a device may (the buffer stays held).
  bool refuseLocks = false;

 private:
  RecordingDevice& device_;
  std::vector<uint8_t> bytes_;
};

class RecordingIndexBuffer : public IndexBuffer, public RecordingResource {
 public:
  RecordingIndexBuffer(RecordingDevice& device, uint32_t id, Pool pool, size_t count)
      : RecordingResource(id, pool), device_(device), indices_(count) {}
  size_t Count() const override { return indices_.size(); }
  uint16_t* Lock() override;
  void Unlock() override {}
  const std::vector<uint16_t>& Indices() const { return indices_; }

 private:
  RecordingDevice& device_;
  std::vector<uint16_t> indices_;
};

class RecordingEffect : public Effect, public RecordingResource {
 public:
  RecordingEffect(RecordingDevice& device, uint32_t id, std::vector<uint8_t> bytes);

  bool SetTechnique(const char* name) override;
  bool HasParameter(const char* name) const override;
  void SetFloat(const char* name, float v) override;
  void SetVector(const char* name, const Vector4& v) override;
  void SetFloatArray(const char* name, const float* values, uint32_t count) override;
  void SetMatrix(const char* name, const Matrix& m) override;
  void SetTexture(const char* name, Texture* texture) override;
  uint32_t Begin() override;
  void BeginPass(uint32_t pass) override;
  void CommitChanges() override;
  void EndPass() override;
  void End() override;
  void OnLostDevice() override;
  void OnResetDevice() override;

  // Passes that Begin reports for every technique (1 unless set).
  void SetPassCount(uint32_t passes) { passes_ = passes; }
  const std::string& Technique() const { return technique_; }
  const std::map<std::string, EffectValue>& Parameters() const { return parameters_; }
  bool InPass() const { return inPass_; }
  uint32_t Pass() const { return pass_; }

 private:
  // Compiled effects store their names as NUL-terminated strings, each after
  // its length (with the NUL); other bytes (hand-made test effects) accept
  // every name.
  bool NamedInBytes(const char* name) const;
  // Every string the compiled bytes hold that way, found once at creation:
  // techniques and parameters are looked up on every frame.
  static std::set<std::string, std::less<>> NamesIn(const std::vector<uint8_t>& bytes);
  // Records a call of `kind` on this effect; nothing once released.
  void Note(CallKind kind, bool withUse = false);

  RecordingDevice& device_;
  std::vector<uint8_t> bytes_;
  bool compiled_ = false;
  std::set<std::string, std::less<>> names_;
  std::string technique_;
  std::map<std::string, EffectValue> parameters_;
  uint32_t passes_ = 1;
  uint32_t pass_ = 0;
  bool inPass_ = false;
};

class RecordingMesh : public Mesh, public RecordingResource {
 public:
  RecordingMesh(RecordingDevice& device, uint32_t id, uint32_t vertices, uint32_t faces)
      : RecordingResource(id, Pool::Managed), device_(device), vertices_(vertices), faces_(faces) {}
  uint32_t VertexCount() const override { return vertices_; }
  uint32_t FaceCount() const override { return faces_; }
  uint32_t SubsetCount() const override { return 1; }
  void DrawSubset(uint32_t subset) override;

 private:
  RecordingDevice& device_;
  uint32_t vertices_, faces_;
};

class RecordingFont : public Font, public RecordingResource {
 public:
  RecordingFont(RecordingDevice& device, uint32_t id, FontDesc desc)
      : RecordingResource(id, Pool::Managed), device_(device), desc_(std::move(desc)) {}
  // Returns the font's height, as for one line.
  int32_t DrawText(ds_string_view text, const int32_t rect[4], uint32_t format,
                   uint32_t argb) override;
  void OnLostDevice() override { Note(CallKind::FontLost); }
  void OnResetDevice() override { Note(CallKind::FontReset); }

 private:
  void Note(CallKind kind);
  RecordingDevice& device_;
  FontDesc desc_;
};

// The size of an image, as the D3DX loaders would read it; false for bytes
// they would refuse. With `bgra`, also its pixels as 32-bit words, blue in
// the lowest byte (left empty for formats decoded for their size only).
bool DecodeImageSize(const uint8_t* bytes, size_t size, uint32_t& w, uint32_t& h,
                     std::vector<uint8_t>* bgra = nullptr);

// The vertex and face counts of the first mesh of an X file in text form;
// false when there is none to read (binary X files among them).
bool ReadXMeshCounts(const void* bytes, size_t size, uint32_t& vertices, uint32_t& faces);

}  // namespace gfx
