#pragma once
// The sprite properties shared by every particle system: count, size,
// colour, transparency, blending, twinkling, size range and the images.

#include <cstddef>
#include <vector>

#include "doc/file_link.h"
#include "objects/view_obj_ctrl.h"

struct Particle;

class DS_BaseSpriteProp : public DS_ViewObjCtrl {
  DS_STORED_BASE("DS_BaseSpriteProp", 6);

 public:
  DS_BaseSpriteProp();
  DS_BaseSpriteProp(const DS_BaseSpriteProp& other);

  virtual void InitParticle(Particle& /*p*/) {}
  virtual void UpdateParticle(Particle& /*p*/) {}
  // One frame of `n` records, in order: the same as UpdateParticle on each.
  // Kinds override it to take what every particle shares (the view edges,
  // the colour) once per frame instead of once per particle.
  virtual void UpdateParticles(Particle* p, size_t n);
  // The strip frame after `frame`.
  virtual unsigned NextFrame(unsigned frame) const;

  // Version-1 documents kept the image animation in the item itself; it is
  // entered into the document resources and linked like any other image.
  void ConvertLegacyImages();

  MediaParamT<unsigned int> count{1};
  MediaParamT<unsigned int> spriteSize;
  UINTSclaleTo<unsigned char> transparency;  // percent; `result` is the alpha byte
  MediaParamT<int> blendMode;                // 0 alpha blending, 1 additive
  MediaColor colour{0x00FFFFFF};
  float twinkleSpeed = 0, alphaMin = 0, alphaMax = 1, sizeMin = 1, sizeMax = 1;
  DS_ImageFileLink image, overlayImage;
  uint32_t extraCount = 1;
  float extraRate = 0;
  uint32_t frameCount = 1;
  float frameRate = 0;
  bool isStrip = false;
  int32_t imageSource = 0;  // 1: `image` is a library image sequence
  MediaParamT<int> flipV, flipH, rebuildOnFrameOnly;
  std::vector<FileRecord> legacyFrames;
  std::vector<float> legacyTimes;
  FileRecord legacyOverlay;
};
