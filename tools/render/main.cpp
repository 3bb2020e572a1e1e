// pellucide-render: draws frames of a scene document offscreen and writes
// them as PNG files, with the player's engine, render host and Direct3D
// backend but none of its desktop machinery.
//
//   pellucide-render DOC.pscn --size WxH [--position 0|1|2] [--step S]
//                    --time T [--time T ...] -o PREFIX
//
// The scene plays from time 0 in steps of at most S seconds (default 1/30),
// each step advanced and drawn as the player would; at every requested time
// the frame is read back and written to PREFIX-N.png, N counting the --time
// options from 0. --step 0 jumps straight to each time. Exit code 0 when
// every frame was written, 1 on a failure, 2 on a usage error.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/d3d9/framework.h"
#include "gfx/d3d9/png_file.h"
#include "scene/render_host.h"
#include "scene/scene_document.h"

namespace {

struct Options {
  std::string document;
  uint32_t width = 0, height = 0;
  int32_t position = 2;  // the player's default picture position
  double step = 1.0 / 30;
  std::vector<double> times;
  std::string prefix;
};

const char kUsage[] =
    "usage: pellucide-render DOC.pscn --size WxH [--position 0|1|2] [--step S]\n"
    "                        --time T [--time T ...] -o PREFIX\n"
    "  Plays the scene from time 0 in steps of at most S seconds (default 1/30;\n"
    "  0 jumps to each time) and writes the frame at each time T, in seconds, to\n"
    "  PREFIX-N.png (N = 0, 1, ... in option order). Positions: 0 stretch, 1 fit,\n"
    "  2 fill (default).\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "pellucide-render: %s\n%s", problem, kUsage);
  return 2;
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

// Returns 0 when the options are complete, else the exit code.
int Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (a == "--size" && hasValue) {
      unsigned w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(argv[++i], "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 16384 ||
          h > 16384) {
        return Usage("--size takes WIDTHxHEIGHT");
      }
      o.width = w;
      o.height = h;
    } else if (a == "--position" && hasValue) {
      const std::string v = argv[++i];
      if (v != "0" && v != "1" && v != "2") return Usage("--position takes 0, 1 or 2");
      o.position = v[0] - '0';
    } else if (a == "--step" && hasValue) {
      if (!ParseNumber(argv[++i], o.step) || o.step < 0) return Usage("--step takes seconds");
    } else if (a == "--time" && hasValue) {
      double t = 0;
      if (!ParseNumber(argv[++i], t) || t < 0) return Usage("--time takes seconds");
      o.times.push_back(t);
    } else if (a == "-o" && hasValue) {
      o.prefix = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o.document.empty()) {
      o.document = a;
    } else {
      return Usage(("unknown or incomplete option " + a).c_str());
    }
  }
  if (o.document.empty()) return Usage("no document");
  if (o.width == 0) return Usage("no --size");
  if (o.times.empty()) return Usage("no --time");
  if (o.prefix.empty()) return Usage("no -o");
  return 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A hidden top-level window of the frame's size for the device.
HWND CreateRenderWindow(uint32_t width, uint32_t height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PellucideRender";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"pellucide-render", WS_POPUP, 0, 0,
                         static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> bytes;
  if (!ReadFile(o.document, bytes)) {
    std::fprintf(stderr, "pellucide-render: cannot read %s\n", o.document.c_str());
    return 1;
  }
  HWND window = CreateRenderWindow(o.width, o.height);
  if (!window) {
    std::fprintf(stderr, "pellucide-render: cannot create the window\n");
    return 1;
  }

  gfx::d3d9::D3D9Framework framework;
  // No desktop here, so no icon overlay.
  RenderHost host(framework, /*legacyDesktop=*/true);
  if (!host.Initialize(window)) {
    std::fprintf(stderr, "pellucide-render: no Direct3D device (0x%08lx)\n",
                 static_cast<unsigned long>(framework.LastError()));
    DestroyWindow(window);
    return 1;
  }
  gfx::GraphicsDevice& device = *framework.Device();

  try {
    // Textures are made as the document loads, so the device comes first.
    host.SetRoot(LoadSceneDocument(bytes.data(), bytes.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellucide-render: Cannot open file: Wrong file format. (%s)\n", e.what());
    host.Shutdown();
    framework.Shutdown();
    DestroyWindow(window);
    return 1;
  }
  host.PrepareScene();
  host.ApplyPicturePosition(o.position);
  const double setup = Seconds(start);

  int failures = 0;
  double now = 0, last = 0;
  bool first = true;
  const auto frame = [&](double t) {
    host.OnFrameMove(t, first ? 0.0f : static_cast<float>(t - last));
    host.OnFrameRender(t, first ? 0.0f : static_cast<float>(t - last));
    last = t;
    first = false;
  };
  size_t steps = 0;
  double writing = 0;
  const auto drawStart = std::chrono::steady_clock::now();
  for (size_t i = 0; i < o.times.size(); ++i) {
    const double target = o.times[i];
    if (o.step > 0 && target > now) {
      for (; now + o.step < target; now += o.step, ++steps) {
        frame(now);
        PumpMessages();
      }
    }
    now = target;
    frame(now);
    ++steps;
    gfx::RgbaImage image;
    const std::string file = o.prefix + "-" + std::to_string(i) + ".png";
    if (!device.ReadPixels(nullptr, image)) {
      std::fprintf(stderr, "pellucide-render: reading the frame at %.3f s back failed\n", target);
      ++failures;
    } else {
      const auto writeStart = std::chrono::steady_clock::now();
      const bool written = WritePng(file, image);
      writing += Seconds(writeStart);
      if (written) {
        std::printf("wrote %s (t = %.3f s, %ux%u)\n", file.c_str(), target, image.width,
                    image.height);
      } else {
        std::fprintf(stderr, "pellucide-render: cannot write %s\n", file.c_str());
        ++failures;
      }
    }
    framework.Present();
    PumpMessages();
  }
  const double drawing = Seconds(drawStart) - writing;
  std::printf(
      "%zu frames drawn and %zu read back in %.2f s (%.1f frames per second); PNG files "
      "written in %.2f s; setup %.2f s\n",
      steps, o.times.size(), drawing, drawing > 0 ? static_cast<double>(steps) / drawing : 0.0,
      writing, setup);

  host.Shutdown();
  framework.Shutdown();
  DestroyWindow(window);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = Parse(argc, argv, options);
  if (parsed == -1) return 0;
  if (parsed != 0) return parsed;
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellucide-render: %s\n", e.what());
    return 1;
  }
}
