/*
 * Serializes an effect in two streams that grow side by side: a byte area for names, type
 * definitions and values, and a list of structure words that hold offsets into it. Parameters are
 * written first, then techniques; strings and resources are collected on the way. The pieces are
 * joined at the end, when the sizes and the object count in the header are known. Object ids come
 * from one counter shared by the whole effect, and nothing is reset, so a Writer serves one effect
 * only.
 */
#include "tools/fx/fx_writer.h"

#include <string>
#include <string_view>

#include "tools/fx/effect_compiler.h"
#include "tools/fx/fx_states.h"

namespace pellucide::fx {

namespace {

// Fills the technique and element fields of a resource that belongs to a sampler parameter instead
// of a pass.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// How a resource completes the state it belongs to.
enum ResourceUsage : uint32_t {
  kUsageShader = 0,     // the bytecode of a shader object
  kUsageParameter = 1,  // the name of the parameter the state takes its value from
};

// Low byte first whatever the host's byte order: 0xFEFF0901 becomes 01 09 FF FE.
void AppendWord(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Pads by the total size of b, not by the size of this piece. That works because every append
// leaves b at a multiple of 4; six bytes are followed by two zeros.
void AppendPadded(std::vector<uint8_t>& b, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  b.insert(b.end(), p, p + size);
  while (b.size() % 4) b.push_back(0);
}

class Writer {
 public:
  std::vector<uint8_t> Write(const EffectDesc& fx) {
    for (size_t pi = 0; pi < fx.parameters.size(); ++pi) WriteParameter(fx.parameters[pi], pi);
    for (size_t ti = 0; ti < fx.techniques.size(); ++ti) WriteTechnique(fx.techniques[ti], ti);

    std::vector<uint8_t> out;
    AppendWord(out, kEffectTag);
    // Read only after both loops above, which fill data_. The same holds for nextObject_ and the
    // string and resource counts.
    AppendWord(out, static_cast<uint32_t>(data_.size()));
    out.insert(out.end(), data_.begin(), data_.end());
    AppendWord(out, static_cast<uint32_t>(fx.parameters.size()));
    AppendWord(out, static_cast<uint32_t>(fx.techniques.size()));
    AppendWord(out, 0);
    // One more than the highest id given out, so the count includes the unused object 0. An effect
    // without objects writes 1.
    AppendWord(out, nextObject_);
    for (uint32_t w : body_) AppendWord(out, w);
    AppendWord(out, static_cast<uint32_t>(strings_.size()));
    AppendWord(out, static_cast<uint32_t>(resources_.size()));
    for (const StringObject& s : strings_) {
      AppendWord(out, s.id);
      // The terminating zero counts here even for an empty text, which is written as length 1,
      // unlike an empty name.
      AppendWord(out, static_cast<uint32_t>(s.text.size() + 1));
      AppendPadded(out, s.text.c_str(), s.text.size() + 1);
    }
    for (const Resource& r : resources_) {
      AppendWord(out, r.technique);
      AppendWord(out, r.index);
      AppendWord(out, r.element);
      AppendWord(out, r.state);
      AppendWord(out, r.usage);
      // The size without padding; a reader has to round it up to 4 to reach the next record.
      AppendWord(out, static_cast<uint32_t>(r.data.size()));
      AppendPadded(out, r.data.data(), r.data.size());
    }
    return out;
  }

 private:
  struct StringObject {
    uint32_t id;
    std::string text;
  };
  // For a shader, index is the pass and state the position within that pass. For a sampler state,
  // index is the parameter and state the position within its sampler states.
  struct Resource {
    uint32_t technique, index, element, state, usage;
    std::vector<uint8_t> data;
  };

  // Offsets must be taken before the bytes they refer to are appended.
  uint32_t Here() const { return static_cast<uint32_t>(data_.size()); }

  // A name: its length with the terminating zero, then the characters. An
  // empty name is a length of 0 (no name).
  uint32_t Name(std::string_view s) {
    const uint32_t at = Here();
    if (s.empty()) {
      AppendWord(data_, 0);
    } else {
      AppendWord(data_, static_cast<uint32_t>(s.size() + 1));
      std::string z(s);
      AppendPadded(data_, z.c_str(), z.size() + 1);
    }
    return at;
  }

  uint32_t Typedef(const TypedValue& t, std::string_view name, std::string_view semantic) {
    // Both names go in before the offset of the definition is taken; written later, they would
    // land in the middle of its words.
    const uint32_t nameAt = Name(name);
    const uint32_t semanticAt = Name(semantic);
    const uint32_t at = Here();
    AppendWord(data_, static_cast<uint32_t>(t.type));
    AppendWord(data_, static_cast<uint32_t>(t.cls));
    AppendWord(data_, nameAt);
    AppendWord(data_, semanticAt);
    AppendWord(data_, 0);  // not an array
    // Vectors store columns before rows, other numeric classes rows before columns, and objects no
    // size. A vector of 1 row and 4 columns gives 4, 1.
    if (t.cls == ParamClass::Vector) {
      AppendWord(data_, t.columns);
      AppendWord(data_, t.rows);
    } else if (t.cls != ParamClass::Object) {
      AppendWord(data_, t.rows);
      AppendWord(data_, t.columns);
    }
    return at;
  }

  uint32_t Words(const std::vector<uint32_t>& words) {
    const uint32_t at = Here();
    for (uint32_t w : words) AppendWord(data_, w);
    return at;
  }

  uint32_t NewObject() { return nextObject_++; }

  // The value of a number, a string or a texture: the numbers themselves or
  // the object id.
  uint32_t PlainValue(const TypedValue& v) {
    if (v.type == ParamType::String) {
      // The id ties the two halves together: the value holds only the id, and the text follows in
      // the string list under the same id.
      const uint32_t id = NewObject();
      strings_.push_back({id, v.text});
      return Words({id});
    }
    if (IsTextureType(v.type)) return Words({NewObject()});
    return Words(v.words);
  }

  // The caller must already have pushed the count, since nothing here marks the end of the list.
  void Annotations(const std::vector<Annotation>& list) {
    for (const Annotation& a : list) {
      body_.push_back(Typedef(a.value, a.name, ""));
      body_.push_back(PlainValue(a.value));
    }
  }

  uint32_t SamplerValue(const Parameter& p, size_t paramIndex) {
    // Records are collected aside because Typedef and Words append to data_ themselves and would
    // otherwise break up the table. Two states end up as one count and two records of four words,
    // 36 bytes.
    std::vector<uint32_t> records;
    for (size_t si = 0; si < p.samplerStates.size(); ++si) {
      const StateAssignment& s = p.samplerStates[si];
      records.push_back(s.operation);
      records.push_back(s.index);
      records.push_back(Typedef(s.value, "", ""));
      if (s.kind == StateAssignment::Kind::ParameterRef) {
        // The value is just a new object id; the resource supplies the name of the parameter, with
        // its terminating zero.
        records.push_back(Words({NewObject()}));
        Resource r{kNone,           static_cast<uint32_t>(paramIndex),
                   kNone,           static_cast<uint32_t>(si),
                   kUsageParameter, {}};
        r.data.assign(s.reference.begin(), s.reference.end());
        r.data.push_back(0);
        resources_.push_back(std::move(r));
      } else {
        records.push_back(Words(s.value.words));
      }
    }
    const uint32_t at = Here();
    AppendWord(data_, static_cast<uint32_t>(p.samplerStates.size()));
    for (uint32_t w : records) AppendWord(data_, w);
    return at;
  }

  void WriteParameter(const Parameter& p, size_t index) {
    const uint32_t typeAt = Typedef(p.value, p.name, p.semantic);
    const uint32_t valueAt =
        IsSamplerType(p.value.type) ? SamplerValue(p, index) : PlainValue(p.value);
    body_.push_back(typeAt);
    body_.push_back(valueAt);
    body_.push_back(0);  // flags
    body_.push_back(static_cast<uint32_t>(p.annotations.size()));
    Annotations(p.annotations);
  }

  void WriteTechnique(const Technique& t, size_t ti) {
    body_.push_back(Name(t.name));
    body_.push_back(static_cast<uint32_t>(t.annotations.size()));
    body_.push_back(static_cast<uint32_t>(t.passes.size()));
    Annotations(t.annotations);
    // The indices ti, pi and si go into the shader resources, so passes and states must be written
    // in exactly this order.
    for (size_t pi = 0; pi < t.passes.size(); ++pi) {
      const Pass& pass = t.passes[pi];
      body_.push_back(Name(pass.name));
      body_.push_back(static_cast<uint32_t>(pass.annotations.size()));
      body_.push_back(static_cast<uint32_t>(pass.states.size()));
      Annotations(pass.annotations);
      for (size_t si = 0; si < pass.states.size(); ++si) {
        const StateAssignment& s = pass.states[si];
        body_.push_back(s.operation);
        body_.push_back(s.index);
        body_.push_back(Typedef(s.value, "", ""));
        if (s.kind == StateAssignment::Kind::Shader) {
          body_.push_back(Words({NewObject()}));
          // A NULL shader still takes an object id but gets no resource.
          if (!s.shader.null) {
            Resource r{static_cast<uint32_t>(ti),
                       static_cast<uint32_t>(pi),
                       0,
                       static_cast<uint32_t>(si),
                       kUsageShader,
                       {}};
            // Tokens are stored low byte first, as in AppendWord. The bytecode must have been
            // filled in by now.
            r.data.resize(s.shader.bytecode.size() * 4);
            for (size_t k = 0; k < s.shader.bytecode.size(); ++k) {
              for (int b = 0; b < 4; ++b)
                r.data[k * 4 + b] = static_cast<uint8_t>(s.shader.bytecode[k] >> (8 * b));
            }
            resources_.push_back(std::move(r));
          }
        } else {
          body_.push_back(Words(s.value.words));
        }
      }
    }
  }

  // The data area; every offset in body_ counts from its first byte.
  std::vector<uint8_t> data_;
  std::vector<uint32_t> body_;
  std::vector<StringObject> strings_;
  std::vector<Resource> resources_;
  // Object 0 stays unused: D3DX takes it as scratch for states whose value
  // is a reference.
  uint32_t nextObject_ = 1;
};

}  // namespace

std::vector<uint8_t> WriteEffectBinary(const EffectDesc& effect) {
  Writer w;
  return w.Write(effect);
}

}  // namespace pellucide::fx
