// Compares two pictures with a tolerance: a pixel differs when any channel
// differs by more than the channel tolerance; the pictures match when the
// share of differing pixels is at most the share tolerance.
//
//   pellucide-imgdiff EXPECTED.png ACTUAL.png [--channel N] [--share F]
//                     [--region X0,Y0,X1,Y1]
//
// --region compares only the pixels [X0, X1) x [Y0, Y1) (clipped to the
// pictures), so a check can ask whether an effect changed one part of a
// frame and left another alone.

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
        "usage: pellucide-imgdiff EXPECTED.png ACTUAL.png [--channel N] [--share F]\n"
        "                         [--region X0,Y0,X1,Y1]\n",
        stderr);
    return 2;
  }
  int channel = 8;
  double share = 0.01;
  long x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the whole picture
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--channel") == 0) channel = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--share") == 0) share = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--region") == 0) {
      if (std::sscanf(argv[i + 1], "%ld,%ld,%ld,%ld", &x0, &y0, &x1, &y1) != 4) {
        std::fprintf(stderr, "pellucide-imgdiff: bad region '%s'\n", argv[i + 1]);
        return 2;
      }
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
  if (x1 < 0) x1 = a.w;
  if (y1 < 0) y1 = a.h;
  x0 = std::clamp(x0, 0L, static_cast<long>(a.w));
  x1 = std::clamp(x1, x0, static_cast<long>(a.w));
  y0 = std::clamp(y0, 0L, static_cast<long>(a.h));
  y1 = std::clamp(y1, y0, static_cast<long>(a.h));
  long differing = 0;
  int worst = 0;
  const long n = (x1 - x0) * (y1 - y0);
  if (n == 0) {
    std::printf("%s: the region holds no pixel\n", argv[2]);
    return 2;
  }
  for (long p = 0; p < n; ++p) {
    const long i = (y0 + p / (x1 - x0)) * a.w + x0 + p % (x1 - x0);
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
