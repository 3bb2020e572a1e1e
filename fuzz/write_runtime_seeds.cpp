// Writes the seed corpus and the dictionary of the scene fuzz targets
// (fuzz/runtime_seeds.h), and, given the example scene, a small copy of it
// whose larger pictures are DDS headers of their own size, whose sounds are
// a tiny WAV and whose music tracks are cut short:
//
//   write_runtime_seeds fuzz/runtime_corpus fuzz/scene.dict build/native/examples/scene.pscn

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/runtime_seeds.h"
#include "scene/scene_document.h"

namespace {

using runtime_seeds::Bytes;

// Pictures larger than this become stand-ins; the small sprites stay real.
constexpr size_t kKeptPictureBytes = 1024;
constexpr size_t kKeptTrackBytes = 64;

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The example scene with its large pictures replaced by stand-ins of their size.
Bytes SmallExample(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SceneDocument doc = ReadSceneDocument(bytes.data(), bytes.size());
  for (ResourceEntry& entry : doc.resources->images) {
    for (FileRecord& record : entry.records) {
      if (record.data.size() <= kKeptPictureBytes) continue;
      uint32_t w = 64, h = 64;
      const uint8_t* p = record.data.data();
      if (record.data.size() >= 24 && p[0] == 0x89 && p[1] == 'P' && p[12] == 'I') {
        w = BigEndian32(p + 16);
        h = BigEndian32(p + 20);
      }
      record.data = runtime_seeds::DdsStandIn(w, h);
    }
  }
  // Sounds become a tiny WAV, music tracks their first bytes.
  for (ResourceEntry& entry : doc.resources->effectFiles) {
    for (FileRecord& record : entry.records) {
      if (record.data.size() > kKeptPictureBytes && record.data.size() >= 4 &&
          std::memcmp(record.data.data(), "RIFF", 4) == 0) {
        record.data = runtime_seeds::TinyWav();
      }
    }
  }
  for (auto& track : doc.root->music) {
    if (track && track->file.data.size() > kKeptTrackBytes)
      track->file.data.resize(kKeptTrackBytes);
  }
  return WriteSceneDocument(doc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR DICTIONARY [EXAMPLE.pscn]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path corpus = argv[1];
    std::filesystem::create_directories(corpus);
    std::vector<runtime_seeds::Seed> seeds = runtime_seeds::Seeds();
    if (argc == 4) seeds.push_back({"example_scene", SmallExample(argv[3])});
    for (const runtime_seeds::Seed& seed : seeds) {
      if (!WriteFile(corpus / seed.name, seed.bytes.data(), seed.bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", (corpus / seed.name).c_str());
        return 1;
      }
      std::printf("%-40s %6zu bytes\n", seed.name.c_str(), seed.bytes.size());
    }
    const std::string dictionary = runtime_seeds::Dictionary();
    if (!WriteFile(argv[2], dictionary.data(), dictionary.size())) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
