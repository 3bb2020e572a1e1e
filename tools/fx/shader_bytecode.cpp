/*
 * Reads and rewrites Direct3D 9 shader programs held as 32-bit tokens: one version token, then
 * instructions and comment blocks, then an end token. ScanShader and WithoutComments walk the
 * stream the same way, stepping over each block by the length stored in its first token.
 * ScanShader is the one that checks the program; the others take the tokens as they come.
 * WithConstantTable builds its table as bytes, packs it into a comment block and inserts that
 * after the version token. No state is kept between calls.
 */
#include "tools/fx/shader_bytecode.h"

namespace pellucide::fx {

namespace {

constexpr uint32_t kOpcodeMask = 0xFFFF;
constexpr uint32_t kOpComment = 0xFFFE;
constexpr uint32_t kOpEnd = 0xFFFF;
constexpr uint32_t kOpDcl = 31;
constexpr uint32_t kOpDefb = 47;
constexpr uint32_t kOpDefi = 48;
constexpr uint32_t kOpDef = 81;

// Register types of parameter tokens.
constexpr uint32_t kRegConst = 2;
constexpr uint32_t kRegConstInt = 7;
constexpr uint32_t kRegSampler = 10;
constexpr uint32_t kRegConstBool = 14;

constexpr uint32_t kRelativeAddressing = 1u << 13;

// The type is split across the token: bits 28-30 hold its low three bits and bits 11-12 its high
// two. A sampler has 2 in the upper field and bit 11 set, so 2 | 8 gives 10.
uint32_t RegisterType(uint32_t token) { return ((token >> 28) & 7) | ((token >> 8) & 0x18); }
uint32_t RegisterNumber(uint32_t token) { return token & 0x7FF; }

// The register set a register type belongs to; -1 for other registers.
int SetOf(uint32_t type) {
  switch (type) {
    case kRegConst:
      return static_cast<int>(RegisterSet::Float4);
    case kRegConstInt:
      return static_cast<int>(RegisterSet::Int4);
    case kRegConstBool:
      return static_cast<int>(RegisterSet::Bool);
    case kRegSampler:
      return static_cast<int>(RegisterSet::Sampler);
    default:
      return -1;
  }
}

// Comments carry a 15-bit length in bits 16-30, unlike other instructions, whose length is the
// four bits 24-27. Neither counts the leading token itself.
uint32_t CommentLength(uint32_t token) { return (token >> 16) & 0x7FFF; }

// Little-endian whatever the host's byte order. The four bytes must already exist, as nothing here
// grows the vector.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void PutHalf(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The scan is reset first, so on failure it holds only what was gathered up to that point. The
// error string is written on failure alone.
bool ScanShader(const std::vector<uint32_t>& tokens, ShaderScan* scan, std::string* error) {
  *scan = ShaderScan{};
  if (tokens.empty()) {
    *error = "the shader is empty";
    return false;
  }
  const uint32_t version = tokens[0];
  if ((version >> 16) == 0xFFFF) {
    scan->pixel = true;
  } else if ((version >> 16) != 0xFFFE) {
    *error = "the shader has no version token";
    return false;
  }
  scan->major = (version >> 8) & 0xFF;
  scan->minor = version & 0xFF;
  if (scan->major < 2 || scan->major > 3) {
    *error = "shader model " + std::to_string(scan->major) +
             " is not supported (use vs_2_0, vs_3_0, ps_2_0 or ps_3_0)";
    return false;
  }
  size_t i = 1;
  while (i < tokens.size()) {
    const uint32_t t = tokens[i];
    const uint32_t op = t & kOpcodeMask;
    if (op == kOpEnd) return true;
    size_t length = op == kOpComment ? CommentLength(t) : (t >> 24) & 0xF;
    // Stops when the last operand would lie outside the vector, which keeps the reads up to i +
    // length in range. Leaving the loop ends in the missing end token error.
    if (i + length >= tokens.size()) break;
    if (op != kOpComment) {
      size_t first = i + 1;
      if (op == kOpDcl) first = i + 2;  // the declaration token comes first
      // Only the first operand of a definition is a register. The rest are literal values, whose
      // bits could pass for register tokens if they went through the loop below.
      if (op == kOpDef || op == kOpDefi || op == kOpDefb) {
        const uint32_t reg = tokens[i + 1];
        int set = SetOf(RegisterType(reg));
        if (set >= 0) scan->defined[set].insert(RegisterNumber(reg));
      } else {
        for (size_t k = first; k <= i + length; ++k) {
          const uint32_t reg = tokens[k];
          const uint32_t type = RegisterType(reg);
          int set = SetOf(type);
          if (set < 0) continue;
          scan->used[set].insert(RegisterNumber(reg));
          // The number recorded in used is then just the base of the access; the register really
          // read depends on the address register at run time.
          if (type == kRegConst && (reg & kRelativeAddressing)) scan->relativeConstants = true;
        }
      }
    }
    i += 1 + length;
  }
  *error = "the shader has no end token";
  return false;
}

// Does no checking: a program cut off inside an instruction is copied as far as it goes, and
// anything after the end token is dropped.
std::vector<uint32_t> WithoutComments(const std::vector<uint32_t>& tokens) {
  std::vector<uint32_t> out;
  if (tokens.empty()) return out;
  out.push_back(tokens[0]);
  size_t i = 1;
  while (i < tokens.size()) {
    const uint32_t t = tokens[i];
    const uint32_t op = t & kOpcodeMask;
    if (op == kOpEnd) {
      out.push_back(t);
      break;
    }
    const size_t length = op == kOpComment ? CommentLength(t) : (t >> 24) & 0xF;
    if (op != kOpComment) {
      for (size_t k = i; k <= i + length && k < tokens.size(); ++k) out.push_back(tokens[k]);
    }
    i += 1 + length;
  }
  return out;
}

// Minor version 1 is spelled x, so 0xFFFF0201 gives ps_2_x. Any upper half other than 0xFFFF
// counts as a vertex shader.
std::string ShaderTarget(uint32_t versionToken) {
  const uint32_t major = (versionToken >> 8) & 0xFF;
  const uint32_t minor = versionToken & 0xFF;
  std::string s = (versionToken >> 16) == 0xFFFF ? "ps_" : "vs_";
  s += std::to_string(major) + "_" + (minor == 1 ? std::string("x") : std::to_string(minor));
  return s;
}

std::vector<uint32_t> WithConstantTable(const std::vector<uint32_t>& tokens,
                                        const std::vector<ConstantEntry>& entries,
                                        std::string_view creator) {
  // D3DXSHADER_CONSTANTTABLE (28 bytes), then one D3DXSHADER_CONSTANTINFO
  // (20 bytes) and one D3DXSHADER_TYPEINFO (16 bytes) per constant, then the
  // strings. Offsets count from the start of the table.
  constexpr size_t kHeader = 28, kInfo = 20, kType = 16;
  const size_t n = entries.size();
  const size_t infoAt = kHeader;
  const size_t typeAt = infoAt + n * kInfo;
  size_t stringsAt = typeAt + n * kType;
  // The fixed part is reserved as zeros so that strings can be appended behind it at once; the
  // records are filled in when the string offsets are known. With two constants the infos start at
  // 28, the types at 68 and the strings at 100.
  std::vector<uint8_t> table(stringsAt, 0);
  auto addString = [&](std::string_view s) {
    const size_t at = table.size();
    table.insert(table.end(), s.begin(), s.end());
    table.push_back(0);
    return static_cast<uint32_t>(at);
  };
  std::vector<uint32_t> nameAt;
  for (const ConstantEntry& e : entries) nameAt.push_back(addString(e.name));
  const uint32_t creatorAt = addString(creator);
  const uint32_t targetAt = addString(ShaderTarget(tokens.empty() ? 0 : tokens[0]));
  while (table.size() % 4) table.push_back(0);

  PutWord(table, 0, kHeader);
  PutWord(table, 4, creatorAt);
  PutWord(table, 8, tokens.empty() ? 0 : tokens[0]);
  PutWord(table, 12, static_cast<uint32_t>(n));
  PutWord(table, 16, static_cast<uint32_t>(infoAt));
  PutWord(table, 20, 0);  // flags
  PutWord(table, 24, targetAt);
  for (size_t k = 0; k < n; ++k) {
    const ConstantEntry& e = entries[k];
    const size_t info = infoAt + k * kInfo;
    const size_t type = typeAt + k * kType;
    PutWord(table, info, nameAt[k]);
    // The enum values go into the table unchanged, so their numbering is part of the binary
    // format.
    PutHalf(table, info + 4, static_cast<uint16_t>(e.set));
    PutHalf(table, info + 6, e.index);
    PutHalf(table, info + 8, e.count);
    PutHalf(table, info + 10, 0);
    PutWord(table, info + 12, static_cast<uint32_t>(type));
    PutWord(table, info + 16, 0);  // no default value
    PutHalf(table, type, static_cast<uint16_t>(e.cls));
    PutHalf(table, type + 2, static_cast<uint16_t>(e.type));
    PutHalf(table, type + 4, e.rows);
    PutHalf(table, type + 6, e.columns);
    PutHalf(table, type + 8, 1);   // elements
    PutHalf(table, type + 10, 0);  // struct members
    PutWord(table, type + 12, 0);
  }

  // A table of 100 bytes makes 25 words, 26 with the tag. The padding above makes this division
  // exact and keeps table[k + 3] in range below.
  const uint32_t words = 1 + static_cast<uint32_t>(table.size() / 4);  // with the "CTAB" tag
  std::vector<uint32_t> out;
  out.reserve(tokens.size() + words + 1);
  if (!tokens.empty()) out.push_back(tokens[0]);
  out.push_back(kOpComment | (words << 16));
  out.push_back(0x42415443u);  // 'C' 'T' 'A' 'B'
  for (size_t k = 0; k < table.size(); k += 4) {
    out.push_back(static_cast<uint32_t>(table[k]) | static_cast<uint32_t>(table[k + 1]) << 8 |
                  static_cast<uint32_t>(table[k + 2]) << 16 |
                  static_cast<uint32_t>(table[k + 3]) << 24);
  }
  // Comments already in the program are kept, so run WithoutComments first if the new table is to
  // be the only one.
  out.insert(out.end(), tokens.begin() + (tokens.empty() ? 0 : 1), tokens.end());
  return out;
}

}  // namespace pellucide::fx
