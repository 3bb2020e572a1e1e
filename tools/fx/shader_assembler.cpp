/*
 * Assembles shader text into 32-bit tokens, with D3DX on Windows and MojoShader elsewhere. Either
 * way the result carries tokens on success or at least one error on failure. D3DX returns its
 * messages as one text, which is split into lines and searched for positions; MojoShader returns
 * separate errors with a position each.
 */
#include "tools/fx/shader_assembler.h"

#include <cstring>

#ifdef _WIN32
#include <d3dx9shader.h>
#else
#include <mojoshader.h>
#endif

namespace pellucide::fx {

namespace {

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return std::string(s.substr(b, e - b));
}

// Copies whole tokens only: 10 bytes give 2 tokens and the last 2 bytes are dropped.
[[maybe_unused]] std::vector<uint32_t> ToTokens(const void* data, size_t bytes) {
  std::vector<uint32_t> tokens(bytes / 4);
  if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
  return tokens;
}

#ifdef _WIN32

// D3DX reports "name(line): error ..." or "... Line N: ..."; take the first
// line number either form gives.
int LineOf(const std::string& message) {
  // Gives 0 when no digit stands at p, so 0 means "no line number" throughout.
  auto digitsAt = [&](size_t p) {
    int n = 0;
    bool any = false;
    while (p < message.size() && message[p] >= '0' && message[p] <= '9') {
      n = n * 10 + (message[p] - '0');
      ++p;
      any = true;
    }
    return any ? n : 0;
  };
  size_t p = message.find("Line ");
  if (p != std::string::npos) {
    if (int n = digitsAt(p + 5)) return n;
  }
  // Tries each parenthesis in turn, since one may hold no number: "f(x) (7): e" gives 7.
  for (p = message.find('('); p != std::string::npos; p = message.find('(', p + 1)) {
    if (int n = digitsAt(p + 1)) return n;
  }
  return 0;
}

// The message without the assembler's own position, which counts lines of
// the shader text rather than of the effect file: "Line 4: text" and
// "name(4,7): text" become "text".
std::string WithoutPosition(const std::string& message) {
  if (message.rfind("Line ", 0) == 0) {
    size_t colon = message.find(": ");
    if (colon != std::string::npos) return message.substr(colon + 2);
  }
  size_t open = message.find('(');
  size_t close = message.find("): ");
  // The first space must come after the parenthesis, which tells a leading "name(4,7): " from
  // parentheses within the message. "bad use (x): y" is kept whole.
  if (open != std::string::npos && close != std::string::npos && open < close &&
      message.find(' ') > open) {
    return message.substr(close + 3);
  }
  return message;
}

#endif

}  // namespace

#ifdef _WIN32

const char* AssemblerName() { return "D3DX"; }

AssembledShader AssembleShader(std::string_view source) {
  AssembledShader out;
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* messages = nullptr;
  HRESULT hr = D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), nullptr, nullptr,
                                  0, &shader, &messages);
  // Warnings are dropped on success, as the messages are read only in the other branch.
  if (SUCCEEDED(hr) && shader) {
    out.tokens = ToTokens(shader->GetBufferPointer(), shader->GetBufferSize());
  } else {
    std::string text;
    if (messages) {
      text.assign(static_cast<const char*>(messages->GetBufferPointer()),
                  messages->GetBufferSize());
      text = text.c_str();  // up to the terminating zero
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = Trimmed(std::string_view(text).substr(start, end - start));
      // The line number is taken from the full line, because WithoutPosition removes it.
      if (!line.empty() && line.find("warning") == std::string::npos)
        out.errors.push_back({LineOf(line), WithoutPosition(line)});
      start = end + 1;
    }
    // A failure without usable messages must still leave an error, or it would look like an empty
    // success.
    if (out.errors.empty()) out.errors.push_back({0, "the assembler rejected the shader"});
  }
  if (shader) shader->Release();
  if (messages) messages->Release();
  return out;
}

#else

const char* AssemblerName() { return "MojoShader"; }

AssembledShader AssembleShader(std::string_view source) {
  AssembledShader out;
  const std::string text(source);
  const MOJOSHADER_parseData* pd =
      MOJOSHADER_assemble("shader", text.c_str(), static_cast<unsigned int>(text.size()), nullptr,
                          0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!pd) {
    out.errors.push_back({0, "the assembler failed"});
    return out;
  }
  if (pd->error_count > 0) {
    for (int i = 0; i < pd->error_count; ++i) {
      const MOJOSHADER_error& e = pd->errors[i];
      // Positions of 0 or below don't name a line and are reported as 0.
      out.errors.push_back(
          {e.error_position > 0 ? e.error_position : 0, Trimmed(e.error ? e.error : "error")});
    }
  } else {
    out.tokens = ToTokens(pd->output, static_cast<size_t>(pd->output_len));
  }
  // Must come last: the tokens and error texts are copied out of memory that pd owns.
  MOJOSHADER_freeParseData(pd);
  return out;
}

#endif

}  // namespace pellucide::fx
