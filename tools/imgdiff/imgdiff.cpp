// Compares two pictures with a tolerance: a pixel differs when any channel
// differs by more than the channel tolerance; the pictures match when the
// share of differing pixels is at most the share tolerance.
//
//   pellucide-imgdiff EXPECTED.png ACTUAL.png [--channel N] [--share F] [--rect X,Y,W,H]
//
// --rect compares only that rectangle (clipped to the pictures).

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Image {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
};

bool Load(const char* file, Image& img) {
  int channels = 0;
  img.px.reset(stbi_load(file, &img.w, &img.h, &channels, 4));
  return img.px != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: pellucide-imgdiff EXPECTED.png ACTUAL.png [--channel N] [--share F]"
        " [--rect X,Y,W,H]\n",
        stderr);
    return 2;
  }
  int channel = 8;
  double share = 0.01;
  int rx = 0, ry = 0, rw = -1, rh = -1;  // the whole picture unless given
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--channel") == 0) channel = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--share") == 0) share = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--rect") == 0 &&
        std::sscanf(argv[i + 1], "%d,%d,%d,%d", &rx, &ry, &rw, &rh) != 4) {
      std::fprintf(stderr, "pellucide-imgdiff: --rect wants X,Y,W,H\n");
      return 2;
    }
  }
  Image a, b;
  if (!Load(argv[1], a) || !Load(argv[2], b)) {
    std::fprintf(stderr, "pellucide-imgdiff: cannot read '%s' or '%s'\n", argv[1], argv[2]);
    return 2;
  }
  if (a.w != b.w || a.h != b.h) {
    std::printf("%s: size %dx%d, expected %dx%d\n", argv[2], b.w, b.h, a.w, a.h);
    return 1;
  }
  if (rw < 0) rw = a.w, rh = a.h;
  const int x0 = std::max(rx, 0), y0 = std::max(ry, 0);
  const int x1 = std::min(rx + rw, a.w), y1 = std::min(ry + rh, a.h);
  if (x1 <= x0 || y1 <= y0) {
    std::fprintf(stderr, "pellucide-imgdiff: the rectangle lies outside the pictures\n");
    return 2;
  }
  long differing = 0;
  int worst = 0;
  const long n = static_cast<long>(x1 - x0) * (y1 - y0);
  for (long k = 0; k < n; ++k) {
    const long i = (y0 + k / (x1 - x0)) * static_cast<long>(a.w) + x0 + k % (x1 - x0);
    bool differs = false;
    for (int c = 0; c < 3; ++c) {  // colour only: the back buffer's alpha is never written
      const int d = std::abs(a.px.get()[i * 4 + c] - b.px.get()[i * 4 + c]);
      worst = d > worst ? d : worst;
      differs = differs || d > channel;
    }
    differing += differs ? 1 : 0;
  }
  const double got = static_cast<double>(differing) / static_cast<double>(n);
  const bool ok = got <= share;
  std::printf("%s: %s, %.4f%% of pixels differ by more than %d (limit %.4f%%), largest %d\n",
              argv[2], ok ? "matches" : "DIFFERS", got * 100, channel, share * 100, worst);
  return ok ? 0 : 1;
}
