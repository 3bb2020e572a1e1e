#pragma once
// Entries of a string-table resource block: 16 strings, each a 16-bit length
// followed by that many UTF-16 units. String id n lives in block n / 16 + 1
// at entry n % 16.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ds_string.h"

inline constexpr size_t kUiStringMaxChars = 259;

inline constexpr unsigned StringTableBlock(unsigned id) { return id / 16 + 1; }
inline constexpr unsigned StringTableEntryIndex(unsigned id) { return id % 16; }

// The entry's text, cut to at most `maxChars` units; empty when the block is
// too short to hold it (a damaged block never reads outside its bytes).
ds_string StringTableEntry(std::span<const uint8_t> block, unsigned entry,
                           size_t maxChars = kUiStringMaxChars);
