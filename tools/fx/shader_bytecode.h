#pragma once
// Reading and amending Direct3D 9 shader bytecode (shader model 2 and 3):
// which registers a shader uses, and the constant table (the "CTAB" comment)
// through which D3DX maps effect parameters to shader registers.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fx/fx_model.h"

namespace pellucide::fx {

struct ShaderScan {
  bool pixel = false;
  uint32_t major = 0;
  uint32_t minor = 0;
  // Registers read or written, and constants the shader defines itself
  // (def, defi, defb), by register set.
  std::set<uint32_t> used[4];
  std::set<uint32_t> defined[4];
  bool relativeConstants = false;  // c[a0.x + n]: any constant may be read
};

// False (with a reason) when the tokens are not shader model 2 or 3 bytecode.
bool ScanShader(const std::vector<uint32_t>& tokens, ShaderScan* scan, std::string* error);

// The same program without comment blocks (assemblers leave their own).
std::vector<uint32_t> WithoutComments(const std::vector<uint32_t>& tokens);

// One constant of a constant table.
struct ConstantEntry {
  std::string name;  // the effect parameter it maps to
  RegisterSet set = RegisterSet::Float4;
  uint16_t index = 0;
  uint16_t count = 1;
  ParamClass cls = ParamClass::Scalar;
  ParamType type = ParamType::Float;
  uint16_t rows = 1;
  uint16_t columns = 1;
};

// The program with a constant table comment right after its version token.
std::vector<uint32_t> WithConstantTable(const std::vector<uint32_t>& tokens,
                                        const std::vector<ConstantEntry>& entries,
                                        std::string_view creator);

// "vs_2_0", "ps_3_0", ... for a version token.
std::string ShaderTarget(uint32_t versionToken);

}  // namespace pellucide::fx
