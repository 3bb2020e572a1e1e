#pragma once
// A reader of binary effects for the tests, written from the container
// layout on its own (it shares no code with the writer). Every read is
// bounds checked; a damaged file gives an error, never a crash.

#include <cstdint>
#include <string>
#include <vector>

namespace fxtest {

struct FxType {
  uint32_t type = 0;
  uint32_t cls = 0;
  std::string name;
  std::string semantic;
  uint32_t elements = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
};

struct FxState {
  uint32_t operation = 0;
  uint32_t index = 0;
  FxType type;
  std::vector<uint32_t> words;  // numbers, or the object id of objects
};

struct FxAnnotation {
  FxType type;
  std::vector<uint32_t> words;
};

struct FxParameter {
  FxType type;
  std::vector<uint32_t> words;         // numbers, or the object id
  std::vector<FxState> samplerStates;  // samplers
  uint32_t flags = 0;
  std::vector<FxAnnotation> annotations;
};

struct FxPass {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<FxState> states;
};

struct FxTechnique {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<FxPass> passes;
};

struct FxBlob {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};

struct FxResource {
  uint32_t technique = 0, index = 0, element = 0, state = 0, usage = 0;
  std::vector<uint8_t> bytes;
};

struct FxFile {
  uint32_t objectCount = 0;
  std::vector<FxParameter> parameters;
  std::vector<FxTechnique> techniques;
  std::vector<FxBlob> strings;
  std::vector<FxResource> resources;

  const FxParameter* Parameter(const std::string& name) const;
  const FxTechnique* Technique(const std::string& name) const;
  // The text of string object id; "<none>" when there is no such string.
  std::string String(uint32_t id) const;
  // The resource of a pass state, or null.
  const FxResource* PassResource(uint32_t technique, uint32_t pass, uint32_t state) const;
};

bool ReadFx(const std::vector<uint8_t>& bytes, FxFile* file, std::string* error);

// The words of a shader's bytecode.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes);

}  // namespace fxtest
