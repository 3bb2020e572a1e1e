// A bare Direct3D 9 frame loop beside the player's: a windowed device on a
// window of the screen's size, each frame a clear, a textured quad from a
// default-pool texture and a present, paced like the player's loop (peek a
// message or sleep 5 ms). It prints its own memory counters now and then, so
// that a growth seen in the player can be told apart from one of Wine's
// Direct3D under the same kind of frames.
//
//   present_loop SECONDS [--every SECONDS] [--reset-every FRAMES]
//                [--buffer up|managed|dynamic] [--child 0|1] [--full-screen 0|1]
//
// --full-screen 1 draws the passed quad over the whole window (the frame a
// wallpaper without effects costs at least), instead of a small one.
// --child 1 draws into a child window of a top-level one, as the player
// draws into its host window inside the desktop view.
// --buffer picks where the quad's vertices come from: passed with the draw
// (the default), or written each frame into a managed vertex buffer locked
// without flags (as the player's sprite arrays do) or a dynamic one locked
// with discard. --reset-every releases the default-pool objects, resets the
// device and makes them again every so many frames, as a lost device's
// recovery does.
// Prints "seconds=S frames=F private_kb=P working_kb=W" lines; exit code 0,
// or 1 when Direct3D cannot be used.

#include <windows.h>
// After windows.h, which they build on.
#include <d3d9.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using CreateFn = IDirect3D9*(WINAPI*)(UINT);

struct Vertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void Report(double seconds, long frames) {
  PROCESS_MEMORY_COUNTERS_EX c{};
  c.cb = sizeof c;
  K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c),
                          sizeof c);
  const SIZE_T priv = c.PrivateUsage ? c.PrivateUsage : c.PagefileUsage;
  std::printf("seconds=%.0f frames=%ld private_kb=%llu working_kb=%llu\n", seconds, frames,
              static_cast<unsigned long long>(priv / 1024),
              static_cast<unsigned long long>(c.WorkingSetSize / 1024));
  std::fflush(stdout);
}

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(256, 256, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   &texture, nullptr))) {
    return nullptr;
  }
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(texture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD))) {
    for (int y = 0; y < 256; ++y) {
      auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
      for (int x = 0; x < 256; ++x) row[x] = 0xFF000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF);
    }
    texture->UnlockRect(0);
  }
  return texture;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  double every = 10;
  long resetEvery = 0;
  const char* buffer = "up";
  bool child = false;
  bool fullScreen = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--every")) every = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--reset-every")) resetEvery = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--buffer")) buffer = argv[i + 1];
    if (!std::strcmp(argv[i], "--child")) child = std::atoi(argv[i + 1]) != 0;
    if (!std::strcmp(argv[i], "--full-screen")) fullScreen = std::atoi(argv[i + 1]) != 0;
  }
  const bool managed = !std::strcmp(buffer, "managed"), dynamic = !std::strcmp(buffer, "dynamic");

  HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
  auto create = d3d9 ? reinterpret_cast<CreateFn>(
                           reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")))
                     : nullptr;
  IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
  if (!d3d) {
    std::fprintf(stderr, "present_loop: no Direct3D 9\n");
    return 1;
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PresentLoop";
  RegisterClassW(&wc);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0,
                                0, w, h, nullptr, nullptr, wc.hInstance, nullptr);
  if (child) {
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, w, h, window,
                             nullptr, wc.hInstance, nullptr);
  }

  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS attempt = pp;
  if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &attempt, &device))) {
    std::fprintf(stderr, "present_loop: no device\n");
    return 1;
  }
  IDirect3DTexture9* texture = MakeTexture(device);
  constexpr UINT kQuads = 256;
  IDirect3DVertexBuffer9* vb = nullptr;
  const auto makeBuffer = [&] {
    if (!managed && !dynamic) return;
    device->CreateVertexBuffer(kQuads * 6 * sizeof(Vertex),
                               dynamic ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY,
                               kFvf, dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &vb, nullptr);
  };
  makeBuffer();

  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const auto elapsed = [&] {
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
  };
  long frames = 0;
  double nextReport = 0;
  MSG msg;
  for (double t = 0; t < seconds; t = elapsed()) {
    if (t >= nextReport) {
      Report(t, frames);
      nextReport += every;
    }
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
      const float s = 200 + 100 * static_cast<float>(frames % 100) / 100;
      const Vertex quad[4] = {{100, 100 + s, 0, 1, 0xFFFFFFFF, 0, 1},
                              {100, 100, 0, 1, 0xFFFFFFFF, 0, 0},
                              {100 + s, 100 + s, 0, 1, 0xFFFFFFFF, 1, 1},
                              {100 + s, 100, 0, 1, 0xFFFFFFFF, 1, 0}};
      device->SetTexture(0, texture);
      device->SetFVF(kFvf);
      void* p = nullptr;
      if (vb && SUCCEEDED(vb->Lock(0, 0, &p, dynamic ? D3DLOCK_DISCARD : 0))) {
        auto* out = static_cast<Vertex*>(p);
        for (UINT q = 0; q < kQuads; ++q, out += 6) {
          const float dx = static_cast<float>(q % 16) * 4, dy = static_cast<float>(q / 16) * 4;
          const int order[6] = {0, 1, 2, 2, 1, 3};
          for (int k = 0; k < 6; ++k) {
            out[k] = quad[order[k]];
            out[k].x += dx;
            out[k].y += dy;
          }
        }
        vb->Unlock();
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kQuads * 2);
        device->SetStreamSource(0, nullptr, 0, 0);
      } else if (fullScreen) {
        const auto W = static_cast<float>(w), H = static_cast<float>(h);
        const Vertex full[4] = {{0, H, 0, 1, 0xFFFFFFFF, 0, 1},
                                {0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                {W, H, 0, 1, 0xFFFFFFFF, 1, 1},
                                {W, 0, 0, 1, 0xFFFFFFFF, 1, 0}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full, sizeof(Vertex));
      } else {
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
      }
      device->SetTexture(0, nullptr);
      device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ++frames;
    if (resetEvery > 0 && frames % resetEvery == 0) {
      if (texture) texture->Release();
      if (vb && dynamic) {
        vb->Release();
        vb = nullptr;
      }
      D3DPRESENT_PARAMETERS again = pp;
      device->Reset(&again);
      texture = MakeTexture(device);
      if (!vb) makeBuffer();
    }
    Sleep(5);
  }
  Report(elapsed(), frames);
  if (vb) vb->Release();
  if (texture) texture->Release();
  device->Release();
  d3d->Release();
  return 0;
}
