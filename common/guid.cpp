/*
 * Converts GUIDs between their 38-character text and their fields, and makes random ones. Parsing
 * checks length and punctuation first, which keeps the digit reads at fixed positions in range,
 * and a bad digit anywhere gives the all-zero GUID instead of a partly filled one. Formatting
 * writes the fields in the same order, so its output parses back to an equal GUID.
 */
#include "common/guid.h"

#include <random>

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`; false if any is not a hex digit.
bool ReadHex(ds_string_view text, size_t pos, int digits, uint32_t& out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int h = HexValue(text[pos + i]);
    if (h < 0) return false;
    // The first digit ends up highest: "1F" gives 1, then 1 * 16 + 15 = 31.
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  out = v;
  return true;
}

}  // namespace

Guid GuidFromString(ds_string_view text) {
  // {01234567-0123-0123-0123-0123456789AB}
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
      text[14] != u'-' || text[19] != u'-' || text[24] != u'-') {
    return Guid{};
  }
  Guid g;
  uint32_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return Guid{};
  g.data1 = v;
  if (!ReadHex(text, 10, 4, v)) return Guid{};
  g.data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return Guid{};
  g.data3 = static_cast<uint16_t>(v);
  // Pairs start two apart, except for the step from 22 to 25 over the dash at 24.
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, v)) return Guid{};
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

ds_string GuidToString(const Guid& g) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  ds_string s;
  s.reserve(38);
  auto put = [&](uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (i * 4)) & 0xF];
  };
  s += u'{';
  put(g.data1, 8);
  s += u'-';
  put(g.data2, 4);
  s += u'-';
  put(g.data3, 4);
  s += u'-';
  put(g.data4[0], 2);
  put(g.data4[1], 2);
  s += u'-';
  for (int i = 2; i < 8; ++i) put(g.data4[i], 2);
  s += u'}';
  return s;
}

Guid NewGuid() {
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }()};
  const uint64_t a = generator(), b = generator();
  Guid g;
  g.data1 = static_cast<uint32_t>(a >> 32);
  g.data2 = static_cast<uint16_t>(a >> 16);
  // Keeps 12 random bits under a fixed top digit: low bits 0xABCD become 0x4BCD, so the result is
  // never all zero.
  g.data3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
  // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);  // variant 1
  return g;
}
