#pragma once
// A graphics device that draws nothing and keeps a record of every call, so
// that a native test can assert what a frame asked for: the states, the
// transforms, which textures were bound, the vertices of each draw and the
// effect technique, pass and parameters in use.
//
// Resources are fakes with real sizes: textures made from image bytes are
// decoded to learn their size (undecodable bytes fail as D3DX would), and
// lost-device behaviour can be checked through the count of live
// default-pool resources.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_framework.h"

namespace gfx {

enum class CallKind {
  BeginScene,
  EndScene,
  Clear,
  SetRenderState,
  SetSamplerState,
  SetTextureStageState,
  SetTransform,
  SetTexture,
  SetFVF,
  SetStreamSource,
  SetIndices,
  DrawPrimitive,
  DrawIndexedPrimitive,
  DrawPrimitiveUP,
  CreateVertexBuffer,
  CreateIndexBuffer,
  CreateTexture,
  CreateTextureFromMemory,
  CreateEffect,
  CreateMesh,
  CreateFont,
  SetRenderTarget,
  SetDepthStencil,
  CopySurface,
  EffectSetTechnique,
  EffectBegin,
  EffectBeginPass,
  EffectCommitChanges,
  EffectEndPass,
  EffectEnd,
  EffectLost,
  EffectReset,
  MeshDrawSubset,
  FontDrawText,
  FontLost,
  FontReset,
};
const char* CallKindName(CallKind kind);

// A value an effect parameter was given; textures by resource id (0: none).
using EffectValue = std::variant<float, Vector4, Matrix, uint32_t>;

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

// Identity of the fake resources: every one gets the next id from 1 up.
class RecordingResource {
 public:
  explicit RecordingResource(uint32_t id, Pool pool) : id_(id), pool_(pool) {}
  virtual ~RecordingResource() = default;
  uint32_t Id() const { return id_; }
  Pool ResourcePool() const { return pool_; }

 private:
  uint32_t id_;
  Pool pool_;
};

class RecordingDevice;

class RecordingEffect : public Effect, public RecordingResource {
 public:
  RecordingEffect(RecordingDevice& device, uint32_t id, std::vector<uint8_t> bytes);

  bool SetTechnique(const char* name) override;
  bool HasParameter(const char* name) const override;
  void SetFloat(const char* name, float v) override;
  void SetVector(const char* name, const Vector4& v) override;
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
  // Compiled effects store their names as NUL-terminated strings; other
  // bytes (hand-made test effects) accept every name.
  bool NamedInBytes(const char* name) const;

  RecordingDevice& device_;
  std::vector<uint8_t> bytes_;
  std::string technique_;
  std::map<std::string, EffectValue> parameters_;
  uint32_t passes_ = 1;
  uint32_t pass_ = 0;
  bool inPass_ = false;
};

// A framework that creates a RecordingDevice and drives the callbacks as the
// Direct3D framework does, with a clock the test sets.
class RecordingFramework : public DeviceFramework {
 public:
  RecordingFramework();
  ~RecordingFramework() override;

  void SetCallbacks(DeviceCallbacks* callbacks) override;
  bool WindowSize(void* window, uint32_t& width, uint32_t& height) override;
  bool Init() override;
  bool SetWindow(void* window) override;
  bool CreateDevice(uint32_t width, uint32_t height) override;
  GraphicsDevice* Device() override;
  void Render3DEnvironment() override;
  bool Present() override;
  bool Reset3DEnvironment() override;
  void Pause(bool pauseTime, bool pauseRendering) override;
  bool TimePaused() const override { return timePaused_; }
  bool RenderingPaused() const override { return renderingPaused_; }
  double Time() const override { return time_; }
  void InvalidateIconView() override { ++iconViewInvalidations; }
  void Shutdown() override;

  RecordingDevice* Recording() { return device_.get(); }
  void* Window() const { return window_; }

  // What the test controls.
  uint32_t windowWidth = 640, windowHeight = 480;  // the size WindowSize reports
  bool windowValid = true;
  bool initSucceeds = true;
  uint32_t textureOpCaps = 0x00200000 | 0x00400000;  // bump-env mapping (and luminance)
  bool v8u8Supported = true;
  Format adapterFormat = Format::X8R8G8B8;
  double frameStep = 0;  // added to the clock by each Render3DEnvironment
  void SetTime(double t) { time_ = t; }
  // The next Render3DEnvironment finds the device lost, then reset.
  void LoseDevice() { lost_ = true; }

  // What the test reads.
  DeviceSettings settings;  // as the callbacks left them at creation
  bool acceptable = false;
  int presents = 0;
  int iconViewInvalidations = 0;
  std::vector<std::string> events;  // callback names in order

 private:
  void DestroyDevice();

  DeviceCallbacks* callbacks_ = nullptr;
  std::unique_ptr<RecordingDevice> device_;
  void* window_ = nullptr;
  double time_ = 0;
  double lastTime_ = 0;
  bool timePaused_ = false;
  bool renderingPaused_ = false;
  bool lost_ = false;
  bool initialized_ = false;
};

class RecordingDevice : public GraphicsDevice {
 public:
  RecordingDevice(uint32_t backBufferWidth = 640, uint32_t backBufferHeight = 480);
  ~RecordingDevice() override;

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
  uint32_t BackBufferWidth() const override { return width_; }
  uint32_t BackBufferHeight() const override { return height_; }
  bool CopySurface(const SurfaceRef& dst, const SurfaceRef& src, ImageFilter filter) override;
  bool SupportsTextureFormat(Format format) const override;
  // The surface filled with the last colour it was cleared to (draws are not rasterised).
  bool ReadPixels(const SurfaceRef& surface, RgbaImage& out) override;

  // --- For tests.
  const std::vector<Call>& Calls() const { return calls_; }
  // Off: calls are carried out on the fake resources but not kept (benchmarks).
  void SetRecording(bool on) { recording_ = on; }
  void ClearCalls() { calls_.clear(); }
  std::vector<const Call*> CallsOf(CallKind kind) const;
  std::vector<const Call*> Draws() const;
  size_t CountOf(CallKind kind) const;
  // The id of a fake resource (0 for null).
  static uint32_t IdOf(const Texture* texture);
  static uint32_t IdOf(const Surface* surface);
  // Live fake resources (textures, surfaces, buffers) in a pool.
  size_t LiveResources(Pool pool) const;
  // The state the next draw would be made with.
  const DrawState& State() const { return state_; }
  bool InScene() const { return inScene_; }
  void SetBackBufferSize(uint32_t width, uint32_t height);
  // Formats SupportsTextureFormat refuses.
  std::vector<Format> unsupportedFormats;
  // Makes BeginScene fail (a lost device).
  bool failBeginScene = false;
  // Makes CreateEffect fail, as for bytes the effect framework rejects.
  bool refuseEffects = false;

  // Used by the fakes.
  uint32_t NextId() { return ++lastId_; }
  void Record(Call call);
  void TrackResource(const std::shared_ptr<RecordingResource>& resource);
  void SetActiveEffect(RecordingEffect* effect) { activeEffect_ = effect; }
  RecordingEffect* ActiveEffect() const { return activeEffect_; }
  std::map<uint32_t, uint32_t>& ClearColours() { return clearColours_; }

 private:
  void RecordDraw(Call call, const uint8_t* vertexBytes, size_t vertexBytesSize);

  uint32_t width_, height_;
  uint32_t lastId_ = 0;
  std::vector<Call> calls_;
  bool recording_ = true;
  DrawState state_;
  VertexBuffer* stream_ = nullptr;
  IndexBuffer* indices_ = nullptr;
  SurfaceRef backBuffer_;
  SurfaceRef renderTarget_;
  SurfaceRef depthStencil_;
  SurfaceRef depthSurface_;
  bool inScene_ = false;
  RecordingEffect* activeEffect_ = nullptr;
  std::vector<std::weak_ptr<RecordingResource>> resources_;
  std::map<uint32_t, uint32_t> clearColours_;  // by surface id
};

}  // namespace gfx
