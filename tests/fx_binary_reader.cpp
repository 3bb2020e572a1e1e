/*
 * Parses the bytes of a binary effect into the plain structs of the header and answers lookups on
 * the result. ReadFx walks the structure part front to back with one Cursor, because each record
 * there begins where the last one ended. Types, names and values lie elsewhere and are fetched by
 * offset, which leaves the cursor's position alone. A failed check throws Bad, and ReadFx turns it
 * into false and a message. The walk has to end exactly on the last byte of the input.
 */
#include "tests/fx_binary_reader.h"

#include <cstring>

namespace fxtest {

namespace {

constexpr uint32_t kClassObject = 4;
constexpr uint32_t kClassVector = 1;
constexpr uint32_t kClassStruct = 5;

struct Bad {
  std::string what;
};

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& bytes, size_t base) : bytes_(bytes), base_(base) {}

  // The subtraction comes after the first comparison, so it cannot wrap. With 10 bytes, offset 6
  // passes (4 left) and offset 7 throws (3 left).
  uint32_t WordAt(size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 4)
      throw Bad{"read past the end at " + std::to_string(offset)};
    // The offset need not be aligned, hence memcpy; the bytes are taken in the host's own order.
    uint32_t v;
    std::memcpy(&v, bytes_.data() + offset, 4);
    return v;
  }
  // Reading the structure part sequentially.
  uint32_t Next() {
    uint32_t v = WordAt(pos_);
    pos_ += 4;
    return v;
  }
  void Seek(size_t absolute) { pos_ = absolute; }
  size_t pos() const { return pos_; }

  // Offsets inside the file count from the base.
  uint32_t Data(uint32_t offset, uint32_t k = 0) const { return WordAt(base_ + offset + 4 * k); }

  // A name is a length word and then its bytes, with the terminating zero counted: length 2 and
  // the bytes 'x', 0 give "x". Length 0 has no bytes at all.
  std::string Name(uint32_t offset) const {
    const uint32_t size = Data(offset);
    if (size == 0) return "";
    const size_t at = base_ + offset + 4;
    if (at + size > bytes_.size()) throw Bad{"name past the end"};
    if (bytes_[at + size - 1] != 0) throw Bad{"name without its terminating zero"};
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at), size - 1);
  }

  std::vector<uint8_t> Blob(uint32_t size) {
    if (pos_ + size > bytes_.size()) throw Bad{"blob past the end"};
    std::vector<uint8_t> b(bytes_.begin() + static_cast<long>(pos_),
                           bytes_.begin() + static_cast<long>(pos_ + size));
    // Blobs are padded to whole words: size 5 moves the position by 8, and so does size 8. Padding
    // that is cut off shows at the next read or at ReadFx's final size check.
    pos_ += (size + 3) & ~3u;
    return b;
  }

 private:
  // Held by reference, so the vector must outlive the cursor.
  const std::vector<uint8_t>& bytes_;
  size_t base_;
  // Counts from the start of the bytes, while the offsets given to Data and Name count from base_.
  size_t pos_ = 0;
};

FxType ReadType(const Cursor& c, uint32_t offset) {
  FxType t;
  t.type = c.Data(offset, 0);
  t.cls = c.Data(offset, 1);
  t.name = c.Name(c.Data(offset, 2));
  t.semantic = c.Name(c.Data(offset, 3));
  t.elements = c.Data(offset, 4);
  if (t.cls == kClassStruct) throw Bad{"structures are not expected"};
  if (t.cls != kClassObject) {
    const uint32_t a = c.Data(offset, 5), b = c.Data(offset, 6);
    // Vectors store columns before rows, other numeric classes rows first: the words 3, 1 of a
    // float3 mean 1 row of 3 columns. Objects skip this and keep 0 for both.
    if (t.cls == kClassVector) {
      t.columns = a;
      t.rows = b;
    } else {
      t.rows = a;
      t.columns = b;
    }
  }
  return t;
}

// These types hold a list of states instead of a single object id.
bool IsSampler(uint32_t type) { return type >= 10 && type <= 14; }

// The value of a typed thing: numbers, one object id, or sampler states.
void ReadValue(const Cursor& c, const FxType& t, uint32_t offset, std::vector<uint32_t>* words,
               std::vector<FxState>* states);

FxState ReadStateAt(const Cursor& c, uint32_t op, uint32_t index, uint32_t typeAt,
                    uint32_t valueAt) {
  FxState s;
  s.operation = op;
  s.index = index;
  s.type = ReadType(c, typeAt);
  ReadValue(c, s.type, valueAt, &s.words, nullptr);
  return s;
}

void ReadValue(const Cursor& c, const FxType& t, uint32_t offset, std::vector<uint32_t>* words,
               std::vector<FxState>* states) {
  if (t.cls == kClassObject && IsSampler(t.type)) {
    const uint32_t n = c.Data(offset);
    if (n > 64) throw Bad{"implausible sampler state count"};
    for (uint32_t k = 0; k < n; ++k) {
      // The states follow the count word, 16 bytes each: for a sampler at offset 100 the third one
      // starts at 100 + 4 + 32 = 136.
      const uint32_t at = offset + 4 + 16 * k;
      FxState s = ReadStateAt(c, c.Data(at), c.Data(at, 1), c.Data(at, 2), c.Data(at, 3));
      if (!states) throw Bad{"a sampler value where none may be"};
      states->push_back(std::move(s));
    }
    return;
  }
  // One word for each component, so 2 rows of 3 columns read 6 words; the elements field plays no
  // part in the count.
  const uint32_t count = t.cls == kClassObject ? 1 : t.rows * t.columns;
  for (uint32_t k = 0; k < count; ++k) words->push_back(c.Data(offset, k));
}

std::vector<FxAnnotation> ReadAnnotations(Cursor& c, uint32_t count) {
  std::vector<FxAnnotation> list;
  for (uint32_t k = 0; k < count; ++k) {
    FxAnnotation a;
    const uint32_t typeAt = c.Next();
    const uint32_t valueAt = c.Next();
    a.type = ReadType(c, typeAt);
    ReadValue(c, a.type, valueAt, &a.words, nullptr);
    list.push_back(std::move(a));
  }
  return list;
}

}  // namespace

// Clears *file first. After a failure it still holds the records read before the error; *error is
// written only on failure.
bool ReadFx(const std::vector<uint8_t>& bytes, FxFile* file, std::string* error) {
  *file = FxFile{};
  try {
    Cursor head(bytes, 8);
    if (head.WordAt(0) != 0xFEFF0901u) throw Bad{"not a binary effect"};
    const uint32_t structureAt = head.WordAt(4);
    Cursor c(bytes, 8);
    c.Seek(8 + static_cast<size_t>(structureAt));
    const uint32_t paramCount = c.Next();
    const uint32_t techniqueCount = c.Next();
    c.Next();
    file->objectCount = c.Next();
    for (uint32_t p = 0; p < paramCount; ++p) {
      FxParameter param;
      const uint32_t typeAt = c.Next();
      const uint32_t valueAt = c.Next();
      param.flags = c.Next();
      const uint32_t annotations = c.Next();
      param.type = ReadType(c, typeAt);
      ReadValue(c, param.type, valueAt, &param.words, &param.samplerStates);
      // The annotation pairs directly follow the four words above. ReadType and ReadValue take the
      // cursor as const, so calling them in between does not lose the place.
      param.annotations = ReadAnnotations(c, annotations);
      file->parameters.push_back(std::move(param));
    }
    for (uint32_t t = 0; t < techniqueCount; ++t) {
      FxTechnique tech;
      tech.name = c.Name(c.Next());
      const uint32_t annotations = c.Next();
      const uint32_t passes = c.Next();
      tech.annotations = ReadAnnotations(c, annotations);
      for (uint32_t p = 0; p < passes; ++p) {
        FxPass pass;
        pass.name = c.Name(c.Next());
        const uint32_t passAnnotations = c.Next();
        const uint32_t states = c.Next();
        pass.annotations = ReadAnnotations(c, passAnnotations);
        for (uint32_t s = 0; s < states; ++s) {
          // Declarators in one declaration are evaluated left to right, which keeps the four reads
          // in file order. Written as arguments of a single call, their order would not be fixed.
          const uint32_t op = c.Next(), index = c.Next(), typeAt = c.Next(), valueAt = c.Next();
          pass.states.push_back(ReadStateAt(c, op, index, typeAt, valueAt));
        }
        tech.passes.push_back(std::move(pass));
      }
      file->techniques.push_back(std::move(tech));
    }
    const uint32_t strings = c.Next();
    const uint32_t resources = c.Next();
    for (uint32_t k = 0; k < strings; ++k) {
      FxBlob b;
      b.id = c.Next();
      // The size is read before Blob runs, so the blob starts right after its size word.
      b.bytes = c.Blob(c.Next());
      file->strings.push_back(std::move(b));
    }
    for (uint32_t k = 0; k < resources; ++k) {
      FxResource r;
      r.technique = c.Next();
      r.index = c.Next();
      r.element = c.Next();
      r.state = c.Next();
      r.usage = c.Next();
      r.bytes = c.Blob(c.Next());
      file->resources.push_back(std::move(r));
    }
    if (c.pos() != bytes.size()) throw Bad{"bytes left after the last resource"};
    return true;
  } catch (const Bad& b) {
    *error = b.what;
    return false;
  }
}

// Gives the first match, as a pointer into the vector: it is valid only while the FxFile lives and
// its parameters are not changed.
const FxParameter* FxFile::Parameter(const std::string& name) const {
  for (const FxParameter& p : parameters) {
    if (p.type.name == name) return &p;
  }
  return nullptr;
}

const FxTechnique* FxFile::Technique(const std::string& name) const {
  for (const FxTechnique& t : techniques) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

std::string FxFile::String(uint32_t id) const {
  for (const FxBlob& b : strings) {
    if (b.id == id && !b.bytes.empty() && b.bytes.back() == 0)
      return std::string(reinterpret_cast<const char*>(b.bytes.data()), b.bytes.size() - 1);
  }
  return "<none>";
}

const FxResource* FxFile::PassResource(uint32_t technique, uint32_t pass, uint32_t state) const {
  for (const FxResource& r : resources) {
    if (r.technique == technique && r.index == pass && r.state == state) return &r;
  }
  return nullptr;
}

// Leftover bytes that do not fill a word are dropped: 10 bytes give 2 words.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

}  // namespace fxtest
