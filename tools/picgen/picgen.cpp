// Paints the example scene's pictures: simple procedural landscapes, so the
// project ships pictures of its own with no question of licence.
//
//   pellucide-picgen OUTPUT_DIR

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/random.h"

namespace {

struct Rgb {
  float r, g, b;
};

// The clamp lets callers pass plain ramps as t. In 1 - d / radius, for example, t turns negative
// outside the radius and leaves a unchanged.
Rgb Mix(Rgb a, Rgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Float colours stored row by row from the top. Values may leave the range 0 to 1 while painting,
// as Save clamps them. At does no bounds check.
class Picture {
 public:
  Picture(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgb{0, 0, 0}) {}
  int W() const { return w_; }
  int H() const { return h_; }
  Rgb& At(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
  void Fill(const std::function<Rgb(float, float)>& f) {
    for (int y = 0; y < h_; ++y) {
      // Samples at pixel centres, scaled to the picture: at a width of 1280 the first x is 0.5 /
      // 1280, and f never gets exactly 0 or 1.
      for (int x = 0; x < w_; ++x) At(x, y) = f((x + 0.5f) / w_, (y + 0.5f) / h_);
    }
  }
  // The alpha list is used only with four channels and needs one byte per pixel in the same row
  // order; without it the pixels are opaque.
  bool Save(const std::filesystem::path& file, int channels = 3,
            const std::vector<uint8_t>* alpha = nullptr) const {
    std::vector<uint8_t> bytes;
    bytes.reserve(px_.size() * channels);
    for (size_t i = 0; i < px_.size(); ++i) {
      const Rgb& c = px_[i];
      bytes.push_back(Byte(c.r));
      bytes.push_back(Byte(c.g));
      bytes.push_back(Byte(c.b));
      if (channels == 4) bytes.push_back(alpha ? (*alpha)[i] : 255);
    }
    return stbi_write_png(file.string().c_str(), w_, h_, channels, bytes.data(), w_ * channels) !=
           0;
  }

 private:
  static uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  int w_, h_;
  std::vector<Rgb> px_;
};

// Smooth one-dimensional noise from a fixed table.
float Ridge(float x, int octaves, uint32_t seed) {
  // Seeding on every call gives each pixel the same table for a given seed, which makes the result
  // a continuous line over x. It also resets the shared generator, so random numbers drawn after a
  // call depend on this seed.
  SeedRandom(seed);
  float table[64];
  for (float& v : table) v = static_cast<float>(Rand15()) / 32767.0f;
  float sum = 0, amp = 0.5f, freq = 4.0f;
  for (int o = 0; o < octaves; ++o) {
    // Splits the position into a table cell and a fraction, then eases the fraction. For x = 0.3
    // at frequency 4, p is 1.2, i is 1 and f is 0.2, so s is 0.104: about a tenth of the way from
    // entry 1 to entry 2.
    const float p = x * freq;
    const int i = static_cast<int>(std::floor(p));
    const float f = p - static_cast<float>(i);
    const float s = f * f * (3 - 2 * f);
    // The mask wraps the index, as the higher octaves reach past the 64 entries.
    sum += amp * (table[i & 63] + (table[(i + 1) & 63] - table[i & 63]) * s);
    // Halving the weight keeps the sum below 1; four octaves reach at most 0.9375.
    amp *= 0.5f;
    freq *= 2.0f;
  }
  return sum;
}

// A meadow at dawn: sky gradient, sun, two ranges of hills, a lake.
Picture Meadow(int w, int h) {
  Picture p(w, h);
  // Layers are painted from back to front, and each hill range and the lake replace the colour
  // beneath them, so the order of the tests decides what hides what.
  p.Fill([](float x, float y) {
    const Rgb skyTop{0.20f, 0.35f, 0.65f}, skyLow{0.98f, 0.75f, 0.55f};
    Rgb c = Mix(skyTop, skyLow, y / 0.6f);
    // The factor 0.56 is close to 720 / 1280 and measures y in the same unit as x, which makes the
    // sun round at that size.
    const float dx = x - 0.7f, dy = (y - 0.38f) * 0.56f;
    const float d = std::sqrt(dx * dx + dy * dy);
    c = Mix(c, Rgb{1.0f, 0.95f, 0.8f}, 1.0f - d / 0.05f);
    // A wider, weaker glow around the disc: weight 0.35 at the centre, 0.175 at d = 0.125 and
    // nothing from 0.25 outwards.
    c = Mix(c, Rgb{1.0f, 0.85f, 0.6f}, 0.35f * (1.0f - d / 0.25f));
    // Since y grows downwards, subtracting the noise raises the hills. The ridge lies between 0.48
    // and about 0.37.
    const float far = 0.48f - 0.12f * Ridge(x, 4, 3);
    if (y > far) c = Mix(Rgb{0.45f, 0.45f, 0.6f}, Rgb{0.35f, 0.4f, 0.45f}, (y - far) * 4);
    const float near = 0.62f - 0.10f * Ridge(x * 0.8f + 0.3f, 5, 11);
    if (y > near) c = Mix(Rgb{0.25f, 0.45f, 0.2f}, Rgb{0.1f, 0.3f, 0.1f}, (y - near) * 3);
    if (y > 0.8f) c = Mix(Rgb{0.35f, 0.5f, 0.7f}, Rgb{0.15f, 0.25f, 0.45f}, (y - 0.8f) * 5);
    return c;
  });
  return p;
}

// Under water: blue depth gradient, light shafts, a sandy floor.
Picture Reef(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.1f, 0.55f, 0.75f}, Rgb{0.02f, 0.12f, 0.3f}, y);
    // Adding part of y to x slants the shafts. About four fit across the picture; squaring narrows
    // them, and the factor 1 - y fades them out with depth.
    const float shaft = 0.5f + 0.5f * std::sin((x + y * 0.3f) * 25.0f);
    c = Mix(c, Rgb{0.5f, 0.85f, 0.95f}, 0.25f * shaft * shaft * (1.0f - y));
    const float floor = 0.82f - 0.06f * Ridge(x, 5, 21);
    if (y > floor) c = Mix(Rgb{0.75f, 0.68f, 0.45f}, Rgb{0.45f, 0.38f, 0.25f}, (y - floor) * 5);
    return c;
  });
  return p;
}

// Night over hills: dark gradient, stars, moon.
Picture Night(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.02f, 0.03f, 0.1f}, Rgb{0.12f, 0.12f, 0.3f}, y / 0.7f);
    const float dx = x - 0.25f, dy = (y - 0.22f) * 0.56f;
    const float d = std::sqrt(dx * dx + dy * dy);
    c = Mix(c, Rgb{0.95f, 0.95f, 0.85f}, 1.0f - d / 0.035f);
    const float hill = 0.7f - 0.15f * Ridge(x, 4, 5);
    if (y > hill) c = Mix(Rgb{0.05f, 0.08f, 0.1f}, Rgb{0.01f, 0.02f, 0.03f}, (y - hill) * 3);
    return c;
  });
  // Must come after Fill, because Ridge reseeds the generator for each pixel. The fixed seed and
  // the order of the three draws per star make the sky the same on every run.
  SeedRandom(99);
  // One star per 900 pixels, 873 at 1024 by 768, placed in rows 0 to 459.
  for (int i = 0; i < p.W() * p.H() / 900; ++i) {
    const int x = Rand15() % p.W();
    const int y = Rand15() % (p.H() * 6 / 10);
    const float b = 0.5f + 0.5f * (Rand15() / 32767.0f);
    p.At(x, y) = Mix(p.At(x, y), Rgb{1, 1, 0.95f}, b);
  }
  return p;
}

// A soft round sprite with alpha, for particles.
bool Bubble(const std::filesystem::path& file, int size) {
  Picture p(size, size);
  std::vector<uint8_t> alpha(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Runs from 0 at radius 0.7 to 1 at the edge of the sprite.
      const float rim = std::clamp((r - 0.7f) / 0.3f, 0.0f, 1.0f);
      const float glint = std::clamp(1.0f - std::hypot(dx + 0.35f, dy + 0.35f) / 0.25f, 0.0f, 1.0f);
      p.At(x, y) = Mix(Rgb{0.8f, 0.9f, 1.0f}, Rgb{1, 1, 1}, glint);
      // The product rim * (1 - rim) * 4 peaks at 1 midway through the rim, at r = 0.85, where
      // alpha becomes 0.9 + 0.08 = 0.98. The inside keeps a faint 0.08, the glint at the upper
      // left reaches full opacity, and everything from radius 1 outwards is clear.
      const float a = r >= 1.0f ? 0.0f : std::max(rim * (1.0f - rim) * 4.0f * 0.9f, glint) + 0.08f;
      alpha[static_cast<size_t>(y) * size + x] =
          static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
  }
  return p.Save(file, 4, &alpha);
}

// A test card for frame checks: four flat quadrants (red, green, blue,
// white) inside a one-pixel grey frame, so each picture position shows where
// the picture's corners and edges land.
bool TestCard(const std::filesystem::path& file, int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    if (x < 0.5f) return y < 0.5f ? Rgb{1, 0, 0} : Rgb{0, 0, 1};
    return y < 0.5f ? Rgb{0, 1, 0} : Rgb{1, 1, 1};
  });
  for (int x = 0; x < w; ++x) p.At(x, 0) = p.At(x, h - 1) = Rgb{0.5f, 0.5f, 0.5f};
  for (int y = 0; y < h; ++y) p.At(0, y) = p.At(w - 1, y) = Rgb{0.5f, 0.5f, 0.5f};
  return p.Save(file);
}

// A small fish facing right, with alpha: an orange body, a tail and an eye.
bool Fish(const std::filesystem::path& file, int w, int h) {
  Picture p(w, h);
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h * 2 - 1;
      // The body is an ellipse from u = 0.18 to 0.98 over the full height. The tail ends at 0.25,
      // so the two overlap and leave no gap.
      const float bx = (u - 0.58f) / 0.4f;
      const bool body = bx * bx + v * v < 1.0f;
      const bool tail = u < 0.25f && std::fabs(v) < (0.25f - u) * 3.2f + 0.1f;
      // Measured in pixels rather than in u and v, so the eye stays round in a wide picture; its
      // radius is 4 pixels at a height of 48.
      const float ex = (u - 0.82f) * w, ey = (v + 0.15f) * h / 2;
      const bool eye = ex * ex + ey * ey < (h / 12.0f) * (h / 12.0f);
      if (!body && !tail) continue;
      const float shade = 0.75f + 0.25f * (1 - std::fabs(v));
      p.At(x, y) = eye ? Rgb{0.05f, 0.05f, 0.1f} : Rgb{1.0f * shade, 0.55f * shade, 0.15f * shade};
      alpha[static_cast<size_t>(y) * w + x] = 255;
    }
  }
  return p.Save(file, 4, &alpha);
}

// A grass blade: a tapered green stroke, darker at its root.
bool Blade(const std::filesystem::path& file, int w, int h) {
  Picture p(w, h);
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const float t = (y + 0.5f) / h;  // 0 at the tip, 1 at the root
    const float half = 0.5f * t * w;
    for (int x = 0; x < w; ++x) {
      const float d = std::fabs(x + 0.5f - w / 2.0f);
      // Near the tip the stroke is narrower than the distance to the nearest pixel centre. At 12
      // by 96 that distance is 0.5, which half first exceeds in row 8, so rows 0 to 7 stay clear.
      if (d > half) continue;
      p.At(x, y) = Mix(Rgb{0.55f, 0.8f, 0.3f}, Rgb{0.15f, 0.4f, 0.1f}, t);
      alpha[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(255 * std::min(1.0f, (half - d) + 0.3f));
    }
  }
  return p.Save(file, 4, &alpha);
}

// A flower: a stem with two leaves and a five-petalled head on top.
bool Flower(const std::filesystem::path& file, int w, int h) {
  Picture p(w, h);
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 0);
  // The centre uses the width for y as well, so the head fills the square at the top and the rest
  // of the height is left for the stem.
  const float cx = w / 2.0f, cy = w / 2.0f, r = w * 0.42f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      const float a = std::atan2(dy, dx), d = std::hypot(dx, dy);
      // The absolute cosine of 2.5 times the angle has five peaks in a full turn, one per petal.
      // The outline swings between 0.55 r and r, so it always lies outside the yellow centre of
      // 0.28 r tested first.
      const float petal = r * (0.55f + 0.45f * std::fabs(std::cos(2.5f * a)));
      Rgb c{0, 0, 0};
      bool on = false;
      if (d < r * 0.28f) {
        c = Rgb{1.0f, 0.85f, 0.2f};
        on = true;
      } else if (d < petal) {
        c = Mix(Rgb{0.95f, 0.45f, 0.7f}, Rgb{0.8f, 0.2f, 0.5f}, d / petal);
        on = true;
      } else if (y > cy && std::fabs(dx) < 2.5f) {
        c = Rgb{0.2f, 0.5f, 0.15f};
        on = true;
      } else {
        // Taking the absolute dx draws both leaves with one ellipse. At 64 by 160 its centre is
        // 11.5 pixels from the stem's axis and its half-width about 9, so each leaf just touches
        // the stem.
        const float ly = y - h * 0.65f, lx = std::fabs(dx) - w * 0.18f;
        if (lx * lx / (w * w * 0.02f) + ly * ly / (h * h * 0.002f) < 1.0f) {
          c = Rgb{0.25f, 0.6f, 0.2f};
          on = true;
        }
      }
      if (!on) continue;
      p.At(x, y) = c;
      alpha[static_cast<size_t>(y) * w + x] = 255;
    }
  }
  return p.Save(file, 4, &alpha);
}

// A fog patch: a soft white cloud fading out to its edge.
bool Mist(const std::filesystem::path& file, int n) {
  Picture p(n, n);
  std::vector<uint8_t> alpha(static_cast<size_t>(n) * n, 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
      // Set for clear pixels too, so filtering at the edge of the patch mixes in no black.
      p.At(x, y) = Rgb{0.85f, 0.88f, 0.95f};
      // Squaring makes the fade gentle near the edge: alpha is about 204 at the centre and 51
      // halfway out.
      alpha[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(255 * a * a * 0.8f);
    }
  }
  return p.Save(file, 4, &alpha);
}

// A hill over a lake: sky, a wooded hill and its shore down to the horizon
// at 62.5 % of the height (the lake light's default), then dull water that
// the lake light draws over with the mirrored band above it.
Picture Lake(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.30f, 0.50f, 0.80f}, Rgb{0.85f, 0.90f, 0.95f}, y / 0.55f);
    const float dx = x - 0.22f, dy = (y - 0.16f) * 0.56f;
    c = Mix(c, Rgb{1.0f, 0.97f, 0.85f}, 1.0f - std::sqrt(dx * dx + dy * dy) / 0.04f);
    const float hx = (x - 0.6f) / 0.35f;
    const float hill = 0.28f + 0.3f * hx * hx - 0.05f * Ridge(x, 5, 31);
    if (y > hill) {
      // Stripes of trees, so the mirror image and the ripples show.
      const float trees = 0.5f + 0.5f * std::sin(x * 140.0f + 6.0f * Ridge(y, 3, 7));
      c = Mix(Rgb{0.22f, 0.50f, 0.18f}, Rgb{0.08f, 0.28f, 0.10f}, 0.6f * trees + (y - hill));
    }
    const float shore = 0.58f - 0.02f * Ridge(x * 1.3f, 4, 17);
    if (y > shore) c = Mix(Rgb{0.62f, 0.55f, 0.38f}, Rgb{0.45f, 0.40f, 0.28f}, (y - shore) * 20);
    if (y > 0.625f) c = Mix(Rgb{0.25f, 0.35f, 0.45f}, Rgb{0.10f, 0.15f, 0.25f}, (y - 0.625f) * 3);
    return c;
  });
  return p;
}

// A sea bed seen from under water: rocks and weed in bands, with enough
// detail that a ripple over it shows.
Picture Seabed(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.15f, 0.60f, 0.70f}, Rgb{0.02f, 0.15f, 0.30f}, y);
    const float caustic = std::sin(x * 60.0f + std::sin(y * 23.0f) * 2.0f) *
                          std::sin(y * 47.0f + std::sin(x * 31.0f) * 2.0f);
    c = Mix(c, Rgb{0.55f, 0.90f, 0.95f}, 0.18f * caustic * caustic);
    const float weed = 0.62f - 0.25f * Ridge(x * 3.0f, 3, 41) * (0.5f + 0.5f * std::sin(x * 90.0f));
    if (y > weed) c = Mix(Rgb{0.15f, 0.45f, 0.20f}, Rgb{0.05f, 0.25f, 0.10f}, (y - weed) * 3);
    const float rocks = 0.80f - 0.08f * Ridge(x * 2.0f, 5, 43);
    if (y > rocks) {
      const float grain = 0.5f + 0.5f * std::sin(x * 210.0f) * std::sin(y * 170.0f);
      c = Mix(Rgb{0.55f, 0.50f, 0.40f}, Rgb{0.30f, 0.27f, 0.22f}, 0.5f * grain + (y - rocks) * 2);
    }
    return c;
  });
  return p;
}

// The slope of a wavy surface that tiles: a sum of plane waves whose
// frequencies are whole numbers of periods over the tile, at (u, v) in [0, 1).
void WaveSlope(float u, float v, float& gx, float& gy) {
  struct Wave {
    int kx, ky;
    float amplitude, phase;
  };
  static constexpr Wave kWaves[] = {{3, 1, 1.0f, 0.3f},  {-2, 3, 0.8f, 1.7f}, {5, -2, 0.5f, 2.9f},
                                    {1, 6, 0.45f, 4.1f}, {-7, 4, 0.3f, 0.9f}, {9, 7, 0.2f, 5.3f}};
  constexpr float kTau = 6.2831853f;
  gx = gy = 0;
  float norm = 0;
  for (const Wave& w : kWaves) {
    const float c = std::cos(kTau * (w.kx * u + w.ky * v) + w.phase);
    const float k = std::hypot(static_cast<float>(w.kx), static_cast<float>(w.ky));
    gx += w.amplitude * w.kx * c / k;
    gy += w.amplitude * w.ky * c / k;
    norm += w.amplitude;
  }
  gx /= norm;
  gy /= norm;
}

// Library image 89, the water effect's bump map: the slope of a tiling wavy
// surface in red (x) and green (y), 0.5 for flat. The lake light's ripple map
// (a mask of the document) is the same picture: Wine's D3DX cannot load the
// V8U8 files that bump-environment mapping reads as signed slopes (it answers
// E_NOTIMPL), and reads the red and green of a colour picture as unsigned
// ones instead, which sways the mirror image about a small fixed offset.
bool BumpMap(const std::filesystem::path& file, int n) {
  Picture p(n, n);
  p.Fill([](float u, float v) {
    float gx = 0, gy = 0;
    WaveSlope(u, v, gx, gy);
    return Rgb{0.5f + 0.5f * gx, 0.5f + 0.5f * gy, 1.0f};
  });
  return p.Save(file);
}

// One flat colour, for checks that must tell a distorted picture from
// distorted sprites over it (a flat picture looks the same distorted).
Picture Flat(int w, int h) {
  Picture p(w, h);
  p.Fill([](float, float) { return Rgb{0.1f, 0.3f, 0.5f}; });
  return p;
}

// The selection marks of the authoring tool, built into the program: the
// four corners of a frame (54 top-left, 55 top-right, 56 bottom-right, 57
// bottom-left) and a round handle (61), white with a dark outline.
bool Marks(const std::filesystem::path& dir) {
  constexpr int n = 32;
  bool ok = true;
  for (int mark = 0; mark < 5; ++mark) {
    Picture p(n, n);
    std::vector<uint8_t> alpha(n * n, 0);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        // Corners as seen from the top-left one, mirrored for the others.
        const int mx = (mark == 1 || mark == 2) ? n - 1 - x : x;
        const int my = (mark == 2 || mark == 3) ? n - 1 - y : y;
        float a = 0;
        if (mark < 4) {
          const bool arm = (mx < 6 && my < 24) || (my < 6 && mx < 24);
          // The outline is two pixels wider than the arms, on their inner sides and ends only, as
          // the outer sides lie on the picture's border.
          const bool edge = (mx < 8 && my < 26) || (my < 8 && mx < 26);
          a = arm ? 1.0f : edge ? 0.6f : 0.0f;
          p.At(x, y) = arm ? Rgb{1, 1, 1} : Rgb{0.1f, 0.1f, 0.1f};
        } else {
          const float r = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f);
          a = r < 10 ? 1.0f : r < 12 ? 0.6f : 0.0f;
          p.At(x, y) = r < 10 ? Rgb{1, 1, 1} : Rgb{0.1f, 0.1f, 0.1f};
        }
        alpha[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(a * 255);
      }
    }
    static constexpr int kNumbers[5] = {54, 55, 56, 57, 61};
    // Save stands before ok so that a failed mark does not keep the later ones from being written.
    ok = p.Save(dir / ("mark" + std::to_string(kNumbers[mark]) + ".png"), 4, &alpha) && ok;
  }
  return ok;
}

// A waterfall between dark cliffs, falling into a pool: bright streaks in
// the falling water for the waterfall effect to find, rings of light on the pool.
Picture Waterfall(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.45f, 0.65f, 0.85f}, Rgb{0.8f, 0.88f, 0.92f}, y / 0.3f);
    const float cliffTop = 0.12f + 0.08f * Ridge(x, 4, 31);
    if (y > cliffTop) {
      const float rock = Ridge(x * 3 + y * 2, 4, 37);
      c = Mix(Rgb{0.32f, 0.28f, 0.24f}, Rgb{0.16f, 0.14f, 0.13f}, rock + (y - cliffTop));
      const float moss = Ridge(x * 1.3f + y * 0.9f, 4, 41) - 0.5f - (y - 0.4f) * 0.4f;
      c = Mix(c, Rgb{0.2f, 0.4f, 0.18f}, moss * 6);  // moss on the ledges
    }
    const float edge = std::fabs(x - 0.5f) / 0.08f;  // the falling water
    if (edge < 1 && y > 0.14f && y < 0.72f) {
      const float streak = 0.5f + 0.5f * std::sin(x * 260.0f + 3 * std::sin(y * 9.0f));
      const float fine = Ridge(x * 13.0f, 3, 43);
      Rgb water = Mix(Rgb{0.55f, 0.7f, 0.8f}, Rgb{0.97f, 0.98f, 1.0f}, streak * 0.7f + fine * 0.5f);
      c = Mix(water, c, edge * edge * edge);
    }
    if (y > 0.72f) {  // the pool
      const float dx = (x - 0.5f) * 1.78f, dy = (y - 0.82f) * 3.0f;
      const float ring = 0.5f + 0.5f * std::sin(std::sqrt(dx * dx + dy * dy) * 60.0f);
      c = Mix(Rgb{0.1f, 0.3f, 0.45f}, Rgb{0.05f, 0.15f, 0.25f}, (y - 0.72f) * 4);
      c = Mix(c, Rgb{0.6f, 0.8f, 0.9f}, 0.35f * ring * (1 - std::fabs(x - 0.5f) * 1.5f));
    }
    return c;
  });
  return p;
}

// A lone tree on a hill under a low sun with rays, clouds in the sky.
Picture Grove(int w, int h) {
  Picture p(w, h);
  p.Fill([](float x, float y) {
    Rgb c = Mix(Rgb{0.3f, 0.5f, 0.8f}, Rgb{0.85f, 0.9f, 0.95f}, y / 0.65f);
    const float cloud = Ridge(x * 1.7f + y * 0.4f, 5, 51) * Ridge(y * 4.0f + 0.1f, 3, 53);
    if (y < 0.35f) c = Mix(c, Rgb{1, 1, 1}, (cloud - 0.25f) * 3.0f * (1 - y / 0.35f));
    const float sx = (x - 0.75f) * 1.78f, sy = y - 0.22f;
    const float sd = std::sqrt(sx * sx + sy * sy);
    const float rays = 0.5f + 0.5f * std::sin(std::atan2(sy, sx) * 12.0f);
    c = Mix(c, Rgb{1.0f, 0.9f, 0.55f}, rays * (1 - sd / 0.2f) * 0.8f);
    c = Mix(c, Rgb{1.0f, 0.97f, 0.8f}, 1 - sd / 0.06f);
    const float hill = 0.78f - 0.08f * Ridge(x * 0.7f, 4, 57);
    if (y > hill) c = Mix(Rgb{0.35f, 0.55f, 0.2f}, Rgb{0.15f, 0.32f, 0.1f}, (y - hill) * 3);
    // The tree: a trunk from the hill up into a round crown.
    const float trunk = std::fabs(x - 0.32f) / (0.012f + 0.02f * std::max(0.0f, y - 0.6f));
    if (trunk < 1 && y > 0.38f && y < 0.86f)
      c = Mix(Rgb{0.3f, 0.2f, 0.1f}, Rgb{0.2f, 0.12f, 0.06f}, trunk);
    const float cx = (x - 0.32f) * 1.78f, cy = y - 0.36f;
    const float crown = std::sqrt(cx * cx + cy * cy * 1.4f) / 0.2f;
    if (crown < 1) {
      const float leaves = Ridge(x * 9.0f + y * 7.0f, 3, 59);
      c = Mix(Rgb{0.2f, 0.5f, 0.15f}, Rgb{0.05f, 0.25f, 0.05f}, leaves + crown * 0.4f);
    }
    return c;
  });
  return p;
}

// A mask of the canvas: white where `inside` (0 to 1) is, black elsewhere.
bool Mask(const std::filesystem::path& file, int w, int h,
          const std::function<float(float, float)>& inside) {
  Picture p(w, h);
  p.Fill([&](float x, float y) {
    const float v = std::clamp(inside(x, y), 0.0f, 1.0f);
    return Rgb{v, v, v};
  });
  return p.Save(file);
}

// A soft box from (x0, y0) to (x1, y1) with edges `soft` wide.
float SoftBox(float x, float y, float x0, float y0, float x1, float y1, float soft) {
  const float fx = std::min(x - x0, x1 - x) / soft, fy = std::min(y - y0, y1 - y) / soft;
  return std::clamp(std::min(fx, fy), 0.0f, 1.0f);
}

// Noise that tiles, in red and green, for the waterfall's ripples.
bool WaterNoise(const std::filesystem::path& file, int size) {
  Picture p(size, size);
  const float k = 2 * 3.14159265f;
  p.Fill([&](float x, float y) {
    const float r = 0.5f + 0.2f * std::sin(k * (3 * x + 2 * y)) +
                    0.15f * std::sin(k * (5 * y - x)) + 0.1f * std::sin(k * (7 * x + 9 * y));
    const float g = 0.5f + 0.2f * std::cos(k * (2 * x - 3 * y)) +
                    0.15f * std::sin(k * (4 * x + 6 * y)) + 0.1f * std::cos(k * (11 * y - 5 * x));
    return Rgb{r, g, 0.5f};
  });
  return p.Save(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pellucide-picgen OUTPUT_DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  bool ok = Meadow(1280, 720).Save(dir / "meadow.png");
  ok = Reef(1280, 720).Save(dir / "reef.png") && ok;
  ok = Night(1024, 768).Save(dir / "night.png") && ok;
  ok = Bubble(dir / "bubble.png", 64) && ok;
  ok = TestCard(dir / "test_card.png", 512, 256) && ok;
  ok = Marks(dir) && ok;
  ok = Fish(dir / "fish.png", 96, 48) && ok;
  ok = Blade(dir / "blade.png", 12, 96) && ok;
  ok = Flower(dir / "flower.png", 64, 160) && ok;
  ok = Mist(dir / "mist.png", 128) && ok;
  ok = Lake(1280, 720).Save(dir / "lake.png") && ok;
  ok = Seabed(1280, 720).Save(dir / "seabed.png") && ok;
  ok = BumpMap(dir / "bump89.png", 256) && ok;
  ok = Flat(1280, 720).Save(dir / "flat.png") && ok;
  // The distortion slides: their pictures, where each effect acts, and the ripples.
  ok = Waterfall(1280, 720).Save(dir / "waterfall.png") && ok;
  ok = Grove(1280, 720).Save(dir / "grove.png") && ok;
  ok = Mask(dir / "falls_mask.png", 256, 256,
            [](float x, float y) { return SoftBox(x, y, 0.4f, 0.12f, 0.6f, 0.73f, 0.03f); }) &&
       ok;
  ok = Mask(dir / "pool_mask.png", 256, 256,
            [](float x, float y) {
              const float dx = (x - 0.5f) / 0.3f, dy = (y - 0.84f) / 0.12f;
              return (1 - std::sqrt(dx * dx + dy * dy)) * 4;
            }) &&
       ok;
  ok = Mask(dir / "tree_mask.png", 256, 256,
            [](float x, float y) { return SoftBox(x, y, 0.12f, 0.1f, 0.52f, 0.87f, 0.06f); }) &&
       ok;
  ok = Mask(dir / "sun_mask.png", 256, 256,
            [](float x, float y) {
              const float dx = (x - 0.75f) * 1.78f, dy = y - 0.22f;
              return (1 - std::sqrt(dx * dx + dy * dy) / 0.2f) * 5;
            }) &&
       ok;
  ok = Mask(dir / "sky_mask.png", 256, 256,
            [](float x, float y) { return SoftBox(x, y, -1, -1, 0.55f, 0.32f, 0.08f); }) &&
       ok;
  ok = WaterNoise(dir / "water_noise.png", 128) && ok;
  if (!ok) {
    std::fprintf(stderr, "pellucide-picgen: cannot write pictures into '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}
