// Bump-environment mapping: a stage of (du, dv) texels, through its 2x2
// matrix, offsets the texture coordinates of the next stage (the lake light
// draws its ripples this way). Pixels show the offset where the backend
// rasterises; the record shows the states the draws were made with.

#include <bit>
#include <cstring>
#include <string>

#include "tests/device_suite/scenarios.h"
#include "tests/device_suite/suite_support.h"

namespace device_suite {
namespace {

constexpr float kW = static_cast<float>(kWidth);
constexpr float kH = static_cast<float>(kHeight);
constexpr uint32_t kHalfW = kWidth / 2;

// A pre-transformed vertex with two texture coordinate pairs.
struct ScreenTex2Vertex {
  // The fields follow the order the vertex format prescribes: position, rhw, then the coordinate
  // sets. Their 32 bytes, without padding, are the stride of the draw.
  float x, y, z, rhw;
  float u0, v0, u1, v1;
};
constexpr uint32_t kScreenTex2Fvf = gfx::fvf::kXyzRhw | gfx::fvf::kTex2;

uint32_t U(auto v) { return static_cast<uint32_t>(v); }
// States take 32-bit integers, so a float travels as its bit pattern: 1.0f becomes 0x3F800000,
// where a cast would give 1.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Direct3D computes du' = m00 * du + m10 * dv and dv' = m01 * du + m11 * dv.
struct BumpMatrix {
  float m00, m01, m10, m11;
};

}  // namespace

void BumpEnvironmentMapping(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  using gfx::TextureStageState;
  if (!s.Check(d.SupportsTextureFormat(gfx::Format::V8U8), "V8U8 textures")) return;

  // Every bump texel is (du, dv) = (64, 0): about half the picture to the right.
  gfx::TextureRef bump = d.CreateTexture(4, 4, 1, 0, gfx::Format::V8U8, gfx::Pool::Managed);
  if (!s.Check(bump != nullptr, "a V8U8 texture")) return;
  uint32_t pitch = 0;
  auto* texels = static_cast<uint8_t*>(bump->Lock(pitch));
  // Four texels of two bytes need a row of at least 8 bytes; the pitch may be larger, so the rows
  // below are stepped by it.
  if (!s.Check(texels != nullptr && pitch >= 8, "the V8U8 texture locks")) return;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // A signed byte of 64 reads as 64 / 127, about 0.504, just over half the picture's width.
      texels[y * pitch + x * 2] = 64;     // u
      texels[y * pitch + x * 2 + 1] = 0;  // v
    }
  }
  bump->Unlock();

  // The picture the offset coordinates read: black left, white right.
  gfx::TextureRef picture = d.CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  if (!s.Check(picture != nullptr, "a 2x1 texture")) return;
  auto* px = static_cast<uint8_t*>(picture->Lock(pitch));
  if (!s.Check(px != nullptr, "the 2x1 texture locks")) return;
  // Bytes run blue, green, red, alpha: an opaque black texel, then an opaque white one. A single
  // row needs no pitch.
  const uint8_t two[8] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(px, two, sizeof two);
  picture->Unlock();

  // Direct3D 9 puts pixel centres at whole coordinates, so the quad is shifted by half a pixel.
  // Pixel 31 then samples u = 31.5 / 64 = 0.492 and pixel 32 u = 0.508, on either side of the
  // texel boundary.
  const ScreenTex2Vertex q[4] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                                 {kW - 0.5f, -0.5f, 0, 1, 1, 0, 1, 0},
                                 {-0.5f, kH - 0.5f, 0, 1, 0, 1, 0, 1},
                                 {kW - 0.5f, kH - 0.5f, 0, 1, 1, 1, 1, 1}};
  auto draw = [&](const BumpMatrix& m) {
    // Dark red is in none of the expected pictures, so pixels the quad misses fail the checks.
    d.Clear(gfx::clear::kTarget, 0xFF800000, 1.0f);
    TextureOnly(d, gfx::TextureFilter::Point);
    d.SetTexture(0, bump.get());
    d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    // This operation yields no colour of its own: its offset goes to stage 1, whose SelectArg1
    // makes the picture the visible result.
    d.SetTextureStageState(0, TextureStageState::ColorOp, U(gfx::TextureOp::BumpEnvMap));
    d.SetTextureStageState(0, TextureStageState::ColorArg1, U(gfx::TextureArg::Texture));
    d.SetTextureStageState(0, TextureStageState::ColorArg2, U(gfx::TextureArg::Current));
    d.SetTextureStageState(0, TextureStageState::BumpEnvMat00, Bits(m.m00));
    d.SetTextureStageState(0, TextureStageState::BumpEnvMat01, Bits(m.m01));
    d.SetTextureStageState(0, TextureStageState::BumpEnvMat10, Bits(m.m10));
    d.SetTextureStageState(0, TextureStageState::BumpEnvMat11, Bits(m.m11));
    // Scale and offset matter to the luminance variant of the operation; here they hold neutral
    // values.
    d.SetTextureStageState(0, TextureStageState::BumpEnvLScale, Bits(1.0f));
    d.SetTextureStageState(0, TextureStageState::BumpEnvLOffset, Bits(0.0f));
    d.SetTexture(1, picture.get());
    d.SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    d.SetTextureStageState(1, TextureStageState::TextureTransformFlags,
                           gfx::texture_transform::kDisable);
    d.SetTextureStageState(1, TextureStageState::ColorOp, U(gfx::TextureOp::SelectArg1));
    d.SetTextureStageState(1, TextureStageState::ColorArg1, U(gfx::TextureArg::Texture));
    d.SetTextureStageState(1, TextureStageState::AlphaOp, U(gfx::TextureOp::SelectArg1));
    d.SetTextureStageState(1, TextureStageState::AlphaArg1, U(gfx::TextureArg::Texture));
    d.SetTextureStageState(2, TextureStageState::ColorOp, U(gfx::TextureOp::Disable));
    // Clamping matters once the offset leads outside 0 to 1: u = 0.75 + 0.504 = 1.254 must stay on
    // the white texel, where wrapping would return to 0.254 and black.
    for (uint32_t sampler : {0u, 1u}) {
      d.SetSamplerState(sampler, gfx::SamplerState::MinFilter, U(gfx::TextureFilter::Point));
      d.SetSamplerState(sampler, gfx::SamplerState::MagFilter, U(gfx::TextureFilter::Point));
      d.SetSamplerState(sampler, gfx::SamplerState::AddressU, U(gfx::TextureAddress::Clamp));
      d.SetSamplerState(sampler, gfx::SamplerState::AddressV, U(gfx::TextureAddress::Clamp));
    }
    d.SetFVF(kScreenTex2Fvf);
    d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenTex2Vertex));
    // Back to one plain stage for the scenarios after this one.
    d.SetTexture(1, nullptr);
    d.SetTexture(0, nullptr);
    d.SetTextureStageState(1, TextureStageState::ColorOp, U(gfx::TextureOp::Disable));
    d.SetTextureStageState(0, TextureStageState::ColorOp, U(gfx::TextureOp::SelectArg1));
  };

  // No matrix, no offset; the identity moves the picture left by the offset,
  // so white reaches the left half; its mirror moves it right.
  const BumpMatrix none{0, 0, 0, 0}, identity{1, 0, 0, 1}, mirrored{-1, 0, 0, -1};
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage still, moved, back;
  // A failed frame stops the chain, so the later ones are not drawn and the record holds fewer
  // than three draws.
  const bool ok = Frame(
                      d, [&] { draw(none); }, still) &&
                  Frame(
                      d, [&] { draw(identity); }, moved) &&
                  Frame(
                      d, [&] { draw(mirrored); }, back);
  if (s.Rasterises()) {
    // This text stays as the reason when ok is false, since && then skips the region tests that
    // would replace it.
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(still, 0, 0, kHalfW, kHeight, {0, 0, 0}, detail) &&
                RegionIs(still, kHalfW, 0, kWidth, kHeight, {255, 255, 255}, detail),
            "a zero bump matrix leaves the next stage's coordinates as they are", detail);
    detail = "readback failed";
    // The leftmost pixel reads u = 0.008 + 0.504 = 0.512, already past the boundary at 0.5, and
    // clamping keeps the rest white.
    s.Check(ok && ImageIs(moved, {255, 255, 255}, detail),
            "the identity bump matrix offsets the next stage by the texels' du", detail);
    detail = "readback failed";
    // The rightmost pixel reads u = 0.992 - 0.504 = 0.488, so even that one stays on black.
    s.Check(ok && ImageIs(back, {0, 0, 0}, detail), "a negated bump matrix offsets the other way",
            detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 3, "three draws recorded", Fmt("%zu draws", draws.size()))) return;
    const SeenDraw& m = draws[1];
    // The fallbacks differ from the values expected, so a state that was not set cannot pass: 7
    // for the element that must be 0.0f, whose bits are 0.
    s.Check(m.StageState(0, TextureStageState::ColorOp, 0) == U(gfx::TextureOp::BumpEnvMap) &&
                m.StageState(0, TextureStageState::BumpEnvMat00, 0) == Bits(1.0f) &&
                m.StageState(0, TextureStageState::BumpEnvMat01, 7) == Bits(0.0f) &&
                m.StageState(0, TextureStageState::BumpEnvMat11, 0) == Bits(1.0f) &&
                m.StageState(0, TextureStageState::BumpEnvLScale, 0) == Bits(1.0f),
            "the draw saw the bump-environment operation and its matrix");
    // Bits(-1.0f) is 0xBF800000, so a matrix left over from the second draw would be caught.
    s.Check(draws[2].StageState(0, TextureStageState::BumpEnvMat00, 0) == Bits(-1.0f),
            "the last draw saw the negated matrix");
    s.Check(m.fvf == kScreenTex2Fvf && m.stride == sizeof(ScreenTex2Vertex) &&
                m.StageState(1, TextureStageState::TexCoordIndex, 0) == 1 &&
                m.textures[0] == t->IdOf(bump.get()) && m.textures[1] == t->IdOf(picture.get()),
            "two coordinate sets, the bump texture on stage 0 and the picture on stage 1",
            Fmt("fvf %x, stride %u", m.fvf, m.stride));
  }
}

}  // namespace device_suite
