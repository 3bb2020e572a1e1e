#pragma once
// The standard effect library: compiled effects that documents link to by
// resource number in the shared resource library ("common_res.dll"). The
// tool carries their sources (resources/effects/NNN_name.fxs is resource
// NNN) and, when it builds a document, embeds a compiled copy of every one
// the document links to, so the player never needs the library module.

#include <cstdint>
#include <span>

struct LibraryEffect {
  int64_t id;          // the resource number
  const char* file;    // the source's file name
  const char* source;  // the effect source text
};

// Every library effect, by rising resource number.
std::span<const LibraryEffect> LibraryEffects();

// The library effect of resource `id`, or null.
const LibraryEffect* FindLibraryEffect(int64_t id);
