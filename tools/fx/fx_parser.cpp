/*
 * Reads effect source into an EffectDesc, or stops at the first problem and gives its position.
 * ParseEffect runs a Parser, whose methods descend from ParseFile through techniques, passes and
 * states to single values, while its Lexer cuts tokens on demand. The parser keeps at most one
 * unread token in peek_, and an asm block is taken raw from the lexer, which works only while no
 * token is waiting there. Errors travel as thrown Failure objects up to ParseEffect, so the parse
 * methods need no error returns. A sampler's texture name is stored unchecked, because its
 * declaration may still follow.
 */
#include "tools/fx/fx_parser.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "tools/fx/fx_states.h"

namespace pellucide::fx {

namespace {

// Thrown inside the parser at the first problem; ParseEffect turns it into
// a ParseError.
struct Failure {
  SourcePos pos;
  std::string message;
};

// A default token is the End token, which Lexer::Next returns once the source is used up. Punct
// text is exactly one character long, which IsPunct relies on.
struct Token {
  enum class Kind { Ident, Number, String, Punct, End };
  Kind kind = Kind::End;
  std::string text;  // spelling; string contents without quotes
  SourcePos pos;
};

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Token::Kind::End:
      return "the end of the file";
    case Token::Kind::String:
      return "a string";
    default:
      return "'" + t.text + "'";
  }
}

// Plain range tests keep the result independent of the locale, and bytes outside ASCII never count
// as part of a name.
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts the source into tokens and keeps track of the position. It views the text without copying
// it, so the source must outlive the lexer. p_ is the next unread byte. line_ and lineStart_
// change only in Advance, so a step that may pass a newline has to use it; the plain ++p_
// elsewhere stays within one line.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  Token Next() {
    SkipSpaceAndComments();
    Token t;
    // Taken after the white space, so it marks the token's first character. The End token gets a
    // position too, for messages about a source that stops too early.
    t.pos = Here();
    if (p_ >= src_.size()) return t;
    const char c = src_[p_];
    if (IsIdentStart(c)) {
      size_t b = p_;
      while (p_ < src_.size() && IsIdentChar(src_[p_])) ++p_;
      t.kind = Token::Kind::Ident;
      t.text = std::string(src_.substr(b, p_ - b));
      return t;
    }
    // A dot starts a number only with a digit behind it, as in .5. A sign is not part of the
    // number; it arrives as a token of its own.
    if (IsDigit(c) || (c == '.' && p_ + 1 < src_.size() && IsDigit(src_[p_ + 1]))) {
      size_t b = p_;
      // Hex needs its own branch because e and f are digits there: 0x1F must not be read as a
      // number with a float suffix.
      if (c == '0' && p_ + 1 < src_.size() && (src_[p_ + 1] == 'x' || src_[p_ + 1] == 'X')) {
        p_ += 2;
        while (p_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[p_]))) ++p_;
      } else {
        while (p_ < src_.size() && IsDigit(src_[p_])) ++p_;
        if (p_ < src_.size() && src_[p_] == '.') {
          ++p_;
          while (p_ < src_.size() && IsDigit(src_[p_])) ++p_;
        }
        if (p_ < src_.size() && (src_[p_] == 'e' || src_[p_] == 'E')) {
          // The exponent is taken only if a digit follows it. For 1e+ the position stays before
          // the e, and the check behind the number then rejects it.
          size_t q = p_ + 1;
          if (q < src_.size() && (src_[q] == '+' || src_[q] == '-')) ++q;
          if (q < src_.size() && IsDigit(src_[q])) {
            p_ = q;
            while (p_ < src_.size() && IsDigit(src_[p_])) ++p_;
          }
        }
        if (p_ < src_.size() && (src_[p_] == 'f' || src_[p_] == 'F')) ++p_;
      }
      // A number must not run straight into a name. For 12ab this reports '12a', the digits and
      // the first character that does not belong, instead of yielding two tokens.
      if (p_ < src_.size() && IsIdentChar(src_[p_])) {
        throw Failure{t.pos, "malformed number '" + std::string(src_.substr(b, p_ - b + 1)) + "'"};
      }
      t.kind = Token::Kind::Number;
      t.text = std::string(src_.substr(b, p_ - b));
      return t;
    }
    if (c == '"') {
      ++p_;
      std::string s;
      for (;;) {
        // A string cannot go past its line, so reading it needs no line counting. A backslash
        // before the line break does not help: it fails as an unknown escape.
        if (p_ >= src_.size() || src_[p_] == '\n') throw Failure{t.pos, "unterminated string"};
        char d = src_[p_++];
        if (d == '"') break;
        if (d == '\\') {
          if (p_ >= src_.size()) throw Failure{t.pos, "unterminated string"};
          char e = src_[p_++];
          switch (e) {
            case 'n':
              s += '\n';
              break;
            case 't':
              s += '\t';
              break;
            case '\\':
              s += '\\';
              break;
            case '"':
              s += '"';
              break;
            default:
              throw Failure{t.pos, std::string("unknown escape '\\") + e + "' in string"};
          }
          continue;
        }
        s += d;
      }
      t.kind = Token::Kind::String;
      t.text = std::move(s);
      return t;
    }
    if (c == '#') throw Failure{t.pos, "preprocessor directives are not supported"};
    if (std::strchr("{}()[]<>=;,:-|", c)) {
      ++p_;
      t.kind = Token::Kind::Punct;
      t.text = std::string(1, c);
      return t;
    }
    throw Failure{t.pos, std::string("unexpected character '") + c + "'"};
  }

  // The text after an opening brace up to the matching closing brace, which
  // is consumed. Comments (//, ; and /* */) may hold braces.
  std::string RawBlock(const SourcePos& open, int* firstLine) {
    *firstLine = line_;
    // The text starts right behind the brace, so *firstLine is the brace's own line even when the
    // first instruction stands on the next one.
    size_t b = p_;
    while (p_ < src_.size()) {
      char c = src_[p_];
      // Braces are not counted: the first closing brace outside a comment ends the text.
      if (c == '}') {
        std::string text(src_.substr(b, p_ - b));
        ++p_;
        return text;
      }
      if (c == '/' && p_ + 1 < src_.size() && src_[p_ + 1] == '*') {
        // The comment is only passed over and stays in the returned text, so line numbers within
        // the text still match the source.
        SkipBlockComment();
        continue;
      }
      // In assembly a semicolon starts a comment. The newline at its end is left for Advance,
      // which counts the line.
      if (c == ';' || (c == '/' && p_ + 1 < src_.size() && src_[p_ + 1] == '/')) {
        while (p_ < src_.size() && src_[p_] != '\n') ++p_;
        continue;
      }
      Advance();
    }
    throw Failure{open, "the block opened here is never closed"};
  }

  // The column counts bytes from 1, so a tab is one column.
  SourcePos Here() const { return SourcePos{line_, static_cast<int>(p_ - lineStart_) + 1}; }

 private:
  // Moves one byte on and must not be called at the end of the source. A newline belongs to the
  // line it ends; the next byte is column 1 of the following line.
  void Advance() {
    if (src_[p_] == '\n') {
      ++line_;
      lineStart_ = p_ + 1;
    }
    ++p_;
  }

  void SkipBlockComment() {
    SourcePos start = Here();
    p_ += 2;
    while (p_ < src_.size()) {
      if (src_[p_] == '*' && p_ + 1 < src_.size() && src_[p_ + 1] == '/') {
        p_ += 2;
        return;
      }
      Advance();
    }
    throw Failure{start, "unterminated comment"};
  }

  // Unlike in RawBlock, a semicolon is no comment here, since it ends declarations and states.
  void SkipSpaceAndComments() {
    while (p_ < src_.size()) {
      char c = src_[p_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        Advance();
      } else if (c == '/' && p_ + 1 < src_.size() && src_[p_ + 1] == '/') {
        while (p_ < src_.size() && src_[p_] != '\n') ++p_;
      } else if (c == '/' && p_ + 1 < src_.size() && src_[p_ + 1] == '*') {
        SkipBlockComment();
      } else {
        break;
      }
    }
  }

  std::string_view src_;
  size_t p_ = 0;
  int line_ = 1;
  size_t lineStart_ = 0;
};

// A number as written: its value and whether it was written as an integer.
struct Number {
  // f holds the value in both cases, while i is meaningful only if isFloat is false.
  bool isFloat = false;
  double f = 0;
  int64_t i = 0;
  SourcePos pos;
};

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Reads a type name: the numeric types with their vector and matrix forms,
// string, the texture and the sampler types.
std::optional<TypedValue> TypeFromName(const std::string& name) {
  // Starts out as a single float, so the branches set only what differs. That is also why matrix
  // and vector come out as float types.
  TypedValue t;
  struct Base {
    const char* name;
    ParamType type;
  };
  static const Base kBases[] = {
      {"bool", ParamType::Bool}, {"int", ParamType::Int}, {"float", ParamType::Float}};
  for (const Base& b : kBases) {
    const size_t n = std::strlen(b.name);
    if (name.compare(0, n, b.name) != 0) continue;
    // What follows the base name gives the shape: float3x4 leaves "3x4", thus 3 rows and 4
    // columns, and float3 leaves "3", one row of 3 columns.
    std::string rest = name.substr(n);
    t.type = b.type;
    if (rest.empty()) {
      t.cls = ParamClass::Scalar;
      return t;
    }
    auto dim = [](char c) { return c >= '1' && c <= '4'; };
    if (rest.size() == 1 && dim(rest[0])) {
      t.cls = ParamClass::Vector;
      t.columns = static_cast<uint32_t>(rest[0] - '0');
      return t;
    }
    if (rest.size() == 3 && dim(rest[0]) && rest[1] == 'x' && dim(rest[2])) {
      t.cls = ParamClass::MatrixRows;
      t.rows = static_cast<uint32_t>(rest[0] - '0');
      t.columns = static_cast<uint32_t>(rest[2] - '0');
      return t;
    }
    // Covers names such as float5 or int2x. No name tested further down begins with bool, int or
    // float, so the search can end here.
    return std::nullopt;
  }
  if (name == "matrix") {
    t.cls = ParamClass::MatrixRows;
    t.rows = t.columns = 4;
    return t;
  }
  if (name == "vector") {
    t.cls = ParamClass::Vector;
    t.columns = 4;
    return t;
  }
  struct Obj {
    const char* name;
    ParamType type;
  };
  static const Obj kObjects[] = {
      {"string", ParamType::String},           {"texture", ParamType::Texture},
      {"texture1D", ParamType::Texture1D},     {"texture2D", ParamType::Texture2D},
      {"texture3D", ParamType::Texture3D},     {"textureCUBE", ParamType::TextureCube},
      {"sampler", ParamType::Sampler},         {"sampler1D", ParamType::Sampler1D},
      {"sampler2D", ParamType::Sampler2D},     {"sampler3D", ParamType::Sampler3D},
      {"samplerCUBE", ParamType::SamplerCube},
  };
  for (const Obj& o : kObjects) {
    // Object types are matched without regard to case, while the numeric names above must be
    // spelled exactly.
    if (EqualsIgnoreCase(name, o.name)) {
      t.type = o.type;
      t.cls = ParamClass::Object;
      // Objects have no components, so a size of rows times columns comes to 0 for them.
      t.rows = t.columns = 0;
      return t;
    }
  }
  return std::nullopt;
}

std::string TypeName(const TypedValue& t) {
  switch (t.type) {
    case ParamType::Bool:
      return "bool";
    case ParamType::Int:
      return "int";
    case ParamType::Float:
      return "float";
    case ParamType::String:
      return "string";
    default:
      return IsTextureType(t.type) ? "texture" : "sampler";
  }
}

// Recursive descent over the lexer's tokens. Apart from ParseNumberToken, a Parse method is called
// with the first token of its construct still unread, and it returns with the construct used up
// and at most one later token peeked.
class Parser {
 public:
  explicit Parser(std::string_view src) : lex_(src) {}

  void ParseFile(EffectDesc* effect) {
    while (Peek().kind != Token::Kind::End) {
      // Whatever does not begin with this word is taken for a parameter, so stray text at the top
      // level is reported by ParseParameter. A technique or parameter is stored only once it is
      // complete and its name is known to be new among its kind.
      if (IsIdent("technique")) {
        Technique t = ParseTechnique();
        for (const Technique& other : effect->techniques) {
          if (other.name == t.name)
            throw Failure{t.pos, "technique '" + t.name + "' is defined twice"};
        }
        effect->techniques.push_back(std::move(t));
      } else {
        Parameter p = ParseParameter();
        for (const Parameter& other : effect->parameters) {
          if (other.name == p.name)
            throw Failure{p.pos, "parameter '" + p.name + "' is declared twice"};
        }
        effect->parameters.push_back(std::move(p));
      }
    }
  }

 private:
  // Token stream with one token of lookahead.
  const Token& Peek() {
    // The reference returned is to peek_ itself, whose contents Next moves away. A caller must use
    // or copy the token before it advances.
    if (!peeked_) {
      peek_ = lex_.Next();
      peeked_ = true;
    }
    return peek_;
  }
  Token Next() {
    Peek();
    peeked_ = false;
    // peek_ is left moved from, but peeked_ is already false, so the next Peek replaces it before
    // it is read.
    return std::move(peek_);
  }
  bool IsPunct(char c) {
    const Token& t = Peek();
    return t.kind == Token::Kind::Punct && t.text[0] == c;
  }
  bool IsIdent(const char* word) {
    const Token& t = Peek();
    return t.kind == Token::Kind::Ident && t.text == word;
  }
  // Takes the mark if it comes next and otherwise leaves the token unread, which suits optional
  // parts and loops up to a closing mark.
  bool Accept(char c) {
    if (!IsPunct(c)) return false;
    Next();
    return true;
  }
  Token Expect(char c, const char* what) {
    if (!IsPunct(c)) {
      throw Failure{Peek().pos,
                    std::string("expected '") + c + "' " + what + ", found " + Describe(Peek())};
    }
    return Next();
  }
  Token ExpectIdent(const char* what) {
    if (Peek().kind != Token::Kind::Ident)
      throw Failure{Peek().pos, std::string("expected ") + what + ", found " + Describe(Peek())};
    return Next();
  }

  // --- numbers -----------------------------------------------------------

  Number ParseNumberToken(const Token& t, bool negative) {
    Number n;
    n.pos = t.pos;
    std::string s = t.text;
    // Tested before the float case, because hex digits may include the e or f that the float test
    // looks for.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      uint64_t v = 0;
      auto r = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
      if (r.ec != std::errc() || v > 0xFFFFFFFFull)
        throw Failure{t.pos, "number '" + s + "' does not fit in 32 bits"};
      n.i = static_cast<int64_t>(v);
    } else if (s.find_first_of(".eEfF") != std::string::npos) {
      if (s.back() == 'f' || s.back() == 'F') s.pop_back();
      n.isFloat = true;
      auto r = std::from_chars(s.data(), s.data() + s.size(), n.f);
      if (r.ec != std::errc()) throw Failure{t.pos, "malformed number '" + t.text + "'"};
    } else {
      // The 64-bit value lets 4294967296 be read and then refused by the comparison; a number too
      // long even for 64 bits fails in from_chars.
      uint64_t v = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc() || v > 0xFFFFFFFFull)
        throw Failure{t.pos, "number '" + s + "' does not fit in 32 bits"};
      n.i = static_cast<int64_t>(v);
    }
    if (negative) {
      n.f = -n.f;
      n.i = -n.i;
    }
    // Integers fill f as well, so a float parameter can be given 1 as well as 1.0 without a check
    // by the caller.
    if (!n.isFloat) n.f = static_cast<double>(n.i);
    return n;
  }

  // A number, a negative number, true or false.
  Number ParseScalarLiteral() {
    // t refers to the lookahead token, so its position and value are copied before Next is called.
    // Only the lower-case spellings are taken here.
    const Token& t = Peek();
    if (t.kind == Token::Kind::Ident && (t.text == "true" || t.text == "false")) {
      Number n;
      n.pos = t.pos;
      n.i = t.text == "true" ? 1 : 0;
      n.f = static_cast<double>(n.i);
      Next();
      return n;
    }
    bool negative = Accept('-');
    if (Peek().kind != Token::Kind::Number)
      throw Failure{Peek().pos, "expected a number, found " + Describe(Peek())};
    return ParseNumberToken(Next(), negative);
  }

  // Initial values: a number, { list }, or a constructor such as float4(...);
  // lists nest.
  void ParseNumberList(std::vector<Number>* out) {
    // Nesting only groups the values: {{1, 2}, {3, 4}} and {1, 2, 3, 4} give the same flat list.
    // How many values are needed is checked later, in FillNumeric.
    if (Accept('{')) {
      if (!Accept('}')) {
        do {
          if (IsPunct('}')) break;  // trailing comma
          ParseNumberList(out);
        } while (Accept(','));
        Expect('}', "to close the value list");
      }
      return;
    }
    // A constructor must name a numeric type, but only the numbers inside it go to the list;
    // float2(1, 2) adds just 1 and 2.
    if (Peek().kind == Token::Kind::Ident && Peek().text != "true" && Peek().text != "false") {
      Token name = Next();
      auto type = TypeFromName(name.text);
      if (!type || !IsNumericType(type->type))
        throw Failure{name.pos, "expected a value, found '" + name.text + "'"};
      Expect('(', "after the constructor's type");
      if (!Accept(')')) {
        do ParseNumberList(out);
        while (Accept(','));
        Expect(')', "to close the constructor");
      }
      return;
    }
    out->push_back(ParseScalarLiteral());
  }

  void FillNumeric(TypedValue* v, const std::vector<Number>& nums, const SourcePos& pos,
                   const std::string& what) {
    // A single number is spread over all components, so a float4 given 0.5 stores it four times.
    // Otherwise the count must match: three values for a float4 are an error.
    const size_t count = static_cast<size_t>(v->rows) * v->columns;
    if (nums.size() != count && nums.size() != 1) {
      throw Failure{pos, what + " needs " + std::to_string(count) + " value" +
                             (count == 1 ? "" : "s") + ", found " + std::to_string(nums.size())};
    }
    v->words.clear();
    for (size_t k = 0; k < count; ++k) {
      const Number& n = nums.size() == 1 ? nums[0] : nums[k];
      switch (v->type) {
        case ParamType::Float:
          v->words.push_back(FloatBits(static_cast<float>(n.f)));
          break;
        case ParamType::Int:
          // A number written as a float is accepted for an int if it is whole: 2.0 passes and 2.5
          // fails.
          if (n.isFloat && n.f != std::trunc(n.f))
            throw Failure{n.pos, what + " takes whole numbers"};
          v->words.push_back(static_cast<uint32_t>(static_cast<int32_t>(n.isFloat ? n.f : n.i)));
          break;
        default:  // Bool
          // Any value but zero becomes 1, so 0.5 counts as true.
          v->words.push_back(n.f != 0 ? 1u : 0u);
          break;
      }
    }
  }

  // The value of a parameter or an annotation of type *v.
  void ParseValue(TypedValue* v, const std::string& what) {
    // Kept before the value is read, so that a wrong number of values is reported where the value
    // begins.
    SourcePos pos = Peek().pos;
    if (v->type == ParamType::String) {
      if (Peek().kind != Token::Kind::String)
        throw Failure{pos, what + " takes a string, found " + Describe(Peek())};
      // Adjacent strings are joined as in C, so "a" "b" gives ab.
      v->text.clear();
      while (Peek().kind == Token::Kind::String) v->text += Next().text;
      return;
    }
    std::vector<Number> nums;
    ParseNumberList(&nums);
    FillNumeric(v, nums, pos, what);
  }

  // --- annotations -------------------------------------------------------

  std::vector<Annotation> ParseAnnotations() {
    std::vector<Annotation> list;
    // Annotations are optional: without the opening mark the list is empty and no token is used
    // up.
    if (!Accept('<')) return list;
    while (!Accept('>')) {
      Token typeTok = ExpectIdent("an annotation type");
      auto type = TypeFromName(typeTok.text);
      if (!type || !(IsNumericType(type->type) || type->type == ParamType::String))
        throw Failure{typeTok.pos, "annotations are numbers or strings; '" + typeTok.text +
                                       "' is not such a type"};
      Annotation a;
      a.pos = typeTok.pos;
      a.name = ExpectIdent("an annotation name").text;
      for (const Annotation& other : list) {
        if (other.name == a.name)
          throw Failure{a.pos, "annotation '" + a.name + "' is given twice"};
      }
      a.value = *type;
      Expect('=', "after the annotation name");
      ParseValue(&a.value, "annotation '" + a.name + "'");
      Expect(';', "after the annotation");
      list.push_back(std::move(a));
    }
    return list;
  }

  // --- parameters --------------------------------------------------------

  RegisterBinding ParseRegister(const Parameter& p) {
    RegisterBinding r;
    r.pos = Next().pos;  // 'register'
    Expect('(', "after 'register'");
    Token first = ExpectIdent("a register such as c0 or s0");
    // The first name counts as the register until a comma shows that it was a stage. register(c4)
    // keeps Stage::Any and serves both stages, while register(vs, c4) serves vertex shaders only.
    Token reg = first;
    if (Accept(',')) {
      const std::string& profile = first.text;
      // Only the first two characters count, so a full profile name such as vs_2_0 is accepted
      // too.
      if (profile.compare(0, 2, "vs") == 0) {
        r.stage = Stage::Vertex;
      } else if (profile.compare(0, 2, "ps") == 0) {
        r.stage = Stage::Pixel;
      } else {
        throw Failure{first.pos, "unknown shader stage '" + profile + "' (use vs or ps)"};
      }
      reg = ExpectIdent("a register such as c0 or s0");
    }
    Expect(')', "to close 'register('");
    const std::string& name = reg.text;
    uint32_t index = 0;
    // One letter and one to four digits. The limit keeps std::stoul from overflowing and the index
    // below 10000, which the constant table's 16-bit fields depend on.
    bool numberOk = name.size() >= 2 && name.size() <= 5;
    for (size_t k = 1; numberOk && k < name.size(); ++k) numberOk = IsDigit(name[k]);
    if (numberOk) index = static_cast<uint32_t>(std::stoul(name.substr(1)));
    // A malformed name is turned into '?', which ends in the default case below along with unknown
    // letters.
    char kind =
        numberOk ? static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))) : '?';
    switch (kind) {
      case 'c':
        r.set = RegisterSet::Float4;
        break;
      case 'i':
        r.set = RegisterSet::Int4;
        break;
      case 'b':
        r.set = RegisterSet::Bool;
        break;
      case 's':
        r.set = RegisterSet::Sampler;
        break;
      default:
        throw Failure{reg.pos, "'" + name + "' is not a register (use c#, i#, b# or s#)"};
    }
    r.index = index;
    const bool sampler = IsSamplerType(p.value.type);
    if (IsTextureType(p.value.type) || p.value.type == ParamType::String) {
      throw Failure{
          r.pos, TypeName(p.value) + " parameter '" + p.name + "' cannot be bound to a register"};
    }
    // Catches both mistakes, a sampler on a c, i or b register and a number on an s register.
    if (sampler != (r.set == RegisterSet::Sampler)) {
      throw Failure{reg.pos, sampler ? "samplers are bound to s registers"
                                     : "numeric parameters are bound to c, i or b registers"};
    }
    return r;
  }

  Parameter ParseParameter() {
    Parameter p;
    // Points at the start of the declaration while the qualifiers are checked, and moves to the
    // name once that is read.
    p.pos = Peek().pos;
    bool rowMajor = false, columnMajor = false;
    for (;;) {
      if (IsIdent("uniform")) {
        Next();
      } else if (IsIdent("row_major")) {
        Next();
        rowMajor = true;
      } else if (IsIdent("column_major")) {
        Next();
        columnMajor = true;
      } else {
        break;
      }
    }
    Token typeTok = ExpectIdent("a parameter type or 'technique'");
    auto type = TypeFromName(typeTok.text);
    if (!type) throw Failure{typeTok.pos, "unknown type '" + typeTok.text + "'"};
    p.value = *type;
    if ((rowMajor || columnMajor) && p.value.cls != ParamClass::MatrixRows)
      throw Failure{p.pos, "row_major and column_major apply to matrices only"};
    if (rowMajor && columnMajor)
      throw Failure{p.pos, "a matrix is either row_major or column_major"};
    // column_major needs no field of its own, since a matrix without a qualifier is handled the
    // same way.
    p.rowMajorRegisters = rowMajor;
    Token nameTok = ExpectIdent("a parameter name");
    p.name = nameTok.text;
    p.pos = nameTok.pos;
    if (IsPunct('[')) throw Failure{Peek().pos, "parameter arrays are not supported"};
    // Semantic and registers may come in either order. Type and name must be set by now, because
    // ParseRegister checks the binding against them.
    while (Accept(':')) {
      if (IsIdent("register")) {
        RegisterBinding r = ParseRegister(p);
        for (const RegisterBinding& other : p.registers) {
          // register(vs, c0) and register(ps, c4) can stand together, but a register without a
          // stage already covers both and so allows no second one.
          if (other.stage == r.stage || other.stage == Stage::Any || r.stage == Stage::Any)
            throw Failure{r.pos, "parameter '" + p.name + "' has two registers for one stage"};
        }
        p.registers.push_back(r);
      } else {
        Token sem = ExpectIdent("a semantic or 'register'");
        if (!p.semantic.empty())
          throw Failure{sem.pos, "parameter '" + p.name + "' has two semantics"};
        p.semantic = sem.text;
      }
    }
    p.annotations = ParseAnnotations();
    if (IsSamplerType(p.value.type)) {
      if (Accept('=')) {
        Token kw = ExpectIdent("'sampler_state'");
        if (!EqualsIgnoreCase(kw.text, "sampler_state"))
          throw Failure{kw.pos, "a sampler's value is a sampler_state { ... } block"};
        p.samplerStates = ParseStateBlock(/*sampler=*/true);
        p.hasDefault = true;
      }
    } else if (IsTextureType(p.value.type)) {
      if (IsPunct('=')) throw Failure{Peek().pos, "textures take no initial value"};
    } else if (Accept('=')) {
      ParseValue(&p.value, "parameter '" + p.name + "'");
      p.hasDefault = true;
    }
    // A numeric parameter without an initial value gets zeros, so its words always number rows
    // times columns.
    if (!p.hasDefault && IsNumericType(p.value.type))
      p.value.words.assign(static_cast<size_t>(p.value.rows) * p.value.columns, 0u);
    Expect(';', "after the parameter declaration");
    return p;
  }

  // --- states ------------------------------------------------------------

  // { Name = value; ... } of a pass (sampler == false) or a sampler_state.
  std::vector<StateAssignment> ParseStateBlock(bool sampler) {
    Token open = Expect('{', sampler ? "to open the sampler_state block" : "to open the pass");
    std::vector<StateAssignment> states;
    while (!Accept('}')) {
      // Reports the opening brace. Without this check, ParseState would only complain at the end
      // of the file that a state name is missing.
      if (Peek().kind == Token::Kind::End)
        throw Failure{open.pos, "the block opened here is never closed"};
      StateAssignment s = ParseState(sampler);
      for (const StateAssignment& other : states) {
        // Compares the table's operation and not the name as spelled. The index is 0 throughout,
        // as ParseState refuses [n].
        if (other.operation == s.operation && other.index == s.index)
          throw Failure{s.pos, "state '" + s.name + "' is set twice"};
      }
      states.push_back(std::move(s));
    }
    return states;
  }

  uint32_t ParseDword(const StateInfo& info) {
    Number n = ParseScalarLiteral();
    if (n.isFloat) throw Failure{n.pos, std::string(info.name) + " takes a whole number"};
    // Signed and unsigned 32-bit values are both allowed, so -1 is stored as 0xFFFFFFFF, while
    // -3000000000 is refused.
    if (n.i < INT32_MIN || n.i > static_cast<int64_t>(UINT32_MAX))
      throw Failure{n.pos, "number does not fit in 32 bits"};
    return static_cast<uint32_t>(n.i);
  }

  uint32_t ParseNamedValue(const StateInfo& info) {
    // A state with named values also takes the plain number, which is stored without a check
    // against the names.
    if (Peek().kind == Token::Kind::Number || IsPunct('-')) return ParseDword(info);
    Token t = ExpectIdent("a state value");
    uint32_t v = 0;
    if (!FindStateValue(info, t.text, &v)) {
      throw Failure{t.pos, "'" + t.text + "' is not a value of " + info.name + " (use " +
                               StateValueNames(info) + ")"};
    }
    return v;
  }

  StateAssignment ParseState(bool sampler) {
    Token name = ExpectIdent(sampler ? "a sampler state name" : "a state name");
    const StateInfo* info = sampler ? FindSamplerState(name.text) : FindPassState(name.text);
    if (!info) {
      // Two mistakes get a hint of their own before the general message: assigning samplers in a
      // pass, and setting a sampler state outside a sampler_state block.
      if (!sampler && EqualsIgnoreCase(name.text, "Sampler")) {
        throw Failure{name.pos,
                      "samplers reach shaders through registers: declare "
                      "'sampler S : register(s0) = sampler_state { ... };' and sample "
                      "s0 in the shader"};
      }
      if (!sampler && FindSamplerState(name.text))
        throw Failure{name.pos,
                      "'" + name.text + "' is a sampler state; set it in a sampler_state block"};
      throw Failure{name.pos, std::string("unknown ") + (sampler ? "sampler " : "") + "state '" +
                                  name.text + "'"};
    }
    StateAssignment s;
    // Later messages use the table's spelling of the name, not the source's.
    s.name = info->name;
    s.operation = info->operation;
    s.pos = name.pos;
    if (IsPunct('[')) throw Failure{Peek().pos, "state '" + s.name + "' takes no index"};
    Expect('=', "after the state name");
    TypedValue& v = s.value;
    v.cls = ParamClass::Scalar;
    switch (info->kind) {
      case StateValueKind::VertexShader:
      case StateValueKind::PixelShader: {
        s.kind = StateAssignment::Kind::Shader;
        s.value.type = info->kind == StateValueKind::VertexShader ? ParamType::VertexShader
                                                                  : ParamType::PixelShader;
        s.value.cls = ParamClass::Object;
        s.shader.pos = name.pos;
        Token t = ExpectIdent("asm { ... } or NULL");
        if (t.text == "asm") {
          Token open = Expect('{', "after 'asm'");
          // Reads the lexer directly, right behind the brace. No token may be peeked between the
          // Expect above and this call, or the start of the assembly would be lost in peek_.
          s.shader.source = lex_.RawBlock(open.pos, &s.shader.firstLine);
        } else if (EqualsIgnoreCase(t.text, "null")) {
          s.shader.null = true;
        } else if (t.text == "compile") {
          throw Failure{t.pos,
                        "HLSL shaders cannot be compiled here; write the shader in "
                        "assembly: " +
                            s.name + " = asm { ... }"};
        } else {
          throw Failure{t.pos, "expected asm { ... } or NULL, found '" + t.text + "'"};
        }
        break;
      }
      case StateValueKind::Texture: {
        s.kind = StateAssignment::Kind::ParameterRef;
        v.type = ParamType::Texture;
        v.cls = ParamClass::Object;
        // Remembers which bracket was opened, so <Name> and (Name) are accepted but a mixed pair
        // is not.
        char close = 0;
        if (Accept('<')) {
          close = '>';
        } else if (Accept('(')) {
          close = ')';
        } else {
          throw Failure{Peek().pos, "Texture takes a texture parameter: Texture = <Name>"};
        }
        Token ref = ExpectIdent("a texture parameter name");
        // Only the name is stored here. Whether it belongs to a texture parameter can be told only
        // after the whole file is read.
        s.reference = ref.text;
        Expect(close, "after the texture name");
        break;
      }
      case StateValueKind::Bool: {
        v.type = ParamType::Bool;
        const Token& t = Peek();
        uint32_t b = 0;
        // A word must be a value of this state, while a number must be exactly 0 or 1, written as
        // an integer. The word is looked up before Next, because t refers to the lookahead token.
        if (t.kind == Token::Kind::Ident) {
          if (!FindStateValue(*info, t.text, &b))
            throw Failure{t.pos,
                          std::string(info->name) + " takes TRUE or FALSE, found '" + t.text + "'"};
          Next();
        } else {
          Number n = ParseScalarLiteral();
          if (n.isFloat || (n.i != 0 && n.i != 1))
            throw Failure{n.pos, std::string(info->name) + " takes TRUE or FALSE"};
          b = static_cast<uint32_t>(n.i);
        }
        v.words = {b};
        break;
      }
      case StateValueKind::Enum:
        v.type = ParamType::Int;
        v.words = {ParseNamedValue(*info)};
        break;
      case StateValueKind::Flags: {
        v.type = ParamType::Int;
        // Names and numbers can be mixed, and their bits are combined: values of 1 and 4 give 5.
        uint32_t bits = ParseNamedValue(*info);
        while (Accept('|')) bits |= ParseNamedValue(*info);
        v.words = {bits};
        break;
      }
      case StateValueKind::Dword:
        v.type = ParamType::Int;
        v.words = {ParseDword(*info)};
        break;
      case StateValueKind::Float: {
        v.type = ParamType::Float;
        Number n = ParseScalarLiteral();
        v.words = {FloatBits(static_cast<float>(n.f))};
        break;
      }
    }
    Expect(';', "after the state");
    return s;
  }

  // --- techniques --------------------------------------------------------

  Technique ParseTechnique() {
    // ParseFile has only peeked at this word, so it still has to be taken.
    Next();  // 'technique'
    Technique t;
    Token name = ExpectIdent("a technique name");
    t.name = name.text;
    t.pos = name.pos;
    t.annotations = ParseAnnotations();
    Token open = Expect('{', "to open the technique");
    while (!Accept('}')) {
      if (Peek().kind == Token::Kind::End)
        throw Failure{open.pos, "the block opened here is never closed"};
      if (!IsIdent("pass"))
        throw Failure{Peek().pos, "expected 'pass' or '}', found " + Describe(Peek())};
      Next();
      Pass p;
      Token pname = ExpectIdent("a pass name");
      p.name = pname.text;
      p.pos = pname.pos;
      // Pass names must differ within one technique only; another technique may use them again.
      for (const Pass& other : t.passes) {
        if (other.name == p.name)
          throw Failure{p.pos, "pass '" + p.name + "' is defined twice in '" + t.name + "'"};
      }
      p.annotations = ParseAnnotations();
      p.states = ParseStateBlock(/*sampler=*/false);
      t.passes.push_back(std::move(p));
    }
    return t;
  }

  Lexer lex_;
  Token peek_;
  bool peeked_ = false;
};

}  // namespace

// Clears *effect first, so nothing from an earlier parse remains. On failure it returns false with
// *error set, and *effect still holds the parameters and techniques completed before the problem.
bool ParseEffect(std::string_view source, EffectDesc* effect, ParseError* error) {
  *effect = EffectDesc{};
  // Only Failure is caught, so other exceptions, such as running out of memory, pass on to the
  // caller.
  try {
    Parser parser(source);
    parser.ParseFile(effect);
    return true;
  } catch (const Failure& f) {
    error->pos = f.pos;
    error->message = f.message;
    return false;
  }
}

}  // namespace pellucide::fx
