// Compares two pictures with a tolerance: a pixel differs when any channel
// differs by more than the channel tolerance; the pictures match when the
// share of differing pixels is at most the share tolerance.
//
//   pellucide-imgdiff EXPECTED.png ACTUAL.png [--channel N] [--share F]
//                     [--region X0,Y0,X1,Y1] [--box X0,Y0,X1,Y1] [--differ]
//
// --region compares only the pixels [X0, X1) x [Y0, Y1); --box only those
// whose centres lie inside a box given in fractions of the picture; with
// both, a pixel must be inside each. --differ turns the verdict round: the
// pictures must differ in more than the share (to show that something changed
// the picture there).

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
        "                         [--region X0,Y0,X1,Y1] [--box X0,Y0,X1,Y1] [--differ]\n",
        stderr);
    return 2;
  }
  int channel = 8;
  double share = 0.01;
  double region[4] = {0, 0, 1, 1};  // fractions of the picture
  long pixels[4] = {0, 0, -1, -1};  // pixels; -1: to the edge
  bool differ = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--differ") == 0) {
      differ = true;
      continue;
    }
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "--channel") == 0) channel = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--share") == 0) share = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--box") == 0 &&
        std::sscanf(argv[i + 1], "%lf,%lf,%lf,%lf", &region[0], &region[1], &region[2],
                    &region[3]) != 4) {
      std::fprintf(stderr, "pellucide-imgdiff: --box takes X0,Y0,X1,Y1\n");
      return 2;
    }
    if (std::strcmp(argv[i], "--region") == 0 &&
        std::sscanf(argv[i + 1], "%ld,%ld,%ld,%ld", &pixels[0], &pixels[1], &pixels[2],
                    &pixels[3]) != 4) {
      std::fprintf(stderr, "pellucide-imgdiff: --region takes X0,Y0,X1,Y1\n");
      return 2;
    }
    ++i;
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
  long differing = 0, n = 0;
  int worst = 0;
  const long total = static_cast<long>(a.w) * a.h;
  for (long i = 0; i < total; ++i) {
    const double x = (static_cast<double>(i % a.w) + 0.5) / a.w;
    const double y = (static_cast<double>(i / a.w) + 0.5) / a.h;
    if (x < region[0] || x > region[2] || y < region[1] || y > region[3]) continue;
    const long px = i % a.w, py = i / a.w;
    if (px < pixels[0] || py < pixels[1] || (pixels[2] >= 0 && px >= pixels[2]) ||
        (pixels[3] >= 0 && py >= pixels[3])) {
      continue;
    }
    ++n;
    bool differs = false;
    for (int c = 0; c < 3; ++c) {  // colour only: the back buffer's alpha is never written
      const int d = std::abs(a.px.get()[i * 4 + c] - b.px.get()[i * 4 + c]);
      worst = d > worst ? d : worst;
      differs = differs || d > channel;
    }
    differing += differs ? 1 : 0;
  }
  if (n == 0) {
    std::printf("%s: the region holds no pixel\n", argv[2]);
    return 2;
  }
  const double got = static_cast<double>(differing) / static_cast<double>(n);
  const bool ok = differ ? got > share : got <= share;
  const char* verdict =
      differ ? (ok ? "differs as it should" : "DOES NOT DIFFER") : (ok ? "matches" : "DIFFERS");
  std::printf("%s: %s, %.4f%% of pixels differ by more than %d (limit %.4f%%), largest %d\n",
              argv[2], verdict, got * 100, channel, share * 100, worst);
  return ok ? 0 : 1;
}
