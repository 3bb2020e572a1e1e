/*
 * Walks a string-table block from its start, stepping over length-prefixed strings until it
 * reaches the requested entry.
 */
#include "host/string_table.h"

namespace {

uint16_t Unit(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

ds_string StringTableEntry(std::span<const uint8_t> block, unsigned entry, size_t maxChars) {
  if (entry >= 16) return {};
  size_t at = 0;
  for (unsigned i = 0;; ++i) {
    if (block.size() < at + 2) return {};
    const size_t length = Unit(block, at);
    at += 2;
    if (i == entry) {
      const size_t available = (block.size() - at) / 2;
      if (length > available) return {};
      ds_string text;
      const size_t n = length < maxChars ? length : maxChars;
      text.reserve(n);
      for (size_t k = 0; k < n; ++k) text.push_back(static_cast<char16_t>(Unit(block, at + 2 * k)));
      return text;
    }
    // Lengths count two-byte units: a length of 3 at offset 0 puts the next one at 8.
    at += 2 * length;
  }
}
