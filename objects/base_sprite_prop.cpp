/*
 * Sets up, stores and steps the sprite settings that particle kinds build on. SerializeFields
 * handles both loading and saving, and the item's version decides which fields take part. Version
 * 1 items fill the legacy members instead of the image links, so ConvertLegacyImages has to run
 * after loading to turn them into links. During play, UpdateParticles passes each record to the
 * virtual UpdateParticle.
 */
#include "objects/base_sprite_prop.h"

#include <bit>
#include <cstdint>

#include "common/checked.h"
#include "gfx/scene_services.h"
#include "objects/particle.h"
#include "params/param_fields.h"

namespace {

// -2.55 as the single-precision constant 0xC0233333: 0 % gives 255, 100 % gives 0.
constexpr float kTransparencyScale = std::bit_cast<float>(0xC0233333u);

constexpr size_t kMinRecordBytes = 4 + 4 + 4 + 4;

}  // namespace

DS_BaseSpriteProp::DS_BaseSpriteProp() {
  transparency.scale = kTransparencyScale;
  transparency.offset = 255.0f;
  // Scale and offset were assigned directly, so the result is worked out here by hand; with them
  // 40 % gives 255 - 102 = 153.
  transparency.OnParamChanged(nullptr);
}

DS_BaseSpriteProp::DS_BaseSpriteProp(const DS_BaseSpriteProp& other) = default;

void DS_BaseSpriteProp::UpdateParticles(Particle* p, size_t n) {
  for (size_t i = 0; i < n; ++i) UpdateParticle(p[i]);
}

unsigned DS_BaseSpriteProp::NextFrame(unsigned frame) const {
  // At least 1, so the remainder below never divides by zero: with 4 frames, 3 is followed by 0,
  // and a count of 0 stays on frame 0.
  const unsigned n = CountClamped(frameCount, 1, UINT32_MAX);
  return (frame + 1) % n;
}

// The order of the calls is the stored layout, so a new field needs a higher version and its own
// version test.
void DS_BaseSpriteProp::SerializeFields(ItemArchive& a) {
  a.BaseLevel<DS_ViewObjCtrl>(*this);
  const int v = a.Version();
  Field(a, "count", count);
  if (v < 3) Field(a, "speed", speed);  // where versions 1 and 2 kept it
  Field(a, "spriteSize", spriteSize);
  if (a.Loading()) {
    // Stored with notification, so that the alpha byte is current at once.
    MediaParamTB<unsigned int> loaded(transparency.value);
    Field(a, "transparency", loaded);
    transparency.SetValue(loaded.value);
  } else {
    Field(a, "transparency", transparency);
  }
  Field(a, "blendMode", blendMode);
  Field(a, "colour", colour);
  a.Float("twinkleSpeed", twinkleSpeed);
  a.Float("alphaMin", alphaMin);
  a.Float("alphaMax", alphaMax);
  a.Float("sizeMin", sizeMin);
  a.Float("sizeMax", sizeMax);
  if (v == 1) {
    a.List("legacyFrames", legacyFrames, kMinRecordBytes,
           [&](FileRecord& r) { a.FileRecord(nullptr, r); });
    a.FileRecord("legacyOverlay", legacyOverlay);
  } else {
    Field(a, "image", image, LinkUse::Image);
    Field(a, "overlayImage", overlayImage, LinkUse::Image);
  }
  a.UInt("extraCount", extraCount);
  a.Float("extraRate", extraRate);
  a.UInt("frameCount", frameCount);
  a.Float("frameRate", frameRate);
  a.Bool("isStrip", isStrip);
  if (v == 1) {
    a.List("legacyTimes", legacyTimes, 4, [&](float& t) { a.Float(nullptr, t); });
    return;
  }
  // Items older than a field's version skip it and keep the value the member already had.
  if (v > 3) a.DWord("imageSource", imageSource);
  if (v > 4) {
    Field(a, "flipV", flipV);
    Field(a, "flipH", flipH);
  }
  if (v > 5) Field(a, "rebuildOnFrameOnly", rebuildOnFrameOnly);
}

void DS_BaseSpriteProp::ConvertLegacyImages() {
  // An image that is already linked wins over the legacy frames.
  if (!image.path.empty() || legacyFrames.empty()) return;
  if (DocResources* res = TheDocResManager()) {
    image = res->RegisterImageSequence(legacyFrames, legacyTimes);
    if (!legacyOverlay.data.empty()) overlayImage = res->RegisterImage(legacyOverlay);
  }
  // Emptying the frames makes a second call return at once.
  legacyFrames.clear();
  legacyTimes.clear();
  legacyOverlay = FileRecord{};
}
