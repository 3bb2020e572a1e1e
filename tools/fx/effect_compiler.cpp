/*
 * Turns effect source into a compiled binary or a list of errors. CompileEffect makes one Compiler
 * per call, whose Run parses the text into fx_, checks texture references, gives unbound samplers
 * a register and builds the pass shaders before the writer stores the result. The order matters: a
 * shader's constant table is made from the parameters' register bindings, so these must be final
 * first. A parse failure ends the run at once, while later problems collect in result_, so one run
 * can report several. With an error in result_ nothing is written and the binary stays empty.
 */
#include "tools/fx/effect_compiler.h"

#include <algorithm>

#include "tools/fx/fx_model.h"
#include "tools/fx/fx_parser.h"
#include "tools/fx/fx_writer.h"
#include "tools/fx/shader_assembler.h"
#include "tools/fx/shader_bytecode.h"

namespace pellucide::fx {

namespace {

constexpr const char* kCreator = "Pellucide effect compiler";

const char* SetLetter(RegisterSet set) {
  switch (set) {
    case RegisterSet::Bool:
      return "b";
    case RegisterSet::Int4:
      return "i";
    case RegisterSet::Float4:
      return "c";
    default:
      return "s";
  }
}

std::string RegisterName(RegisterSet set, uint32_t index) {
  std::string s = SetLetter(set);
  s += std::to_string(index);
  return s;
}

// How many registers of its set a bound parameter fills.
uint32_t RegisterCount(const Parameter& p, RegisterSet set) {
  const TypedValue& t = p.value;
  if (set == RegisterSet::Sampler) return 1;
  // A b register holds a single value, so a bool4 bound there fills four of them.
  if (set == RegisterSet::Bool) return t.rows * t.columns;
  // Registers hold columns unless row_major was written: a float3x4 fills four registers by
  // default and three as row_major.
  if (t.cls == ParamClass::MatrixRows) return p.rowMajorRegisters ? t.rows : t.columns;
  return 1;
}

class Compiler {
 public:
  Compiler(std::string_view source, std::string_view fileName) : source_(source), file_(fileName) {}

  // Works once per object, because Finish moves result_ out.
  CompileResult Run() {
    ParseError pe;
    if (!ParseEffect(source_, &fx_, &pe)) {
      Error(pe.pos, pe.message);
      return Finish();
    }
    // Errors found here do not stop the run, so shader errors are reported along with them.
    CheckReferences();
    AssignSamplerRegisters();
    for (Technique& t : fx_.techniques) {
      for (Pass& p : t.passes) {
        for (StateAssignment& s : p.states) {
          if (s.kind == StateAssignment::Kind::Shader && !s.shader.null) BuildShader(s);
        }
      }
    }
    if (result_.errors.empty()) result_.binary = WriteEffectBinary(fx_);
    return Finish();
  }

 private:
  CompileResult Finish() {
    if (!result_.errors.empty()) result_.binary.clear();
    return std::move(result_);
  }

  void Error(const SourcePos& pos, std::string message) {
    result_.errors.push_back(CompileError{file_, pos.line, pos.column, std::move(message)});
  }

  const Parameter* FindParameter(const std::string& name) const {
    for (const Parameter& p : fx_.parameters) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }

  // Runs after the parse rather than during it, so a sampler may name a texture that is declared
  // further down.
  void CheckReferences() {
    for (const Parameter& p : fx_.parameters) {
      for (const StateAssignment& s : p.samplerStates) {
        if (s.kind != StateAssignment::Kind::ParameterRef) continue;
        const Parameter* target = FindParameter(s.reference);
        if (!target) {
          Error(s.pos, "sampler '" + p.name + "' names texture '" + s.reference +
                           "', which is not declared");
        } else if (!IsTextureType(target->value.type)) {
          Error(s.pos, "sampler '" + p.name + "' names '" + s.reference +
                           "' as its texture, but it is not a texture");
        }
      }
    }
  }

  // Samplers without a register take the lowest s registers that no
  // explicitly bound sampler uses, in the order they are declared.
  void AssignSamplerRegisters() {
    std::vector<bool> taken(16, false);
    // Explicit bindings are all marked before a register is handed out, so one that comes later in
    // the text keeps its place. With A unbound, B on s1 and C unbound, A gets s0 and C gets s2. A
    // register bound for one stage counts as taken for both.
    for (const Parameter& p : fx_.parameters) {
      for (const RegisterBinding& r : p.registers) {
        if (r.set == RegisterSet::Sampler && r.index < taken.size()) taken[r.index] = true;
      }
    }
    for (Parameter& p : fx_.parameters) {
      if (!IsSamplerType(p.value.type) || !p.registers.empty()) continue;
      auto free = std::find(taken.begin(), taken.end(), false);
      if (free == taken.end()) {
        Error(p.pos, "no sampler register is left for '" + p.name + "'");
        continue;
      }
      *free = true;
      RegisterBinding r;
      r.set = RegisterSet::Sampler;
      r.index = static_cast<uint32_t>(free - taken.begin());
      r.pos = p.pos;
      p.registers.push_back(r);
    }
  }

  void BuildShader(StateAssignment& s) {
    const bool wantPixel = s.value.type == ParamType::PixelShader;
    const char* what = wantPixel ? "pixel shader" : "vertex shader";
    AssembledShader asmOut = AssembleShader(s.shader.source);
    if (!asmOut.errors.empty()) {
      // One message per line: after the first, assemblers mostly report the
      // consequences of the first.
      int lastLine = -1;
      for (const AssemblerMessage& m : asmOut.errors) {
        if (m.line > 0 && m.line == lastLine) continue;
        lastLine = m.line;
        SourcePos pos = s.shader.pos;
        if (m.line > 0) pos = SourcePos{s.shader.firstLine + m.line - 1, 0};
        Error(pos, std::string(what) + ": " + m.text);
      }
      return;
    }
    std::vector<uint32_t> tokens = WithoutComments(asmOut.tokens);
    ShaderScan scan;
    std::string why;
    if (!ScanShader(tokens, &scan, &why)) {
      Error(s.shader.pos, std::string(what) + ": " + why);
      return;
    }
    if (scan.pixel != wantPixel) {
      Error(s.shader.pos, s.name + " is given a " + (scan.pixel ? "pixel" : "vertex") +
                              " shader (" + ShaderTarget(tokens[0]) + ")");
      return;
    }
    std::vector<ConstantEntry> entries;
    if (!ConstantsFor(scan, s, what, &entries)) return;
    s.shader.bytecode = WithConstantTable(tokens, entries, kCreator);
  }

  // The parameters whose registers the shader uses, as constant table
  // entries; false after reporting a conflict.
  bool ConstantsFor(const ShaderScan& scan, const StateAssignment& s, const char* what,
                    std::vector<ConstantEntry>* entries) {
    const Stage stage = scan.pixel ? Stage::Pixel : Stage::Vertex;
    struct Taken {
      const Parameter* param;
      uint32_t first, count;
      RegisterSet set;
    };
    // Ranges seen so far for this shader. Untouched parameters never get here, so two of them may
    // share a register as long as the shader does not use both ranges.
    std::vector<Taken> taken;
    bool ok = true;
    for (const Parameter& p : fx_.parameters) {
      for (const RegisterBinding& r : p.registers) {
        if (r.stage != Stage::Any && r.stage != stage) continue;
        const uint32_t count = RegisterCount(p, r.set);
        const auto& used = scan.used[static_cast<int>(r.set)];
        // The first used register at or after the start must lie inside the range. A matrix on c4
        // to c7 is touched by a use of c6, but not by c8.
        bool touched =
            used.lower_bound(r.index) != used.end() && *used.lower_bound(r.index) < r.index + count;
        // With relative addressing the registers read are not known until the shader runs, so
        // every c parameter of this stage has to be listed.
        if (r.set == RegisterSet::Float4 && scan.relativeConstants) touched = true;
        if (!touched) continue;
        const auto& defined = scan.defined[static_cast<int>(r.set)];
        auto d = defined.lower_bound(r.index);
        if (d != defined.end() && *d < r.index + count) {
          Error(s.shader.pos, std::string("the ") + what + " defines " + RegisterName(r.set, *d) +
                                  " itself, but parameter '" + p.name + "' (line " +
                                  std::to_string(r.pos.line) + ") feeds it");
          ok = false;
          continue;
        }
        for (const Taken& t : taken) {
          // Both ranges exclude their end. A matrix on c0 to c3 and a vector on c3 overlap, since
          // 3 < 4 and 0 < 4, and the message names c3, the larger start.
          if (t.set == r.set && r.index < t.first + t.count && t.first < r.index + count) {
            Error(s.shader.pos,
                  std::string("parameters '") + t.param->name + "' and '" + p.name +
                      "' both feed " + RegisterName(r.set, std::max(t.first, r.index)) +
                      " of the " + what + "; bind them for one stage only, e.g. register(" +
                      (scan.pixel ? "ps" : "vs") + ", " + RegisterName(r.set, r.index) + ")");
            ok = false;
          }
        }
        taken.push_back({&p, r.index, count, r.set});
        ConstantEntry e;
        e.name = p.name;
        e.set = r.set;
        // The parser allows at most four digits in a register number, so the index fits in 16
        // bits.
        e.index = static_cast<uint16_t>(r.index);
        e.count = static_cast<uint16_t>(count);
        e.type = p.value.type;
        if (r.set == RegisterSet::Sampler) {
          e.cls = ParamClass::Object;
          e.rows = e.columns = 1;
        } else {
          e.cls = p.value.cls;
          // The default value stays stored row by row; only the table entry says that the
          // registers take columns.
          if (e.cls == ParamClass::MatrixRows && !p.rowMajorRegisters)
            e.cls = ParamClass::MatrixColumns;
          e.rows = static_cast<uint16_t>(p.value.rows);
          e.columns = static_cast<uint16_t>(p.value.columns);
        }
        entries->push_back(e);
      }
    }
    return ok;
  }

  std::string_view source_;
  std::string file_;
  EffectDesc fx_;
  CompileResult result_;
};

}  // namespace

// A column is printed only behind a line, giving "a.fx:12:3: error: ..." or "a.fx:12: error: ..."
// for an assembler message.
std::string CompileError::ToString() const {
  std::string s = file;
  if (line > 0) {
    s += ':';
    s += std::to_string(line);
    if (column > 0) {
      s += ':';
      s += std::to_string(column);
    }
  }
  s += ": error: " + message;
  return s;
}

std::string CompileResult::ErrorText() const {
  std::string s;
  for (const CompileError& e : errors) s += e.ToString() + "\n";
  return s;
}

CompileResult CompileEffect(std::string_view source, std::string_view fileName) {
  Compiler c(source, fileName);
  return c.Run();
}

}  // namespace pellucide::fx
