#pragma once
// Where a texture may show: the convex region of texture coordinates outside
// which every sample of it is exactly transparent. A sprite drawn as that
// polygon instead of its whole quad blends the same pixels, and skips the
// ones whose samples have alpha 0 (a soft round patch leaves about a third
// of its quad unchanged).

#include <array>
#include <cstdint>

#include "common/math.h"
#include "gfx/device.h"

namespace gfx {

// The extent of a texture's non-transparent samples along the four
// directions u, v, u + v and u - v (texture coordinates): an octagon.
struct AlphaReach {
  enum class Kind : uint8_t {
    Unknown,      // not readable, or samples near an edge may be visible:
                  // the whole quad may show
    Transparent,  // every texel has alpha 0
    Bounded,      // the samples that may show lie within lo..hi below
  };
  static constexpr int kDirections = 4;
  Kind kind = Kind::Unknown;
  std::array<float, kDirections> lo{}, hi{};
};

// Where byte `channel` (0 blue, 1 green, 2 red, 3 alpha) of 32-bit pixels,
// rows `pitch` bytes apart, is not 0: texel i reaches from (i - margin) /
// size to (i + 1 + margin) / size along each axis, and the diagonal bounds
// follow from those of each row. Transparent when no texel is set, Unknown
// when the pixels cannot be read; the bounds may pass 0 and 1.
AlphaReach ChannelReachOfPixels(const uint8_t* bgra, uint32_t width, uint32_t height,
                                uint32_t pitch, int channel, double margin);
// The same for level 0 of a texture, read by locking it; Unknown when it
// cannot be locked. The caller decides which pixel formats it reads.
AlphaReach ChannelReachOf(Texture* texture, int channel, double margin);

// The reach of the alpha of 32-bit pixels (blue, green, red, alpha bytes),
// rows `pitch` bytes apart. A linear sample at u reads the two texels beside
// u * size - 0.5, so texel i shows in the samples within (i - 0.5, i + 1.5)
// / size; half a texel more on each side keeps the rasteriser's rounding
// inside. A visible texel on the outermost rows or columns gives Unknown:
// with wrapping addresses it shows at the opposite edge too, and the
// sampler's address mode is not this texture's to choose.
AlphaReach AlphaReachOfPixels(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t pitch);
// The same for level 0 of a texture with an alpha channel; Unknown for a
// texture of another layout or one that cannot be locked. A texture without
// an alpha channel shows everywhere (Unknown).
AlphaReach AlphaReachOf(Texture* texture);
// Where either may show (both drawn with the same geometry).
AlphaReach Union(const AlphaReach& a, const AlphaReach& b);

// A convex polygon in texture coordinates inside the unit square, corners in
// order round it; `count` 0 when the whole quad is to be drawn.
struct AlphaOutline {
  static constexpr uint32_t kMaxCorners = 12;
  uint32_t count = 0;
  std::array<Vector2, kMaxCorners> corners{};

  bool Empty() const { return count < 3; }
  // The share of the unit square it covers (1 when empty).
  float Area() const;
};

// Beyond this share of the quad an outline saves too little to be worth
// its extra vertices: the quad is drawn.
inline constexpr float kMaxOutlineArea = 0.9f;

// The octagon of `reach` clipped to the unit square; empty when the reach
// is not bounded or the polygon would cover more than kMaxOutlineArea.
AlphaOutline OutlineOf(const AlphaReach& reach);

}  // namespace gfx
