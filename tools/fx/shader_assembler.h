#pragma once
// Direct3D 9 shader assembly to bytecode. On Windows this is D3DX's
// assembler; elsewhere MojoShader's. The compiler only sees this interface.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellucide::fx {

struct AssemblerMessage {
  int line = 0;  // line in the assembly text, from 1; 0 when unknown
  std::string text;
};

struct AssembledShader {
  std::vector<uint32_t> tokens;  // empty on failure
  std::vector<AssemblerMessage> errors;
};

AssembledShader AssembleShader(std::string_view source);

// The assembler in use, for messages and tool output ("D3DX", "MojoShader").
const char* AssemblerName();

}  // namespace pellucide::fx
