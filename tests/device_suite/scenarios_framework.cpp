// The framework: the order of its callbacks, its clock and pause, and the
// reset path with default-pool resources still held.

#include <cmath>
#include <string>
#include <vector>

#include "tests/device_suite/scenarios.h"
#include "tests/device_suite/suite_support.h"

namespace device_suite {
namespace {

// Each scenario drives a framework through a DeviceUnderTest and judges it by what its CallbackLog
// kept: words for the order of callbacks, and the times handed to the frame moves. Words pile up
// in the log, so `events` is cleared before a step whose callbacks are compared as one whole
// string. All three return at once when Ready() is false, because Framework() and Device()
// dereference pointers that need a made device. The last scenario also counts live default-pool
// objects through the backend before, during and after a reset.
constexpr float kW = static_cast<float>(kWidth);
constexpr float kH = static_cast<float>(kHeight);

}  // namespace

void CallbackOrder(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::DeviceFramework& fw = s.Framework();
  CallbackLog& log = s.Log();
  // The whole string is compared, trailing space included, so an extra, missing or repeated
  // callback fails as surely as a wrong order. Creation already ends with a reset callback.
  s.Check(log.events == "acceptable modify created reset ", "creation callbacks in order",
          log.events);
  s.Check(log.bumpEnvMap && log.v8u8, "bump-environment mapping and V8U8 (the player needs both)",
          Fmt("bump-env %s, V8U8 %s", log.bumpEnvMap ? "yes" : "no", log.v8u8 ? "yes" : "no"));
  uint32_t w = 0, h = 0;
  s.Check(fw.WindowSize(backend.Window(), w, h) && w == kWidth && h == kHeight, "the window's size",
          Fmt("%ux%u", w, h));
  s.Check(fw.Device() == &s.Device(), "the framework hands out the device it made");

  log.events.clear();
  fw.Render3DEnvironment();
  s.Check(log.events == "move render ", "a frame: move, then render", log.events);
  s.Check(fw.Present(), "present");

  log.events.clear();
  // The first argument stops the clock, the second stops rendering. The log was cleared just
  // before, so a single move or render would show.
  fw.Pause(false, true);
  fw.Render3DEnvironment();
  s.Check(fw.RenderingPaused() && log.events.empty(), "paused rendering draws no frame",
          log.events);
  fw.Pause(false, false);

  log.events.clear();
  s.Check(fw.Reset3DEnvironment() && log.events == "lost reset ", "reset: lost, then reset",
          log.events);

  log.events.clear();
  // Shut down here rather than in the destructor, so that the log and the framework can still be
  // read afterwards.
  s.Shutdown();
  s.Check(log.events == "lost destroyed " && !fw.Device(), "shutdown: lost, then destroyed",
          log.events);
}

void ClockAndPause(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::DeviceFramework& fw = s.Framework();
  CallbackLog& log = s.Log();
  fw.Render3DEnvironment();
  backend.Wait(fw, 0.02);
  fw.Render3DEnvironment();
  // The size is tested first, which keeps the indexing in range. The wait is 0.02 s: with a first
  // frame at 1.0, the second must fall between 1.015 and 1.5, which leaves room for a coarse clock
  // and a slow machine.
  s.Check(log.times.size() == 2 && log.times[1] > log.times[0] + 0.015 &&
              log.times[1] < log.times[0] + 0.5,
          "frame move gets the clock's seconds");
  // Elapsed time is a float and the clock a double, so the two agree only to a small tolerance.
  s.Check(log.elapsedTimes.size() == 2 &&
              std::abs(log.elapsedTimes[1] - (log.times[1] - log.times[0])) < 1e-4,
          "frame move gets the seconds since the last frame");

  fw.Pause(true, false);
  // Read once the clock is stopped, so later readings can be compared with it exactly.
  const double frozen = fw.Time();
  backend.Wait(fw, 0.03);
  fw.Render3DEnvironment();
  // The frame during the pause sees the time up to the pause, none of the wait.
  s.Check(fw.TimePaused() && fw.Time() == frozen && log.times.size() == 3 &&
              log.times[2] == frozen &&
              std::abs(log.elapsedTimes[2] - (frozen - log.times[1])) < 1e-4,
          "a paused clock stands still");

  // One call swaps the pauses: the clock runs again while rendering stops. The frame count must
  // then stay as it was.
  fw.Pause(false, true);
  const size_t before = log.times.size();
  fw.Render3DEnvironment();
  s.Check(!fw.TimePaused() && log.times.size() == before, "paused rendering draws no frame");

  fw.Pause(false, false);
  backend.Wait(fw, 0.02);
  fw.Render3DEnvironment();
  s.Check(log.times.size() == before + 1 && log.times.back() > frozen + 0.015 &&
              log.times.back() < frozen + 0.5,
          "the clock runs on after the pause, without the paused time");
}

void DefaultPoolAcrossAReset(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::DeviceFramework& fw = s.Framework();
  gfx::GraphicsDevice& d = s.Device();
  CallbackLog& log = s.Log();
  // Whatever is live before the scenario makes anything of its own; the later count is judged
  // relative to it.
  const size_t base = backend.LiveDefaultPool(d);

  const Rgb colours[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  const std::vector<uint8_t> png = QuadrantImage(ImageKind::Png, 4, 4, colours);
  gfx::TextureLoad load;
  load.filter = gfx::ImageFilter::Point;
  gfx::TextureRef managed = d.CreateTextureFromMemory(png.data(), png.size(), load, nullptr);
  if (!s.Check(managed != nullptr, "a managed texture")) return;
  // Held across the reset, as a careless owner would: the backend lets go of
  // them so that the reset can succeed.
  gfx::TextureRef target = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                           gfx::Format::A8R8G8B8, gfx::Pool::Default);
  gfx::SurfaceRef surface = target ? target->SurfaceLevel(0) : nullptr;
  gfx::VertexBufferRef vb =
      d.CreateVertexBuffer(64, gfx::usage::kWriteOnly, gfx::fvf::kXyz, gfx::Pool::Default);
  // A careful owner releases its default-pool objects when told of the loss.
  gfx::TextureRef careful = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                            gfx::Format::A8R8G8B8, gfx::Pool::Default);
  if (!s.Check(target && surface && vb && careful, "default-pool objects")) return;
  gfx::VertexBufferRef managedVb =
      d.CreateVertexBuffer(64, gfx::usage::kWriteOnly, gfx::fvf::kXyz, gfx::Pool::Managed);
  // Taken before the reset, so that the later check proves a change. `managedVb` may be null here,
  // as the check above does not cover it.
  const bool lostBefore = vb->Lost() || (managedVb && managedVb->Lost());
  const size_t held = backend.LiveDefaultPool(d);
  // The four are two textures, one vertex buffer and the surface taken from `target`, which counts
  // as an object of its own. The managed texture and buffer were also made since `base` and must
  // not count.
  s.Check(held == base + 4, "the default-pool objects are counted live",
          Fmt("%zu, then %zu", base, held));

  gfx::RgbaImage before, after;
  // Shared by the frames before and after the reset, so that any difference between the pictures
  // comes from the reset and not from the drawing.
  auto drawManaged = [&] {
    d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
    DrawTexture(d, managed.get(), kW, kH);
  };
  Frame(d, drawManaged, before);

  size_t atLoss = 0;
  // Runs inside Reset3DEnvironment, and counts while the carelessly held objects are still live.
  log.onLost = [&] {
    careful.reset();
    atLoss = backend.LiveDefaultPool(d);
  };
  log.events.clear();
  const bool ok = fw.Reset3DEnvironment();
  // The hook refers to locals that are destroyed before `s`, whose shutdown reports a loss again.
  // It must therefore be cleared before any return, which is why the reset's result is kept in
  // `ok` and checked afterwards.
  log.onLost = nullptr;
  // A device that failed to reset only waits for the next attempt.
  if (!s.Check(ok && log.events == "lost reset ", "reset: lost, then reset", log.events)) return;
  // With a base of 0 the counts run 4 when held, 3 at the loss and 0 after the reset.
  s.Check(atLoss == held - 1, "the careful owner's release is counted at the loss",
          Fmt("%zu live", atLoss));
  const size_t afterReset = backend.LiveDefaultPool(d);
  s.Check(afterReset == 0, "no default-pool object is live after the reset",
          Fmt("%zu live", afterReset));
  // The references are still non-null, so the objects can be called; each call has to report
  // failure instead of reaching a released resource.
  s.Check(!target->SurfaceLevel(0) && !vb->Lock() && !d.ReadPixels(surface, after),
          "default-pool objects still held are released by the reset");
  // What a dynamic mesh asks to know that it must be made again.
  s.Check(!lostBefore && vb->Lost() && managedVb && !managedVb->Lost(),
          "a default-pool buffer says it is lost after the reset, a managed one does not");
  s.Check(d.BackBufferWidth() == kWidth && d.BackBufferHeight() == kHeight,
          "back buffer size kept");

  s.Check(managed->SurfaceLevel(0) != nullptr, "a managed texture survives the reset");
  if (s.Rasterises()) {
    // Stands if Frame fails, since the && chain then stops before a comparison can write to it.
    // Check takes the string by reference and so sees what the chain left there.
    std::string detail = "readback failed";
    s.Check(Frame(d, drawManaged, after) && ImagesMatch(before, after, detail) &&
                RegionIs(after, 2, 2, kWidth / 2 - 2, kHeight / 2 - 2, colours[0], detail),
            "the managed texture draws as before the reset", detail);
  }
  gfx::TextureRef again = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                          gfx::Format::A8R8G8B8, gfx::Pool::Default);
  gfx::SurfaceRef againSurface = again ? again->SurfaceLevel(0) : nullptr;
  // Two are the new texture and its surface. The old `target`, `surface` and `vb` are still
  // referenced here but no longer count.
  s.Check(againSurface != nullptr && backend.LiveDefaultPool(d) == 2,
          "default-pool objects can be made again", Fmt("%zu live", backend.LiveDefaultPool(d)));

  log.events.clear();
  fw.Render3DEnvironment();
  s.Check(log.events == "move render ", "frames run after the reset", log.events);
}

}  // namespace device_suite
