// pellucide-fxcheck: loads binary effects with D3DX 9 and draws with them.
//
//   pellucide-fxcheck [EFFECT...]
//
// Each EFFECT is a source (.fxs), compiled here with the effect compiler and
// D3DX's shader assembler, or a compiled effect (any other name), loaded as
// it is. The sample effects tinted_quad, textured_quad and sm3_quad (known by
// their file names) get drawing checks whose pixels are read back from a
// render target; every effect gets the general checks (D3DXCreateEffect,
// technique "Main", Begin, BeginPass, End). Without arguments the samples
// under resources/effects (relative to the current directory) are compiled and
// checked. A check of the compiler's messages for assembler errors and one of
// a shader without parameters always run. One line per check; the exit code is 0 only when every
// check passes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <d3d9.h>
#include <d3dx9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fx/effect_compiler.h"

namespace {

// Effects are compiled or read into memory, made into ID3DXEffect objects, queried for their
// parameters and drawn on a Direct3D 9 device whose window is never shown. One Renderer serves
// them all: DrawCheck calls its Draw, which copies the finished target into pixels_, and then
// compares single pixels from that copy. Results go through Report, whose two counters decide the
// exit code. An effect keeps its parameter values between draws, so the order of Set calls and
// draws within a sample's check matters.
constexpr UINT kSize = 64;
constexpr D3DCOLOR kClear = D3DCOLOR_ARGB(255, 0, 0, 255);  // opaque blue

int g_failures = 0;
int g_checks = 0;

// The flush gets each line out at once, so finished results are not lost if a later driver or D3DX
// call brings the process down.
void Report(bool ok, const std::string& name, const std::string& detail = "") {
  ++g_checks;
  if (!ok) ++g_failures;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
}

std::string Hex(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lx", v);
  return buf;
}

// A D3DCOLOR holds alpha in its top byte, then red, green and blue.
std::string ColourText(D3DCOLOR c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "(a %lu, r %lu, g %lu, b %lu)", (c >> 24) & 0xFFul,
                (c >> 16) & 0xFFul, (c >> 8) & 0xFFul, c & 0xFFul);
  return buf;
}

// Compares the four channels one by one, alpha included. The tolerance absorbs rounding: half
// intensity is 127.5, which may be stored as 127 or 128. The channels become signed ints first, so
// that x - y can go below zero.
bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

template <typename T>
void Release(T*& p) {
  // Accepts null and clears the caller's pointer, so a second call on the same variable does
  // nothing.
  if (p) p->Release();
  p = nullptr;
}

// The fields must follow the order kVertexFvf describes, position then one pair of texture
// coordinates. Draw passes sizeof(V), here 20 bytes, as the distance between vertices, so an extra
// field would need a matching format.
struct Vertex {
  float x, y, z;
  float u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Positions are already in pixels, with rhw = 1, so Direct3D skips vertex transformation; that is
// how a pass without a vertex shader can be drawn.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The unit quad, with texture coordinates equal to its positions.
const Vertex kQuad[4] = {
    {0, 0, 0.5f, 0, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 1}};

// Takes the elements row by row. With row vectors the fourth row is the translation: kLeftHalf
// sends corner (1, 1) to x = 1 - 1 = 0 and y = 2 - 1 = 1, so the quad covers x from -1 to 0 and
// the full height.
D3DXMATRIX RowMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                     float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                     float m32, float m33) {
  return D3DXMATRIX(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

// Row vectors times matrix: the unit quad onto the left half of the target.
const D3DXMATRIX kLeftHalf = RowMatrix(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1);
// The unit quad onto the right half.
const D3DXMATRIX kRightHalf = RowMatrix(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1);
// The unit quad onto the whole target, texture v = 0 at the top.
const D3DXMATRIX kFull = RowMatrix(2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);

// Owns the window, the device and both surfaces. Init must succeed before anything is drawn or
// created from the device, and effects and textures made from it should be released before the
// Renderer goes.
class Renderer {
 public:
  bool Init() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PellucideFxCheck";
    RegisterClassA(&wc);
    // The window is there because device creation needs one; drawing goes to a separate render
    // target.
    hwnd_ = CreateWindowExA(0, wc.lpszClassName, "fxcheck", WS_OVERLAPPEDWINDOW, 0, 0, kSize, kSize,
                            nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd_) return Fail("CreateWindowEx failed");
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return Fail("Direct3DCreate9 failed");
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // In windowed mode an unknown format means that of the current display, so no particular
    // desktop depth is required.
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.hDeviceWindow = hwnd_;
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd_,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
    // Adapters without hardware vertex processing refuse the first call, so it is tried again with
    // vertices processed on the CPU.
    if (FAILED(hr)) {
      hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd_,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_);
    }
    if (FAILED(hr)) return Fail("CreateDevice failed, " + Hex(hr));
    // The target is created as not lockable, so its pixels are fetched through the system memory
    // surface below. GetRenderTargetData needs both to have the same size and format, and the
    // source to be without multisampling.
    hr = device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                     &target_, nullptr);
    if (FAILED(hr)) return Fail("CreateRenderTarget failed, " + Hex(hr));
    hr = device_->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                              &readback_, nullptr);
    if (FAILED(hr)) return Fail("CreateOffscreenPlainSurface failed, " + Hex(hr));
    return true;
  }

  // Releases the surfaces before the device and the device before the Direct3D object. Members
  // that Init never reached are still null and are skipped, so this also cleans up after a failed
  // Init.
  ~Renderer() {
    Release(readback_);
    Release(target_);
    Release(device_);
    Release(d3d_);
    if (hwnd_) DestroyWindow(hwnd_);
  }

  // Lends the pointer without adding a reference; callers must not release it.
  IDirect3DDevice9* device() const { return device_; }

  // Clears the target, draws the primitive once per pass of the technique
  // and reads the target back. Between BeginPass and EndPass of the first
  // pass, inspect() may look at the device state the pass set.
  template <typename V, typename Inspect>
  bool Draw(ID3DXEffect* fx, const char* technique, const V* vertices, DWORD fvf, Inspect inspect,
            std::string* error) {
    // Dropping the old pixels first keeps a failed draw from being judged by the previous picture.
    pixels_.clear();
    D3DXHANDLE t = fx->GetTechniqueByName(technique);
    if (!t) return Err(error, std::string("no technique ") + technique);
    HRESULT hr = fx->SetTechnique(t);
    if (FAILED(hr)) return Err(error, "SetTechnique failed, " + Hex(hr));
    device_->SetRenderTarget(0, target_);
    D3DVIEWPORT9 vp = {0, 0, kSize, kSize, 0.0f, 1.0f};
    device_->SetViewport(&vp);
    // Only colour is cleared, since the device was created without a depth buffer.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
    if (FAILED(device_->BeginScene())) return Err(error, "BeginScene failed");
    UINT passes = 0;
    // With flags of 0, D3DX saves the device state here and restores it in End, so one effect's
    // states do not leak into the next draw.
    hr = fx->Begin(&passes, 0);
    if (FAILED(hr)) {
      device_->EndScene();
      return Err(error, "Begin failed, " + Hex(hr));
    }
    bool ok = true;
    for (UINT p = 0; p < passes && ok; ++p) {
      hr = fx->BeginPass(p);
      // A pass that did not begin must not be ended, hence the break before EndPass. A failed draw
      // call below still reaches EndPass because its pass is open.
      if (FAILED(hr)) {
        ok = Err(error, "BeginPass failed, " + Hex(hr));
        break;
      }
      // Runs after the pass has applied its states and before this function sets any more, so it
      // sees what the effect chose. Limiting it to the first pass makes its checks report once per
      // draw.
      if (p == 0) inspect(device_);
      device_->SetFVF(fvf);
      // Two triangles in a strip use four vertices, so the array must hold at least that many.
      hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(V));
      if (FAILED(hr)) ok = Err(error, "DrawPrimitiveUP failed, " + Hex(hr));
      fx->EndPass();
    }
    // Reached after a failed pass too, so that Begin and BeginScene are always closed before the
    // error is returned.
    fx->End();
    device_->EndScene();
    if (!ok) return false;
    // Without this a technique with no passes would leave the plain clear colour, and a probe
    // expecting kClear would accept it.
    if (passes == 0) return Err(error, "the technique has no passes");
    hr = device_->GetRenderTargetData(target_, readback_);
    if (FAILED(hr)) return Err(error, "GetRenderTargetData failed, " + Hex(hr));
    D3DLOCKED_RECT lr;
    hr = readback_->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return Err(error, "LockRect failed, " + Hex(hr));
    pixels_.resize(kSize * kSize);
    // Copied row by row because the surface's pitch may be larger than the 64 * 4 = 256 bytes of
    // pixels in a row.
    for (UINT y = 0; y < kSize; ++y) {
      std::memcpy(&pixels_[y * kSize], static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch,
                  kSize * 4);
    }
    readback_->UnlockRect();
    return true;
  }

  // Rows follow one another from the top, so (48, 32) is element 32 * 64 + 48 = 2096. Both
  // coordinates must be below kSize. Gives 0 when no draw has succeeded.
  D3DCOLOR Pixel(UINT x, UINT y) const { return pixels_.empty() ? 0 : pixels_[y * kSize + x]; }

  // A texture of w x h texels, given row by row.
  IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& texels) {
    // The caller owns the returned texture and must release it; null means it could not be created
    // or locked. The list must hold at least w * h texels.
    IDirect3DTexture9* tex = nullptr;
    // The managed pool allows the texture to be locked and filled directly, without a separate
    // staging surface.
    if (FAILED(device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr)))
      return nullptr;
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(0, &lr, nullptr, 0))) {
      tex->Release();
      return nullptr;
    }
    for (UINT y = 0; y < h; ++y)
      std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
    tex->UnlockRect(0);
    return tex;
  }

 private:
  // Reports the failure itself and returns false, so main can leave without printing a reason.
  bool Fail(const std::string& what) {
    Report(false, "Direct3D 9 device", what);
    return false;
  }
  // Only stores the text: DrawCheck reports it under the name of its check, so a failed draw still
  // gives one line. The pointer must not be null.
  static bool Err(std::string* error, const std::string& what) {
    *error = what;
    return false;
  }

  HWND hwnd_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DSurface9* target_ = nullptr;
  IDirect3DSurface9* readback_ = nullptr;
  std::vector<D3DCOLOR> pixels_;
};

const auto kNoInspect = [](IDirect3DDevice9*) {};

// Draws and checks pixels: each probe is (x, y, expected colour).
struct Probe {
  UINT x, y;
  D3DCOLOR want;
};

template <typename V, typename Inspect>
void DrawCheck(Renderer& r, ID3DXEffect* fx, const std::string& name, const char* technique,
               const V* vertices, DWORD fvf, const std::vector<Probe>& probes, Inspect inspect) {
  // Gives exactly one line of its own per call, since it stops at the first wrong pixel. Lines
  // reported by inspect come before it, because they are printed during the draw.
  std::string error;
  if (!r.Draw(fx, technique, vertices, fvf, inspect, &error)) {
    Report(false, name, error);
    return;
  }
  for (const Probe& p : probes) {
    const D3DCOLOR got = r.Pixel(p.x, p.y);
    if (!Near(got, p.want)) {
      Report(false, name,
             "pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") is " +
                 ColourText(got) + ", expected " + ColourText(p.want));
      return;
    }
  }
  Report(true, name);
}

void CheckStateValue(IDirect3DDevice9* dev, const std::string& name, D3DRENDERSTATETYPE state,
                     DWORD want) {
  // Starting from 0 gives the comparison a defined value even if the query fails.
  DWORD got = 0;
  dev->GetRenderState(state, &got);
  Report(got == want, name,
         got == want ? "" : "is " + std::to_string(got) + ", expected " + std::to_string(want));
}

void CheckSamplerValue(IDirect3DDevice9* dev, const std::string& name, DWORD sampler,
                       D3DSAMPLERSTATETYPE state, DWORD want) {
  DWORD got = 0;
  dev->GetSamplerState(sampler, state, &got);
  Report(got == want, name,
         got == want ? "" : "is " + std::to_string(got) + ", expected " + std::to_string(want));
}

// The defaults have to be read before the first Set call, since the setters below overwrite them
// for the rest of the effect's life.
void CheckTinted(Renderer& r, ID3DXEffect* fx, const std::string& n) {
  D3DXHANDLE wvp = fx->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION");
  D3DXHANDLE tint = fx->GetParameterByName(nullptr, "Tint");
  D3DXHANDLE bright = fx->GetParameterByName(nullptr, "Brightness");
  // Testing wvp first matters: if neither lookup found anything, two null handles would compare
  // equal.
  Report(wvp && wvp == fx->GetParameterByName(nullptr, "WorldViewProj"),
         n + ": WorldViewProj found by its semantic");
  // Zeros cannot be mistaken for the expected ones, so a read that failed shows up as a wrong
  // default.
  D3DXVECTOR4 v(0, 0, 0, 0);
  fx->GetVector(tint, &v);
  Report(tint && v.x == 1 && v.y == 1 && v.z == 1 && v.w == 1,
         n + ": Tint defaults to (1, 1, 1, 1)");
  FLOAT b = 0;
  fx->GetFloat(bright, &b);
  Report(bright && b == 1.0f, n + ": Brightness defaults to 1");
  // The string that GetString returns belongs to the effect, so it is only read here and not
  // freed.
  LPCSTR ui = nullptr;
  D3DXHANDLE anno = tint ? fx->GetAnnotationByName(tint, "UIName") : nullptr;
  if (anno) fx->GetString(anno, &ui);
  Report(ui && std::strcmp(ui, "Tint") == 0, n + ": Tint's UIName annotation reads \"Tint\"");
  LPCSTR purpose = nullptr;
  D3DXHANDLE main = fx->GetTechniqueByName("Main");
  D3DXHANDLE purposeAnno = main ? fx->GetAnnotationByName(main, "Purpose") : nullptr;
  if (purposeAnno) fx->GetString(purposeAnno, &purpose);
  Report(purpose && std::strcmp(purpose, "paint") == 0,
         n + ": technique Main's annotation Purpose reads \"paint\"");

  // The expected colour is Tint times 0.5 in all four channels: 1.0 gives 128, 0.5 gives 64, 0.25
  // gives 32 and alpha 1.0 gives 128. The probe at x = 48 lies outside the left half and must
  // still show the clear colour.
  fx->SetMatrix(wvp, &kLeftHalf);
  D3DXVECTOR4 colour(1.0f, 0.5f, 0.25f, 1.0f);
  fx->SetVector(tint, &colour);
  fx->SetFloat(bright, 0.5f);
  DrawCheck(r, fx,
            n + ": Main paints Tint x Brightness on the left half (SetMatrix, SetVector, SetFloat)",
            "Main", kQuad, kVertexFvf,
            {{16, 32, D3DCOLOR_ARGB(128, 128, 64, 32)}, {48, 32, kClear}}, kNoInspect);

  // With alpha 0.5 the result is half of Tint plus half of the opaque blue background: red 127.5,
  // green 0, blue 127.5. Alpha goes through the same blend, 0.5 * 0.5 + 1 * 0.5 = 0.75, which is
  // 191.
  D3DXVECTOR4 half(1.0f, 0.0f, 0.0f, 0.5f);
  fx->SetVector(tint, &half);
  fx->SetMatrix(wvp, &kFull);
  DrawCheck(
      r, fx, n + ": MainFX blends Tint over the target by its alpha", "MainFX", kQuad, kVertexFvf,
      {{32, 32, D3DCOLOR_ARGB(191, 128, 0, 128)}}, [&](IDirect3DDevice9* dev) {
        CheckStateValue(dev, n + ": MainFX sets AlphaBlendEnable", D3DRS_ALPHABLENDENABLE, TRUE);
        CheckStateValue(dev, n + ": MainFX sets SrcBlend = SrcAlpha", D3DRS_SRCBLEND,
                        D3DBLEND_SRCALPHA);
        CheckStateValue(dev, n + ": MainFX sets DestBlend = InvSrcAlpha", D3DRS_DESTBLEND,
                        D3DBLEND_INVSRCALPHA);
        CheckStateValue(dev, n + ": MainFX sets CullMode = None", D3DRS_CULLMODE, D3DCULL_NONE);
      });
}

void CheckTextured(Renderer& r, ID3DXEffect* fx, const std::string& n) {
  const D3DCOLOR red = D3DCOLOR_ARGB(255, 255, 0, 0), green = D3DCOLOR_ARGB(255, 0, 255, 0),
                 blue = D3DCOLOR_ARGB(255, 0, 0, 255), white = D3DCOLOR_ARGB(255, 255, 255, 255);
  // Red and green form the top row, blue and white the bottom one.
  IDirect3DTexture9* bg = r.MakeTexture(2, 2, {red, green, blue, white});
  IDirect3DTexture9* mask = r.MakeTexture(1, 1, {D3DCOLOR_ARGB(255, 255, 128, 255)});
  // One of the two may exist, so both are released; Release ignores the null one.
  if (!bg || !mask) {
    Report(false, n + ": textures", "CreateTexture failed");
    Release(bg);
    Release(mask);
    return;
  }
  // With the quad over the whole target, u is x / 64, as Direct3D 9 puts pixel centres at whole
  // coordinates. Pixels 16 and 48 therefore sample at 0.25 and 0.75, the exact centres of the two
  // texels, where linear filtering mixes in no neighbour. Other probe positions would read blended
  // colours.
  fx->SetMatrix("WorldViewProj", &kFull);
  HRESULT hb = fx->SetTexture("Background", bg);
  HRESULT hm = fx->SetTexture("Mask", mask);
  Report(SUCCEEDED(hb) && SUCCEEDED(hm), n + ": SetTexture on Background and Mask");
  // Each quarter of the target shows one texel of Background; the mask halves green.
  DrawCheck(r, fx, n + ": Main samples Background through s0 and Mask through s1", "Main", kQuad,
            kVertexFvf,
            {{16, 16, red},
             {48, 16, D3DCOLOR_ARGB(255, 0, 128, 0)},
             {16, 48, blue},
             {48, 48, D3DCOLOR_ARGB(255, 255, 128, 255)}},
            [&](IDirect3DDevice9* dev) {
              CheckSamplerValue(dev, n + ": sampler 0 MinFilter = Linear", 0, D3DSAMP_MINFILTER,
                                D3DTEXF_LINEAR);
              CheckSamplerValue(dev, n + ": sampler 0 AddressU = Clamp", 0, D3DSAMP_ADDRESSU,
                                D3DTADDRESS_CLAMP);
              CheckSamplerValue(dev, n + ": sampler 1 AddressU = Mirror", 1, D3DSAMP_ADDRESSU,
                                D3DTADDRESS_MIRROR);
              // GetTexture adds a reference to what it returns, so both pointers are released
              // after the comparison.
              IDirect3DBaseTexture9* t0 = nullptr;
              IDirect3DBaseTexture9* t1 = nullptr;
              dev->GetTexture(0, &t0);
              dev->GetTexture(1, &t1);
              Report(t0 == bg && t1 == mask,
                     n + ": the pass puts Background on stage 0 and Mask on stage 1");
              Release(t0);
              Release(t1);
            });
  // Makes the effect let go of the textures before this function gives up its own references.
  fx->SetTexture("Background", nullptr);
  fx->SetTexture("Mask", nullptr);
  Release(bg);
  Release(mask);
}

// The draws build on each other: Transform is set once, and the expected red follows Steps, 128
// for the default of 2 and 255 for 4.
void CheckSm3(Renderer& r, ID3DXEffect* fx, const std::string& n) {
  fx->SetMatrix("Transform", &kRightHalf);
  INT steps = 0;
  fx->GetInt("Steps", &steps);
  Report(steps == 2, n + ": Steps defaults to 2");
  DrawCheck(r, fx, n + ": Main (vs_3_0, ps_3_0) loops Steps times on the right half", "Main", kQuad,
            kVertexFvf, {{48, 32, D3DCOLOR_ARGB(255, 128, 0, 0)}, {16, 32, kClear}}, kNoInspect);
  // Raises red to full and switches green from 0 to 255, so the one probe shows whether both the
  // integer and the boolean arrived.
  fx->SetInt("Steps", 4);
  fx->SetBool("UseGreen", TRUE);
  DrawCheck(r, fx, n + ": SetInt and SetBool reach i0 and b0", "Main", kQuad, kVertexFvf,
            {{48, 32, D3DCOLOR_ARGB(255, 255, 255, 0)}}, kNoInspect);

  // Only red is halved: the vertex colour (200, 100, 50) becomes (100, 100, 50).
  D3DXVECTOR4 tint(0.5f, 1.0f, 1.0f, 1.0f);
  fx->SetVector("Tint", &tint);
  const float s = static_cast<float>(kSize);
  const D3DCOLOR c = D3DCOLOR_ARGB(255, 200, 100, 50);
  // The corners are in pixels and in strip order, top left, top right, bottom left, bottom right,
  // so the two triangles cover the whole target.
  const ScreenVertex screen[4] = {
      {0, 0, 0.5f, 1, c}, {s, 0, 0.5f, 1, c}, {0, s, 0.5f, 1, c}, {s, s, 0.5f, 1, c}};
  DrawCheck(r, fx, n + ": MainFX runs its pixel shader without a vertex shader", "MainFX", screen,
            kScreenFvf, {{32, 32, D3DCOLOR_ARGB(255, 100, 100, 50)}}, kNoInspect);
}

// A pixel shader that reads no parameter (its constant table is empty) over
// pretransformed vertices.
void CheckConstantShader(Renderer& r) {
  // The def instruction fixes c0 at (0, 1, 0, 1), opaque green, inside the shader itself. The
  // declared parameter is bound to c3, which the shader does not read.
  const char* source =
      "float4 Unused : register(ps, c3) = {1, 1, 1, 1};\n"
      "technique Main { pass P0 {\n"
      "  ZEnable = false; CullMode = None; VertexShader = NULL;\n"
      "  PixelShader = asm { ps_2_0\n def c0, 0, 1, 0, 1\n mov oC0, c0 };\n"
      "} }\n";
  const std::string n = "constant shader (compiled here)";
  pellucide::fx::CompileResult cr = pellucide::fx::CompileEffect(source, "constant.fxs");
  Report(cr.ok(), n + ": compiles", cr.ErrorText());
  if (!cr.ok()) return;
  ID3DXEffect* fx = nullptr;
  HRESULT hr = D3DXCreateEffect(r.device(), cr.binary.data(), static_cast<UINT>(cr.binary.size()),
                                nullptr, nullptr, 0, nullptr, &fx, nullptr);
  Report(SUCCEEDED(hr) && fx, n + ": D3DXCreateEffect", FAILED(hr) ? Hex(hr) : "");
  if (!fx) return;
  const float s = static_cast<float>(kSize);
  // The vertex colours are all 0, so green on the target can only have come from the shader.
  const ScreenVertex screen[4] = {
      {0, 0, 0.5f, 1, 0}, {s, 0, 0.5f, 1, 0}, {0, s, 0.5f, 1, 0}, {s, s, 0.5f, 1, 0}};
  DrawCheck(r, fx, n + ": paints the colour it defines", "Main", screen, kScreenFvf,
            {{8, 8, D3DCOLOR_ARGB(255, 0, 255, 0)}, {56, 56, D3DCOLOR_ARGB(255, 0, 255, 0)}},
            kNoInspect);
  fx->Release();
}

// Binary mode keeps line ends and control bytes as they are, which a compiled effect needs. False
// means the file could not be opened; an empty file gives true and no data.
bool ReadFile(const std::string& path, std::vector<char>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The directory goes first, so a dot in a folder name is not taken for the extension.
// "resources/effects/sm3_quad.fxs" gives "sm3_quad", and "a.b.fxs" gives "a.b".
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  // The length test comes first because s.size() - n would wrap around for a shorter string. The
  // comparison is case sensitive, so a name ending in ".FXS" counts as compiled.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Each step needs the one before it, so a file that cannot be read, compiled or loaded is reported
// once and left.
void CheckEffect(Renderer& r, const std::string& path) {
  std::vector<char> data;
  if (!ReadFile(path, &data)) {
    Report(false, path, "cannot read the file");
    return;
  }
  const bool source = EndsWith(path, ".fxs");
  const std::string n = Stem(path) + (source ? " (compiled here)" : " (binary)");
  if (source) {
    pellucide::fx::CompileResult cr =
        pellucide::fx::CompileEffect(std::string_view(data.data(), data.size()), path);
    Report(cr.ok(), n + ": compiles", cr.ok() ? "" : cr.ErrorText());
    if (!cr.ok()) return;
    // From here on a compiled source and a binary file take the same path.
    data.assign(cr.binary.begin(), cr.binary.end());
  }
  ID3DXEffect* fx = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCreateEffect(r.device(), data.data(), static_cast<UINT>(data.size()), nullptr,
                                nullptr, 0, nullptr, &fx, &errors);
  std::string detail = FAILED(hr) ? Hex(hr) : "";
  // D3DX can fill this buffer with warnings on success too, so it is read and released whatever hr
  // says.
  if (errors) {
    detail += std::string(" ") + static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
  }
  Report(SUCCEEDED(hr) && fx, n + ": D3DXCreateEffect", detail);
  if (!fx) return;

  D3DXHANDLE main = fx->GetTechniqueByName("Main");
  Report(main != nullptr, n + ": has technique Main");
  if (main) {
    D3DXTECHNIQUE_DESC td = {};
    fx->GetTechniqueDesc(main, &td);
    UINT passes = 0;
    HRESULT hb = fx->SetTechnique(main);
    // Begin runs only if the technique was accepted, so hb holds the first failure of the two.
    if (SUCCEEDED(hb)) hb = fx->Begin(&passes, 0);
    bool ok = SUCCEEDED(hb) && passes == td.Passes && passes > 0;
    // Opens and closes each pass without drawing, which tests that the device accepts its shaders
    // and states. The count must also match the technique's description.
    for (UINT p = 0; ok && p < passes; ++p) {
      ok = SUCCEEDED(fx->BeginPass(p));
      if (ok) fx->EndPass();
    }
    // End is owed only for a Begin that succeeded, whatever happened in the passes.
    if (SUCCEEDED(hb)) fx->End();
    Report(ok, n + ": Begin, BeginPass and End on Main",
           ok ? "" : "hr " + Hex(hb) + ", " + std::to_string(passes) + " passes");
  }

  // The sample checks go by the bare name, so a source and its compiled form get the same ones.
  const std::string stem = Stem(path);
  if (stem == "tinted_quad") CheckTinted(r, fx, n);
  if (stem == "textured_quad") CheckTextured(r, fx, n);
  if (stem == "sm3_quad") CheckSm3(r, fx, n);
  fx->Release();
}

// The assembler's complaints come back with the line in the effect file.
void CheckAssemblerErrors() {
  const char* source =
      "float4 Tint : register(ps, c0);\n"
      "technique Main {\n"
      "  pass P0 {\n"
      "    PixelShader = asm {\n"
      "      ps_2_0\n"
      "      mov r0, c0\n"
      "      frobnicate r1, r0\n"
      "      mov oC0, r0\n"
      "    };\n"
      "  }\n"
      "}\n";
  pellucide::fx::CompileResult r = pellucide::fx::CompileEffect(source, "broken.fxs");
  // The ok() test guards errors[0], which is read only for a failed compile. rfind with position 0
  // looks at the start alone, so the comparison with 0 means "begins with".
  const bool ok =
      !r.ok() && r.errors[0].line == 7 && r.errors[0].message.rfind("pixel shader: ", 0) == 0;
  std::string text = r.ErrorText();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  Report(ok, "assembler errors name the effect file's line", text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    for (const char* f : {"tinted_quad", "textured_quad", "sm3_quad"})
      files.push_back(std::string("resources/effects/") + f + ".fxs");
  }
  // Needs no device, so its result is printed even where Direct3D cannot start.
  CheckAssemblerErrors();
  {
    Renderer r;
    // Init has already reported the reason, and the run ends here without a summary.
    if (!r.Init()) return 1;
    CheckConstantShader(r);
    for (const std::string& f : files) CheckEffect(r, f);
  }
  std::printf("%d of %d checks passed\n", g_checks - g_failures, g_checks);
  return g_failures == 0 && g_checks > 0 ? 0 : 1;
}
