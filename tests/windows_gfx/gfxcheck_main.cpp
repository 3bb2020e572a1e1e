// pellucide-gfxcheck: the device suite (tests/device_suite) on the Direct3D 9
// backend, read back from real pixels, then what only Direct3D has: GDI
// device contexts on surfaces, and the render host on the Direct3D
// framework. One line per check; the exit code is 0 only when every check
// passes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "gfx/d3d9/framework.h"
#include "gfx/device.h"
#include "scene/render_host.h"
#include "tests/device_suite/device_suite.h"
#include "tests/device_suite/suite_support.h"
#include "tests/windows_gfx/d3d9_backend.h"

namespace {

using device_suite::Fmt;
using device_suite::kHeight;
using device_suite::kWidth;

// Prints PASS or FAIL lines, each check's name after its scenario's.
class LineReport : public device_suite::Report {
 public:
  bool Check(bool ok, const std::string& what, const std::string& detail) override {
    ++checks;
    if (!ok) ++failures;
    // The detail says what went wrong; a passing check has nothing to add.
    const bool showDetail = !ok && !detail.empty();
    std::printf("%s %s%s%s%s%s\n", ok ? "PASS" : "FAIL", scenario.c_str(),
                scenario.empty() ? "" : ": ", what.c_str(), showDetail ? ": " : "",
                showDetail ? detail.c_str() : "");
    std::fflush(stdout);
    return ok;
  }
  bool Check(bool ok, const std::string& what) { return Check(ok, what, ""); }

  std::string scenario;
  int checks = 0;
  int failures = 0;
};

// GDI drawing into a dynamic texture's surface shows when the texture is drawn.
void CheckDeviceContext(gfxcheck::D3D9Backend& backend, LineReport& report) {
  device_suite::DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  gfx::TextureRef t = d.CreateTexture(kWidth, kHeight, 1, gfx::usage::kDynamic,
                                      gfx::Format::A8R8G8B8, gfx::Pool::Default);
  gfx::SurfaceRef surface = t ? t->SurfaceLevel(0) : nullptr;
  void* dc = surface ? surface->GetDC() : nullptr;
  if (!report.Check(dc != nullptr, "device context of a dynamic texture's surface")) return;
  RECT rc{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
  FillRect(static_cast<HDC>(dc), &rc, brush);
  DeleteObject(brush);
  GdiFlush();
  surface->ReleaseDC(dc);
  gfx::RgbaImage img;
  const bool ok = device_suite::Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        device_suite::DrawTexture(d, t.get(), kWidth, kHeight);
      },
      img);
  std::string detail = "readback failed";
  report.Check(ok && device_suite::ImageIs(img, {200, 100, 50}, detail),
               "GDI drawing shows in the texture", detail);
}

// The render host on the framework: the overlay texture of the window's
// size, released on loss and made again on reset.
void CheckRenderHost(LineReport& report) {
  HWND window = gfxcheck::MakeWindow(96, 40);
  gfx::d3d9::D3D9Framework fw;
  {
    RenderHost host(fw, /*legacyDesktop=*/false);
    const bool ok = host.Initialize(window);
    if (!report.Check(ok && fw.Device() && gfx::Device() == fw.Device(),
                      "render host initialises the device on its window")) {
      return;
    }
    report.Check(fw.Device()->BackBufferWidth() == 96 && fw.Device()->BackBufferHeight() == 40 &&
                     host.windowRect.Width() == 96 && host.windowRect.Height() == 40,
                 "back buffer is the window's size");
    gfx::TextureRef first = host.IconTexture();
    report.Check(first && first->Width() == 96 && first->Height() == 40, "icon overlay texture");
    first.reset();
    report.Check(!host.RenderFrame(), "no frame without a root");
    fw.Render3DEnvironment();
    report.Check(
        fw.Reset3DEnvironment() && host.IconTexture() && host.IconTexture()->SurfaceLevel(0),
        "overlay texture made again after a reset");
    host.Shutdown();
  }
  fw.Shutdown();
  report.Check(gfx::Device() == nullptr, "no process-wide device after shutdown");
  DestroyWindow(window);
}

}  // namespace

int main() {
  const DWORD start = GetTickCount();
  LineReport report;
  {
    gfxcheck::D3D9Backend backend;
    if (!report.Check(backend.HasWindow(), "window")) return 1;
    for (const device_suite::Scenario& scenario : device_suite::Scenarios()) {
      report.scenario = scenario.name;
      scenario.run(backend, report);
    }
    report.scenario = "Direct3D";
    CheckDeviceContext(backend, report);
  }
  CheckRenderHost(report);
  std::printf("%d of %d checks passed (%lu ms)\n", report.checks - report.failures, report.checks,
              static_cast<unsigned long>(GetTickCount() - start));
  return report.failures == 0 ? 0 : 1;
}
