/*
 * Implements the fake resources and the readers that take just enough from image, effect and mesh
 * bytes to create them. Resources report to the device that made them, locks through NoteLock and
 * calls through Record, and once released they no longer do. An effect is the device's active one
 * between BeginPass and EndPass, which is how a draw in between learns its technique and
 * parameters. The image and mesh readers return false for input they cannot follow.
 */
#include "gfx/recording/recording_resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/ds_string.h"
#include "gfx/recording/recording_device.h"

// Decoding image bytes needs stb_image; a build without it (the Windows
// build, which never uses this device) treats all images as undecodable.
#if __has_include(<stb/stb_image.h>)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define PELLUCIDE_HAVE_STB_IMAGE 1
#endif

namespace gfx {
namespace {

// Little-endian whatever the host, and free of alignment needs: the bytes 7C 00 00 00 give 124.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Numbers of X-file text, one after the other, past separators and comments.
class XNumbers {
 public:
  explicit XNumbers(std::string_view text) : text_(text) {}
  // Returns false at the end of the text or at anything that is neither separator, comment nor
  // number. Separators are not checked for their kind or count.
  bool Next(double& value) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '/' || c == '#') {
        if (c == '/' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '/')) return false;
        // A comment without a line end gives npos, which the minimum turns into the end of the
        // text.
        pos_ = std::min(text_.find('\n', pos_), text_.size());
      } else if (c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        break;
      }
    }
    if (pos_ >= text_.size()) return false;
    // strtod needs a terminated string and the view has no terminator, hence the copy. The cap of
    // 64 characters keeps each step from copying the whole rest of the file.
    const std::string number(text_.substr(pos_, std::min<size_t>(64, text_.size() - pos_)));
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return false;
    // Moves only past what strtod used, so "12;" leaves the semicolon for the next call to skip.
    pos_ += static_cast<size_t>(end - number.c_str());
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// --- Surfaces and textures.

RecordingSurface::RecordingSurface(uint32_t id, Pool pool, uint32_t w, uint32_t h,
                                   std::shared_ptr<RecordingTexture> owner, uint32_t level)
    : RecordingResource(id, pool), w_(w), h_(h), owner_(std::move(owner)), level_(level) {}

uint32_t RecordingSurface::OwnerId() const { return owner_ ? owner_->Id() : 0; }

RecordingTexture::RecordingTexture(RecordingDevice& device, uint32_t id, Pool pool, uint32_t w,
                                   uint32_t h, uint32_t levels)
    : RecordingResource(id, pool), device_(device), w_(w), h_(h), levels_(levels) {}

// While anyone holds a level's surface, asking again returns the same object. The cache is weak
// because a surface owns its texture: a strong pointer back would keep both alive for good. After
// the last holder lets go, the next request makes a surface with a new id.
SurfaceRef RecordingTexture::SurfaceLevel(uint32_t level) {
  if (Released() || level >= levels_) return nullptr;
  if (level >= surfaces_.size()) surfaces_.resize(level + 1);
  if (auto s = surfaces_[level].lock()) return s;
  auto s = std::make_shared<RecordingSurface>(device_.NextId(), ResourcePool(),
                                              std::max(1u, w_ >> level), std::max(1u, h_ >> level),
                                              shared_from_this(), level);
  device_.TrackResource(s);
  surfaces_[level] = s;
  return s;
}

void* RecordingTexture::Lock(uint32_t& pitch) {
  if (Released()) return nullptr;
  device_.NoteLock(ResourcePool());
  // Four bytes a pixel, whatever format the texture was created with.
  pitch = w_ * 4;
  // The first lock allocates zeroed pixels; later ones find the size unchanged and keep what was
  // written.
  pixels_.resize(size_t{w_} * h_ * 4);
  return pixels_.data();
}

// --- Buffers.

void* RecordingVertexBuffer::Lock() {
  // Comes before NoteLock, so a refused lock is not counted.
  if (Released() || refuseLocks) return nullptr;
  device_.NoteLock(ResourcePool());
  return bytes_.data();
}

uint16_t* RecordingIndexBuffer::Lock() {
  if (Released()) return nullptr;
  device_.NoteLock(ResourcePool());
  return indices_.data();
}

// --- Effect.

RecordingEffect::RecordingEffect(RecordingDevice& device, uint32_t id, std::vector<uint8_t> bytes)
    : RecordingResource(id, Pool::Managed),
      device_(device),
      bytes_(std::move(bytes)),
      compiled_(bytes_.size() >= 4 && ReadU32(bytes_.data()) == 0xFEFF0901u),
      names_(compiled_ ? NamesIn(bytes_) : std::set<std::string, std::less<>>{}) {}

std::set<std::string, std::less<>> RecordingEffect::NamesIn(const std::vector<uint8_t>& bytes) {
  std::set<std::string, std::less<>> names;
  // The layout is not parsed. Every byte offset is tried as a 32-bit length followed by that many
  // characters: 06 00 00 00 and then "World" with its NUL gives the name "World". Chance matches
  // are kept too, so a name in the set is only known to occur in the bytes.
  for (size_t i = 0; i + 4 < bytes.size(); ++i) {
    // A length of at least 2 (one character and the NUL) that fits.
    const size_t n = ReadU32(&bytes[i]);
    if (n < 2 || n > bytes.size() - i - 4) continue;
    const char* text = reinterpret_cast<const char*>(&bytes[i + 4]);
    if (text[n - 1] == 0 && std::memchr(text, 0, n - 1) == nullptr) names.emplace(text, n - 1);
  }
  return names;
}

bool RecordingEffect::NamedInBytes(const char* name) const {
  // Bytes without the compiled marker offer no names to check against, so every name is accepted.
  if (!compiled_) return true;
  return *name != 0 && names_.find(std::string_view(name)) != names_.end();
}

void RecordingEffect::Note(CallKind kind, bool withUse) {
  // Tested before the call is built, which spares the copy of the parameters when nothing is kept.
  if (Released() || !device_.Recording()) return;
  Call c;
  c.kind = kind;
  c.resource = Id();
  if (kind != CallKind::EffectLost && kind != CallKind::EffectReset) c.text = technique_;
  if (kind == CallKind::EffectBeginPass || kind == CallKind::EffectCommitChanges ||
      kind == CallKind::EffectEndPass) {
    c.index = pass_;
  }
  if (kind == CallKind::EffectBegin) c.value = passes_;
  if (withUse) c.draw.effect = EffectUse{Id(), technique_, pass_, parameters_};
  device_.Record(std::move(c));
}

bool RecordingEffect::SetTechnique(const char* name) {
  if (Released()) return false;
  const bool ok = name && NamedInBytes(name);
  // A failed choice is recorded with value 0, and the technique chosen before stays in force.
  if (device_.Recording()) {
    Call c;
    c.kind = CallKind::EffectSetTechnique;
    c.resource = Id();
    c.text = name ? name : "";
    c.value = ok ? 1 : 0;
    device_.Record(std::move(c));
  }
  if (ok) technique_ = name;
  return ok;
}

bool RecordingEffect::HasParameter(const char* name) const {
  return !Released() && name && NamedInBytes(name);
}

// The parameter setters record no call and do not check the name. Their values reach the record
// through the snapshots taken by BeginPass, CommitChanges and draws.
void RecordingEffect::SetFloat(const char* name, float v) { parameters_[name] = v; }
void RecordingEffect::SetVector(const char* name, const Vector4& v) { parameters_[name] = v; }
void RecordingEffect::SetFloatArray(const char* name, const float* values, uint32_t count) {
  // A null array leaves any earlier value in place.
  if (values) parameters_[name] = std::vector<float>(values, values + count);
}
void RecordingEffect::SetMatrix(const char* name, const Matrix& m) { parameters_[name] = m; }
void RecordingEffect::SetTexture(const char* name, Texture* texture) {
  // Only the id is stored, so the effect does not keep the texture alive.
  parameters_[name] = RecordingDevice::IdOf(texture);
}

uint32_t RecordingEffect::Begin() {
  if (Released()) return 0;
  Note(CallKind::EffectBegin);
  return passes_;
}

void RecordingEffect::BeginPass(uint32_t pass) {
  if (Released()) return;
  pass_ = pass;
  inPass_ = true;
  // From here until EndPass, the device's draws carry this effect.
  device_.SetActiveEffect(this);
  Note(CallKind::EffectBeginPass, /*withUse=*/true);
}

void RecordingEffect::CommitChanges() { Note(CallKind::EffectCommitChanges, /*withUse=*/true); }

void RecordingEffect::EndPass() {
  if (Released()) return;
  inPass_ = false;
  // If another effect has begun a pass since, that one stays active.
  if (device_.ActiveEffect() == this) device_.SetActiveEffect(nullptr);
  Note(CallKind::EffectEndPass);
}

void RecordingEffect::End() { Note(CallKind::EffectEnd); }
void RecordingEffect::OnLostDevice() { Note(CallKind::EffectLost); }
void RecordingEffect::OnResetDevice() { Note(CallKind::EffectReset); }

// --- Meshes and fonts.

void RecordingMesh::DrawSubset(uint32_t subset) {
  if (Released()) return;
  // Goes straight to Record and not through RecordDraw, so the call carries neither the device
  // state nor vertices.
  Call c;
  c.kind = CallKind::MeshDrawSubset;
  c.resource = Id();
  c.index = subset;
  device_.Record(std::move(c));
}

int32_t RecordingFont::DrawText(ds_string_view text, const int32_t rect[4], uint32_t format,
                                uint32_t argb) {
  if (Released()) return 0;
  Call c;
  c.kind = CallKind::FontDrawText;
  c.resource = Id();
  c.text = ToUtf8(text);
  std::copy(rect, rect + 4, c.rect);
  c.flags = format;
  c.value = argb;
  device_.Record(std::move(c));
  // The height from the description, whatever the text, its line count or the rectangle.
  return desc_.height;
}

void RecordingFont::Note(CallKind kind) {
  if (Released()) return;
  Call c;
  c.kind = kind;
  c.resource = Id();
  device_.Record(std::move(c));
}

// --- Reading the bytes.

// The largest side of an image the fake device takes, as a device of
// Direct3D 9's class would.
constexpr int kLargestImageSide = 16384;

bool DecodeImageSize(const uint8_t* bytes, size_t size, uint32_t& w, uint32_t& h,
                     std::vector<uint8_t>* bgra) {
  // Emptied first, so that after a failure, or for a DDS whose pixels are not decoded, the caller
  // finds no pixels.
  if (bgra) bgra->clear();
  if (!bytes) return false;
  // DDS: magic, then the header with height and width.
  if (size >= 128 && std::memcmp(bytes, "DDS ", 4) == 0 && ReadU32(bytes + 4) == 124) {
    // Height comes before width in this header. Both are written even when the size is then
    // refused, so use them only if the result is true.
    h = ReadU32(bytes + 12);
    w = ReadU32(bytes + 16);
    return w > 0 && h > 0 && w <= kLargestImageSide && h <= kLargestImageSide;
  }
#ifdef PELLUCIDE_HAVE_STB_IMAGE
  // stb_image takes the length as an int, so anything larger must be turned away before the casts.
  if (size == 0 || size > 0x7FFFFFFF) return false;
  int iw = 0, ih = 0, comp = 0;
  // Sized from the header first: an image larger than any device takes is
  // refused before its pixels are decoded (a few bytes can claim gigabytes).
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &iw, &ih, &comp)) return false;
  if (iw <= 0 || ih <= 0 || iw > kLargestImageSide || ih > kLargestImageSide) return false;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes, static_cast<int>(size), &iw, &ih, &comp, STBI_rgb_alpha);
  if (!pixels) return false;
  if (bgra) {
    bgra->assign(pixels, pixels + size_t(iw) * size_t(ih) * 4);
    // stb_image gives R, G, B, A; swapping the first and third bytes makes it B, G, R, A.
    for (size_t i = 0; i < bgra->size(); i += 4) std::swap((*bgra)[i], (*bgra)[i + 2]);
  }
  stbi_image_free(pixels);
  w = static_cast<uint32_t>(iw);
  h = static_cast<uint32_t>(ih);
  return true;
#else
  return false;
#endif
}

bool ReadXMeshCounts(const void* bytes, size_t size, uint32_t& vertices, uint32_t& faces) {
  const std::string_view text(static_cast<const char*>(bytes), size);
  if (text.size() < 16 || text.substr(0, 4) != "xof " || text.substr(8, 4) != "txt ") return false;
  // The first "Mesh" object: a word of its own that no "template" names.
  size_t at = 16;
  for (;; at += 4) {
    at = text.find("Mesh", at);
    if (at == std::string_view::npos) return false;
    // The search starts at 16, so there is a character before every match. These tests pass over
    // "MeshNormals", where a name character follows, and "template Mesh", which declares the type
    // and holds no data.
    const bool wordStart = !IsNameChar(text[at - 1]);
    const bool wordEnd = at + 4 < text.size() && !IsNameChar(text[at + 4]);
    const size_t before = text.find_last_not_of(" \t\r\n", at - 1);
    const bool declared =
        before != std::string_view::npos && before >= 7 && text.substr(before - 7, 8) == "template";
    if (wordStart && wordEnd && !declared) break;
  }
  const size_t open = text.find('{', at);
  if (open == std::string_view::npos) return false;
  // The vertex count, that many three-component vectors, the face count.
  XNumbers numbers(text.substr(open + 1));
  // For "3; 0;0;0;, 1;0;0;, 0;1;0;; 1;" n is 3, nine numbers are skipped and m is 1. The bound of
  // 1e7 keeps the casts below in range.
  double n = 0, skipped = 0, m = 0;
  if (!numbers.Next(n) || n < 0 || n > 1e7) return false;
  for (double i = 0; i < n * 3; ++i) {
    if (!numbers.Next(skipped)) return false;
  }
  if (!numbers.Next(m) || m < 0 || m > 1e7) return false;
  // Written only once both counts are known, so a failure leaves the caller's values alone.
  vertices = static_cast<uint32_t>(n);
  faces = static_cast<uint32_t>(m);
  return true;
}

}  // namespace gfx
