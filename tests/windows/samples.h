#pragma once
// Inputs and expected results shared by the native unit tests and the Windows
// check program. Both builds compute the same digests from the same inputs and
// hold them to the same constants, so a difference between the tool chains
// (type sizes, float code, library functions) shows up as a failing check on
// one side rather than as a scene that plays differently.
//
// Platform-neutral: no Windows header here.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"
#include "common/math.h"
#include "doc/archive.h"

namespace samples {

// A fixed 64-bit linear congruential generator (Knuth's MMIX constants), kept
// apart from Rand15 so that drawing inputs never moves the scene's generator.
class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed) {}

  uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 32);
  }

  // Uniform in [lo, hi), from the top 24 bits so the fraction is exact in float.
  float Uniform(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(Next() >> 8) / 16777216.0f);
  }

 private:
  uint64_t state_;
};

// 32-bit FNV-1a.
class Digest {
 public:
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      hash_ = (hash_ ^ p[i]) * 16777619u;
    }
  }
  void Add(float v) { Add(&v, sizeof v); }
  void Add(const Vector3& v) { Add(&v, sizeof v); }
  void Add(const Vector4& v) { Add(&v, sizeof v); }
  void Add(const Matrix& m) { Add(&m, sizeof m); }
  void Add(bool b) {
    const uint8_t v = b ? 1 : 0;
    Add(&v, 1);
  }
  uint32_t Value() const { return hash_; }

 private:
  uint32_t hash_ = 2166136261u;
};

inline uint32_t Fnv1a(const std::vector<uint8_t>& bytes) {
  Digest d;
  d.Add(bytes.data(), bytes.size());
  return d.Value();
}

inline Matrix RandomMatrix(Generator& g, float range) {
  Matrix m;
  for (auto& row : m.m) {
    std::generate(std::begin(row), std::end(row), [&] { return g.Uniform(-range, range); });
  }
  return m;
}

inline Vector3 RandomVector3(Generator& g, float range) {
  const float x = g.Uniform(-range, range);
  const float y = g.Uniform(-range, range);
  return {x, y, g.Uniform(-range, range)};
}

// ---------------------------------------------------------------------------
// Math: a digest of the bits of every math operation over fixed inputs. The
// Windows build must give the same bits as the native one; this is stricter
// than the comparison with D3DX, which allows for rounding.

constexpr int kMathCases = 200;
constexpr uint64_t kMathSeed = 0x5EED0001;

inline uint32_t MathDigest() {
  Generator g(kMathSeed);
  Digest d;
  for (int i = 0; i < kMathCases; ++i) {
    const Matrix a = RandomMatrix(g, 4.0f);
    const Matrix b = RandomMatrix(g, 4.0f);
    const Vector3 u = RandomVector3(g, 10.0f);
    const Vector3 v = RandomVector3(g, 10.0f);
    const float angle = g.Uniform(-7.0f, 7.0f);

    d.Add(MatrixMultiply(a, b));
    d.Add(MatrixTranspose(a));
    Matrix inv;
    d.Add(MatrixInverse(a, inv));
    d.Add(inv);
    d.Add(MatrixScaling(u.x, u.y, u.z));
    d.Add(MatrixTranslation(v.x, v.y, v.z));
    d.Add(MatrixRotationX(angle));
    d.Add(MatrixRotationY(angle));
    d.Add(MatrixRotationZ(angle));
    d.Add(MatrixLookAtLH(u, v, {0.0f, 1.0f, 0.0f}));
    d.Add(MatrixOrthoOffCenterLH(-u.x * u.x - 1, v.x * v.x + 1, -u.y * u.y - 1, v.y * v.y + 1, 0.5f,
                                 100.0f));
    d.Add(Vec3TransformCoord(u, a));
    d.Add(Vec3TransformNormal(u, a));
    d.Add(Vec3Transform(u, a));
    d.Add(Vec4Transform({u.x, u.y, u.z, v.x}, b));
    d.Add(Vec3Normalize(u));
    d.Add(Vec3Cross(u, v));
    d.Add(Vec3Dot(u, v));
    d.Add(Vec3Length(v));
  }
  return d.Value();
}

// Changes whenever a formula in gfx/math.cpp changes its rounding; then both
// builds must agree on the new value before it goes here.
constexpr uint32_t kMathDigest = 0x4DC846E0;

// ---------------------------------------------------------------------------
// Archive: one document stream holding every kind of stored word, including
// the boundaries of the string length forms.

// `n` units, none zero (the reader ends a text at its first zero unit), spread
// over the whole 16-bit range so byte order mistakes change the bytes.
inline ds_string ArchiveText(size_t n, uint16_t salt) {
  ds_string s(n, u'a');
  for (size_t i = 0; i < n; ++i) {
    const auto u = static_cast<uint16_t>(i * 40503u + salt);
    s[i] = static_cast<char16_t>(u == 0 ? 1 : u);
  }
  return s;
}

inline std::vector<uint8_t> ArchiveBlobBytes(size_t n) {
  Generator g(0xB10B);
  std::vector<uint8_t> bytes(n);
  std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<uint8_t>(g.Next() >> 24); });
  return bytes;
}

inline Guid ArchiveGuid() {
  return {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
}

inline const std::vector<ds_string>& ArchiveStrings() {
  static const std::vector<ds_string> strings = {
      u"",
      u"Gr\u00FC\u00DFe \u2713",
      ArchiveText(254, 1),
      ArchiveText(255, 2),
      ArchiveText(65534, 3),
      ArchiveText(65535, 4),
  };
  return strings;
}

inline const std::vector<int32_t>& ArchiveInts() {
  static const std::vector<int32_t> v = {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                                         std::numeric_limits<int32_t>::max()};
  return v;
}

// Floats by bit pattern: zero, negative zero, a denormal, the largest finite,
// infinity, a quiet NaN with a payload, and a few ordinary values.
inline const std::vector<uint32_t>& ArchiveFloatBits() {
  static const std::vector<uint32_t> v = {0x00000000, 0x80000000, 0x00000001, 0x7F7FFFFF,
                                          0x7F800000, 0x7FC00123, 0x3DCCCCCD, 0xC0490FDB};
  return v;
}

inline Blob ArchiveBlob() {
  Blob b;
  b.name = u"fish.png";
  b.data = ArchiveBlobBytes(300);
  return b;
}

inline FileRecord ArchiveFileRecord() {
  FileRecord r;
  r.kind = 3;
  r.tag = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  r.name = u"C:\\scenes\\water.fx";
  r.data = ArchiveBlobBytes(17);
  return r;
}

constexpr int64_t kArchiveInt64 = static_cast<int64_t>(0x8123456789ABCDEFull);
constexpr uint32_t kArchiveUInt = 0xFFFFFFFEu;
constexpr uint32_t kArchiveDWord = 0x00FF8040u;
constexpr uint8_t kArchiveChar = 0xA5;
constexpr IntPoint kArchivePoint = {-640, 480};

inline void WriteArchiveSample(DS_IOF_W& w) {
  WriteSectionHeader(w, u"DS_SampleItem", 7);
  for (const ds_string& s : ArchiveStrings()) w.WriteString(s);
  for (int32_t v : ArchiveInts()) w.WriteInt(v);
  w.WriteUInt(kArchiveUInt);
  w.WriteDWord(kArchiveDWord);
  w.WriteInt64(kArchiveInt64);
  for (uint32_t bits : ArchiveFloatBits()) w.WriteFloat(std::bit_cast<float>(bits));
  w.WriteBool(true);
  w.WriteBool(false);
  w.WriteChar(kArchiveChar);
  w.WriteCoords(kArchivePoint);
  w.WriteBlob(ArchiveBlob());
  w.WriteBlob(Blob{});
  w.WriteFileRecord(ArchiveFileRecord());
  WriteGuid(w, ArchiveGuid());
  // A counted list of two ints.
  w.WriteCount(2);
  w.WriteInt(10);
  w.WriteInt(20);
}

// Reads the sample back; returns the first difference, or an empty text.
// Reading errors are left to propagate as FormatError.
inline std::string ReadArchiveSample(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buf(bytes.data(), bytes.size());
  DocumentReader r(buf);

  const SectionHeader h = ReadSectionHeader(r);
  if (h.className != u"DS_SampleItem" || h.version != 7) return "section header";
  for (size_t i = 0; i < ArchiveStrings().size(); ++i) {
    ds_string s;
    r.ReadString(s);
    if (s != ArchiveStrings()[i]) return std::string("string ") + std::to_string(i);
  }
  for (int32_t want : ArchiveInts()) {
    int32_t v = 0;
    r.ReadInt(v);
    if (v != want) return std::string("int ") + std::to_string(want);
  }
  uint32_t u = 0;
  r.ReadUInt(u);
  if (u != kArchiveUInt) return "uint";
  r.ReadDWord(u);
  if (u != kArchiveDWord) return "dword";
  int64_t i64 = 0;
  r.ReadInt64(i64);
  if (i64 != kArchiveInt64) return "int64";
  for (uint32_t bits : ArchiveFloatBits()) {
    float f = 0;
    r.ReadFloat(f);
    if (std::bit_cast<uint32_t>(f) != bits)
      return std::string("float bits ") + std::to_string(bits);
  }
  bool b1 = false, b2 = true;
  r.ReadBool(b1);
  r.ReadBool(b2);
  if (!b1 || b2) return "bool";
  uint8_t c = 0;
  r.ReadChar(c);
  if (c != kArchiveChar) return "char";
  IntPoint p;
  r.ReadCoords(p);
  if (p != kArchivePoint) return "coords";
  Blob blob;
  r.ReadBlob(blob);
  if (blob != ArchiveBlob()) return "blob";
  r.ReadBlob(blob);
  if (blob != Blob{}) return "empty blob";
  FileRecord rec;
  r.ReadFileRecord(rec);
  if (rec != ArchiveFileRecord()) return "file record";
  if (ReadGuid(r) != ArchiveGuid()) return "guid";
  if (r.ReadCount(4) != 2) return "count";
  int32_t item0 = 0, item1 = 0;
  r.ReadInt(item0);
  r.ReadInt(item1);
  if (item0 != 10 || item1 != 20) return "list items";
  if (buf.Remaining() != 0) return std::to_string(buf.Remaining()) + " byte(s) left over";
  return {};
}

constexpr size_t kArchiveSize = 263886;
constexpr uint32_t kArchiveFnv1a = 0xFEE94AFF;

}  // namespace samples
