#pragma once
// A whole scene document: a banner string, the scene root section and the
// document resources section. Bytes after the resources are ignored.

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/doc_res_manager.h"
#include "doc/item.h"
#include "scene/slide_show.h"

struct SceneDocument {
  ds_string banner = u"v 4.0.0";  // read past, never checked
  std::unique_ptr<DS_SlideShow_Light> root = std::make_unique<DS_SlideShow_Light>();
  std::unique_ptr<DS_DocResManager> resources = std::make_unique<DS_DocResManager>();

  // The three parts in stored order.
  void Serialize(ItemArchive& a);
};

// Reads a document; a damaged one raises FormatError.
SceneDocument ReadSceneDocument(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteSceneDocument(SceneDocument& doc);

// The player's loader: reads the document from the program's own resource
// "DDS" 107, makes its resources those of the current scene services
// (textures are made now, so the device should exist) and returns the scene root. A missing,
// empty or damaged document raises FormatError.
std::unique_ptr<DS_SlideShow_Light> LoadSceneDocument();
// The same over document bytes held elsewhere (the offscreen renderer, tests).
std::unique_ptr<DS_SlideShow_Light> LoadSceneDocument(const uint8_t* data, size_t size);

// The resource number of the embedded scene document.
inline constexpr int kSceneResourceId = 107;
