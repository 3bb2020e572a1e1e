#pragma once
// The parsed form of an effect: what the parser produces, the shader step
// completes (bytecode with constant tables) and the container writer stores.

#include <cstdint>
#include <string>
#include <vector>

namespace pellucide::fx {

// D3DXPARAMETER_TYPE values.
enum class ParamType : uint32_t {
  Void = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  String = 4,
  Texture = 5,
  Texture1D = 6,
  Texture2D = 7,
  Texture3D = 8,
  TextureCube = 9,
  Sampler = 10,
  Sampler1D = 11,
  Sampler2D = 12,
  Sampler3D = 13,
  SamplerCube = 14,
  PixelShader = 15,
  VertexShader = 16,
};

// D3DXPARAMETER_CLASS values.
enum class ParamClass : uint32_t {
  Scalar = 0,
  Vector = 1,
  MatrixRows = 2,
  MatrixColumns = 3,
  Object = 4,
  Struct = 5,
};

// D3DXREGISTER_SET values.
enum class RegisterSet : uint16_t { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };

enum class Stage { Any, Vertex, Pixel };

struct SourcePos {
  int line = 0;
  int column = 0;
};

inline bool IsTextureType(ParamType t) {
  return t >= ParamType::Texture && t <= ParamType::TextureCube;
}
inline bool IsSamplerType(ParamType t) {
  return t >= ParamType::Sampler && t <= ParamType::SamplerCube;
}
inline bool IsNumericType(ParamType t) {
  return t == ParamType::Bool || t == ParamType::Int || t == ParamType::Float;
}

// A type with its value: numbers as raw 32-bit words (floats by their bits,
// matrices row by row), or a string.
struct TypedValue {
  ParamType type = ParamType::Float;
  ParamClass cls = ParamClass::Scalar;
  uint32_t rows = 1;
  uint32_t columns = 1;
  std::vector<uint32_t> words;  // rows * columns words for numbers
  std::string text;             // strings
};

struct Annotation {
  std::string name;
  TypedValue value;
  SourcePos pos;
};

// `: register(...)`: which shader register a parameter feeds.
struct RegisterBinding {
  Stage stage = Stage::Any;
  RegisterSet set = RegisterSet::Float4;
  uint32_t index = 0;
  SourcePos pos;
};

// A shader program given in a pass, before and after assembly.
struct ShaderProgram {
  bool null = false;               // `= NULL`: no shader, the fixed function pipeline
  std::string source;              // the assembly text between the braces
  int firstLine = 0;               // the source line the text starts on
  SourcePos pos;                   // where the assignment is
  std::vector<uint32_t> bytecode;  // after assembly, with its constant table
};

// One state assignment of a pass or of a sampler_state block.
struct StateAssignment {
  enum class Kind { Value, ParameterRef, Shader };

  std::string name;        // as written, for messages
  uint32_t operation = 0;  // index into the effect state table
  uint32_t index = 0;      // the [n] of indexed states
  Kind kind = Kind::Value;
  TypedValue value;       // Kind::Value
  std::string reference;  // Kind::ParameterRef: the parameter named in <...>
  ShaderProgram shader;   // Kind::Shader
  SourcePos pos;
};

struct Parameter {
  std::string name;
  std::string semantic;
  TypedValue value;  // type and default value
  bool hasDefault = false;
  bool rowMajorRegisters = false;  // matrices: one register per row
  std::vector<Annotation> annotations;
  std::vector<RegisterBinding> registers;
  std::vector<StateAssignment> samplerStates;  // sampler parameters
  SourcePos pos;
};

struct Pass {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<StateAssignment> states;
  SourcePos pos;
};

struct Technique {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<Pass> passes;
  SourcePos pos;
};

struct EffectDesc {
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;
};

}  // namespace pellucide::fx
