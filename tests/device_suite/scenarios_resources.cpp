// Resources: textures from image bytes and with given sizes, formats and
// pools, vertex and index buffers, meshes from X bytes, fonts, and what the
// device refuses to make.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/device_suite/scenarios.h"
#include "tests/device_suite/suite_support.h"

namespace device_suite {
namespace {

constexpr float kW = static_cast<float>(kWidth);
constexpr float kH = static_cast<float>(kHeight);

// Whether `t` has exactly `levels` levels, each half the one before.
bool HasLevels(gfx::Texture& t, uint32_t levels, std::string& detail) {
  // A 32x16 texture with 6 levels must give 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1. The shorter side
  // stays at 1 once it gets there, because the shift alone would make it 0.
  for (uint32_t l = 0; l < levels; ++l) {
    gfx::SurfaceRef s = t.SurfaceLevel(l);
    const uint32_t w = std::max(1u, t.Width() >> l), h = std::max(1u, t.Height() >> l);
    if (!s || s->Width() != w || s->Height() != h) {
      detail = s ? Fmt("level %u is %ux%u, not %ux%u", l, s->Width(), s->Height(), w, h)
                 : Fmt("no level %u", l);
      return false;
    }
  }
  // Asking for one level past the end makes the count exact; without this a longer chain would
  // pass too.
  if (t.SurfaceLevel(levels)) {
    detail = Fmt("a level %u", levels);
    return false;
  }
  return true;
}

// Whether the image shows the four colours in its quadrants, away from the
// edges where filtering may blend.
bool ShowsQuadrants(const gfx::RgbaImage& img, const Rgb (&colours)[4], std::string& detail,
                    Tolerance tolerance = {}) {
  // Each region starts 4 pixels inside its quadrant and is 8 shorter than it, which leaves a
  // margin of 4 on all sides. Index i picks the column by i % 2 and the row by i / 2, the same
  // order QuadrantImage uses: top left, top right, bottom left, bottom right.
  const uint32_t qx[2] = {4, kWidth / 2 + 4}, qy[2] = {4, kHeight / 2 + 4};
  for (int i = 0; i < 4; ++i) {
    if (!RegionIs(img, qx[i % 2], qy[i / 2], qx[i % 2] + kWidth / 2 - 8,
                  qy[i / 2] + kHeight / 2 - 8, colours[i], detail, tolerance)) {
      return false;
    }
  }
  return true;
}

// One row of the table below: the image to encode, the load options to pass, and the texture that
// must result.
struct ImageCase {
  const char* name;
  ImageKind kind;
  int w, h;
  uint32_t loadW, loadH;  // 0: the image's own size...
  bool round;             // ...rounded up to powers of two
  uint32_t mips;          // 0: a full chain
  uint32_t wantW, wantH, wantLevels;
};

// Rounding goes up, not to the nearest: 6 becomes 8, and 20x10 becomes 32x16, whose full chain has
// 6 levels. The DDS sides are powers of two already and must stay as they are, while the 6x2 PNG
// shows that a width of 6 is kept when rounding is off.
constexpr ImageCase kImageCases[] = {
    {"PNG rounded to powers of two", ImageKind::Png, 6, 6, 0, 0, true, 1, 8, 8, 1},
    {"PNG at its own size", ImageKind::Png, 6, 2, 0, 0, false, 1, 6, 2, 1},
    {"BMP at a given size", ImageKind::Bmp, 6, 6, 16, 8, true, 1, 16, 8, 1},
    {"JPEG with a full mip chain", ImageKind::Jpeg, 20, 10, 0, 0, true, 0, 32, 16, 6},
    {"DDS at its own size", ImageKind::Dds, 8, 4, 0, 0, true, 1, 8, 4, 1},
};

// The corners lie at -1 and 1, so under identity transforms the two triangles cover the whole
// view, with a depth of 0.5 inside the visible range of 0 to 1. Both faces share the same four
// vertices.
constexpr char kQuadMesh[] = R"(xof 0303txt 0032
Mesh {
 4;
 -1.0;-1.0;0.5;,
 -1.0;1.0;0.5;,
 1.0;1.0;0.5;,
 1.0;-1.0;0.5;;
 2;
 3;0,1,2;,
 3;0,2,3;;
}
)";

}  // namespace

void TexturesFromImageBytes(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // A case whose texture cannot be made is reported and skipped, and the remaining ones still run.
  for (const ImageCase& c : kImageCases) {
    const std::vector<uint8_t> bytes = QuadrantImage(c.kind, c.w, c.h, colours);
    gfx::TextureLoad load;
    load.width = c.loadW;
    load.height = c.loadH;
    load.roundToPowerOfTwo = c.round;
    load.mipLevels = c.mips;
    // Point filtering copies source pixels when the image is scaled, so the quadrant colours do
    // not mix at their borders.
    load.filter = gfx::ImageFilter::Point;
    gfx::ImageInfo info;
    gfx::TextureRef t = d.CreateTextureFromMemory(bytes.data(), bytes.size(), load, &info);
    if (!s.Check(t != nullptr, Fmt("texture from %s", c.name))) continue;
    // The info describes the encoded image, not the texture: the first case must report 6x6
    // although its texture is 8x8.
    s.Check(info.width == static_cast<uint32_t>(c.w) && info.height == static_cast<uint32_t>(c.h),
            Fmt("image info, %s", c.name), Fmt("%ux%u", info.width, info.height));
    s.Check(t->Width() == c.wantW && t->Height() == c.wantH, Fmt("texture size, %s", c.name),
            Fmt("%ux%u", t->Width(), t->Height()));
    std::string detail;
    s.Check(HasLevels(*t, c.wantLevels, detail), Fmt("mip levels, %s", c.name), detail);

    // Drops what creation and earlier cases recorded, so that exactly one draw is expected below.
    if (s.Record()) s.Record()->Forget();
    gfx::RgbaImage img;
    const bool ok = Frame(
        d,
        [&] {
          d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
          DrawTexture(d, t.get(), kW, kH);
        },
        img);
    // Pixels and recorded calls are checked independently, each only where the backend offers
    // them.
    if (s.Rasterises()) {
      // JPEG is lossy: its colours only come near.
      const Tolerance tolerance = c.kind == ImageKind::Jpeg ? Tolerance{24, 0.05} : Tolerance{};
      detail = "readback failed";
      s.Check(ok && ShowsQuadrants(img, colours, detail, tolerance),
              Fmt("a textured quad shows the image, %s", c.name), detail);
    }
    if (Trace* tr = s.Record()) {
      const auto draws = tr->Draws();
      // The draw's own record is compared because DrawTexture unbinds the texture afterwards.
      // Requiring a nonzero id keeps two zeros from passing as a match.
      s.Check(draws.size() == 1 && draws[0].textures[0] == tr->IdOf(t.get()) &&
                  draws[0].textures[0] != 0,
              Fmt("the quad drew with the texture, %s", c.name));
    }
  }
}

void CreatedTextures(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  using gfx::Format;
  using gfx::Pool;
  std::string detail;

  // An 8x8 chain runs through 8, 4, 2 and 1, hence the four levels expected.
  gfx::TextureRef chain = d.CreateTexture(8, 8, 0, 0, Format::A8R8G8B8, Pool::Managed);
  if (s.Check(chain != nullptr, "a managed texture with a full chain")) {
    s.Check(HasLevels(*chain, 4, detail), "0 levels is the full chain", detail);
  }
  gfx::TextureRef target =
      d.CreateTexture(32, 16, 1, gfx::usage::kRenderTarget, Format::A8R8G8B8, Pool::Default);
  if (s.Check(target != nullptr, "a render target in the default pool")) {
    s.Check(target->Width() == 32 && target->Height() == 16 && HasLevels(*target, 1, detail),
            "the render target's size and level", detail);
  }
  gfx::TextureRef dynamic =
      d.CreateTexture(16, 16, 1, gfx::usage::kDynamic, Format::A8R8G8B8, Pool::Default);
  if (s.Check(dynamic != nullptr, "a dynamic texture in the default pool")) {
    uint32_t pitch = 0;
    void* p = dynamic->Lock(pitch);
    // Sixteen pixels of 4 bytes need 64 bytes a row; the pitch may be larger because rows can be
    // padded.
    s.Check(p != nullptr && pitch >= 16 * 4, "the dynamic texture locks", Fmt("pitch %u", pitch));
    if (p) dynamic->Unlock();
  }
  s.Check(d.SupportsTextureFormat(Format::A8R8G8B8) && d.SupportsTextureFormat(Format::X8R8G8B8),
          "A8R8G8B8 and X8R8G8B8 textures supported");
  gfx::TextureRef opaque = d.CreateTexture(4, 4, 1, 0, Format::X8R8G8B8, Pool::Managed);
  s.Check(opaque && opaque->Width() == 4, "an X8R8G8B8 texture");

  // Pixels written through a lock, then drawn.
  const Rgb colours[4] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}};
  gfx::TextureRef painted = d.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed);
  if (!s.Check(painted != nullptr, "a texture to paint")) return;
  uint32_t pitch = 0;
  auto* bits = static_cast<uint8_t*>(painted->Lock(pitch));
  // The loop writes 4 pixels of 4 bytes in each row, so a smaller pitch would make rows overlap.
  if (!s.Check(bits != nullptr && pitch >= 16, "the texture locks for writing")) return;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // The pixel at x = 3, y = 1 gives index 0 + 1, the top right colour.
      const Rgb c = colours[(y >= 2 ? 2 : 0) + (x >= 2 ? 1 : 0)];
      // Rows are stepped by the returned pitch, not by 16, since the driver chooses the distance
      // between them.
      uint8_t* p = bits + size_t{y} * pitch + x * 4;  // B, G, R, A in memory
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
      p[3] = 0xFF;
    }
  }
  // The lock has to end before the texture is drawn from.
  painted->Unlock();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        DrawTexture(d, painted.get(), kW, kH);
      },
      img);
  if (s.Rasterises()) {
    detail = "readback failed";
    s.Check(ok && ShowsQuadrants(img, colours, detail), "locked pixels show when drawn", detail);
  }
}

void VertexAndIndexBuffers(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // Buffers that are not write-only keep what was written for the next lock.
  gfx::VertexBufferRef vb = d.CreateVertexBuffer(96, 0, gfx::fvf::kXyz, gfx::Pool::Managed);
  if (s.Check(vb && vb->Size() == 96, "a managed vertex buffer of its size")) {
    auto* p = static_cast<uint8_t*>(vb->Lock());
    if (s.Check(p != nullptr, "the vertex buffer locks")) {
      // Multiplying by 7 and keeping the low byte gives 96 different values (i = 37 gives 259,
      // stored as 3), so shifted or swapped bytes are noticed as well as lost ones.
      for (int i = 0; i < 96; ++i) p[i] = static_cast<uint8_t>(i * 7);
      vb->Unlock();
      p = static_cast<uint8_t*>(vb->Lock());
      bool kept = p != nullptr;
      // `kept` starts false when the second lock failed, so the loop never reads through a null
      // pointer, and it ends at the first difference.
      for (int i = 0; kept && i < 96; ++i) kept = p[i] == static_cast<uint8_t>(i * 7);
      if (p) vb->Unlock();
      s.Check(kept, "the vertex buffer keeps its bytes");
    }
  }
  // The size is a count of 16-bit indices, not of bytes.
  gfx::IndexBufferRef ib = d.CreateIndexBuffer(9, 0, gfx::Pool::Managed);
  if (s.Check(ib && ib->Count() == 9, "a managed index buffer of its count")) {
    uint16_t* p = ib->Lock();
    if (s.Check(p != nullptr, "the index buffer locks")) {
      // Values from 1000 to 1008 need both bytes of an index, so a buffer that kept only the low
      // byte would fail.
      for (uint16_t i = 0; i < 9; ++i) p[i] = static_cast<uint16_t>(1000 + i);
      ib->Unlock();
      p = ib->Lock();
      bool kept = p != nullptr;
      for (uint16_t i = 0; kept && i < 9; ++i) kept = p[i] == 1000 + i;
      if (p) ib->Unlock();
      s.Check(kept, "the index buffer keeps its indices");
    }
  }
  // These buffers are write-only, so their contents are not read back; only their sizes and locks
  // are checked.
  const uint32_t dynamic = gfx::usage::kDynamic | gfx::usage::kWriteOnly;
  gfx::VertexBufferRef dvb = d.CreateVertexBuffer(256, dynamic, gfx::fvf::kXyz, gfx::Pool::Default);
  gfx::IndexBufferRef dib = d.CreateIndexBuffer(6, dynamic, gfx::Pool::Default);
  // Guards both locks below: if either buffer is missing or has the wrong size, neither is
  // touched.
  const bool made = dvb && dib && dvb->Size() == 256 && dib->Count() == 6;
  void* pv = made ? dvb->Lock() : nullptr;
  void* pi = made ? dib->Lock() : nullptr;
  s.Check(made && pv && pi, "dynamic buffers in the default pool lock");
  // Each is unlocked on its own account, since one lock may succeed where the other failed.
  if (pv) dvb->Unlock();
  if (pi) dib->Unlock();
}

void MeshesFromXBytes(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // The size leaves out the literal's closing null, so the loader gets just the text.
  gfx::MeshRef mesh = d.CreateMeshFromX(kQuadMesh, sizeof kQuadMesh - 1);
  if (!s.Check(mesh != nullptr, "mesh from X-file bytes")) return;
  // The mesh text assigns no materials, so both faces fall into a single subset.
  s.Check(mesh->VertexCount() == 4 && mesh->FaceCount() == 2 && mesh->SubsetCount() == 1,
          "mesh counts",
          Fmt("%u vertices, %u faces, %u subsets", mesh->VertexCount(), mesh->FaceCount(),
              mesh->SubsetCount()));
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        // With all three transforms at identity, the mesh's positions serve directly as clip
        // coordinates.
        d.SetTransform(gfx::TransformType::World, MatrixIdentity());
        d.SetTransform(gfx::TransformType::View, MatrixIdentity());
        d.SetTransform(gfx::TransformType::Projection, MatrixIdentity());
        // This must come before the texture factor is chosen, because it sets ColorArg1 to the
        // diffuse colour. The mesh has no vertex colours, so its colour comes from the factor:
        // 0xFFFFC000 is red 255, green 192, blue 0.
        ColourOnly(d);
        d.SetRenderState(gfx::RenderState::TextureFactor, 0xFFFFC000);
        d.SetTextureStageState(0, gfx::TextureStageState::ColorArg1,
                               static_cast<uint32_t>(gfx::TextureArg::TFactor));
        mesh->DrawSubset(0);
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    s.Check(ok && ImageIs(img, {255, 192, 0}, detail), "mesh subset covers the view", detail);
  }
  if (Trace* t = s.Record()) {
    // Creating the mesh was forgotten above, so the one call counted is the one made in the frame.
    s.Check(t->Count("MeshDrawSubset") == 1, "the subset's drawing recorded");
  }
}

void Fonts(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  gfx::FontDesc desc;
  desc.height = 24;
  desc.faceName = u"Tahoma";
  gfx::FontRef font = d.CreateFont(desc);
  if (!s.Check(font != nullptr, "font")) return;
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  // Stays 0 if the scene cannot begin and the text is never drawn, which then fails the height
  // check.
  int32_t height = 0;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        const int32_t rect[4] = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
        height = font->DrawText(u"Hm", rect, 0 /* DT_TOP | DT_LEFT */, 0xFFFFFFFF);
      },
      img);
  s.Check(height > 0, "text has a height", Fmt("height %d", static_cast<int>(height)));
  if (s.Rasterises()) {
    size_t lit = 0;
    // White text on black has equal channels, so looking at red alone is enough. Counting bright
    // pixels, rather than comparing shapes, keeps the check independent of how the glyphs are
    // rendered.
    for (size_t i = 0; i < img.rgba.size(); i += 4) lit += img.rgba[i] > 128 ? 1 : 0;
    s.Check(ok && lit > 20, "text drawn", Fmt("%zu bright pixels", lit));
  }
  if (Trace* t = s.Record()) {
    s.Check(t->Count("FontDrawText") == 1, "the text's drawing recorded");
  }
  // The two calls come in the order of a real reset, though none happens here; no result is
  // checked.
  font->OnLostDevice();
  font->OnResetDevice();
}

void RefusesWhatDirect3DRefuses(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  using gfx::Format;
  using gfx::Pool;
  const uint32_t rt = gfx::usage::kRenderTarget;
  // Width and height are zeroed one at a time, so that each is shown to be refused by itself.
  s.Check(!d.CreateTexture(0, 8, 1, 0, Format::A8R8G8B8, Pool::Managed) &&
              !d.CreateTexture(8, 0, 1, 0, Format::A8R8G8B8, Pool::Managed),
          "no texture of zero size");
  s.Check(!d.CreateTexture(8, 8, 1, rt, Format::A8R8G8B8, Pool::Managed) &&
              !d.CreateTexture(8, 8, 1, rt, Format::A8R8G8B8, Pool::SystemMem),
          "no render target outside the default pool");
  s.Check(!d.CreateTexture(8, 8, 1, gfx::usage::kDynamic, Format::A8R8G8B8, Pool::Managed),
          "no dynamic texture in the managed pool");
  s.Check(!d.CreateVertexBuffer(0, 0, gfx::fvf::kXyz, Pool::Managed) &&
              !d.CreateIndexBuffer(0, 0, Pool::Managed),
          "no buffer of zero size");

  const Rgb grey[4] = {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}};
  std::vector<uint8_t> png = QuadrantImage(ImageKind::Png, 4, 4, grey);
  // Half a PNG still begins with a valid signature, so recognising the format is not enough to
  // refuse it; the missing data has to be noticed.
  png.resize(png.size() / 2);  // cut off in the middle of its data
  const uint8_t junk[64] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // The 7s are markers that match neither the 4x4 image nor a cleared structure. All three refused
  // loads share this info, so it is checked once, after the last of them.
  gfx::ImageInfo info{7, 7};
  s.Check(!d.CreateTextureFromMemory(junk, sizeof junk, {}, &info),
          "bytes that are no image give no texture");
  s.Check(!d.CreateTextureFromMemory(png.data(), png.size(), {}, &info),
          "a cut-off image gives no texture");
  s.Check(!d.CreateTextureFromMemory(nullptr, 0, {}, &info), "no bytes give no texture");
  s.Check(info.width == 7 && info.height == 7, "a refused image leaves the image info alone");

  std::string error;
  const std::vector<uint8_t>& fx = TintEffect(error);
  // The first call passes a usable pointer with size 0, so the refusal must rest on the size and
  // not on the pointer.
  s.Check(!d.CreateEffect(fx.data(), 0) && !d.CreateEffect(nullptr, 0), "no effect of no bytes");
  // Only a backend that parses effects can tell junk from a real one, so the others are not asked.
  if (backend.ParsesEffects()) {
    s.Check(!d.CreateEffect("junk", 4), "bytes that are no effect give none");
  }
  // The second text starts with the X-file magic and goes wrong after it, so checking the first
  // bytes alone would not catch it.
  s.Check(!d.CreateMeshFromX("junk", 4) && !d.CreateMeshFromX("xof junk", 8) &&
              !d.CreateMeshFromX(nullptr, 0),
          "bytes that are no mesh give none");
  // A real surface stands on the other side of each copy, leaving the null one as the reason to
  // refuse.
  gfx::SurfaceRef back = d.GetRenderTarget();
  s.Check(!d.CopySurface(nullptr, back, gfx::ImageFilter::Point) &&
              !d.CopySurface(back, nullptr, gfx::ImageFilter::Point),
          "no copy to or from no surface");
}

}  // namespace device_suite
