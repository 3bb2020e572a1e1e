#pragma once
// The scene root and its slides: the root shows one slide at a time and
// switches to the next when the current one has run its time.

#include <memory>
#include <vector>

#include "common/scene_ref.h"
#include "doc/audio_file.h"
#include "doc/item.h"
#include "lights/light_2d.h"
#include "objects/ab_obj_constructor.h"
#include "params/media_param.h"

class DS_ABObj;

class DS_SlideContainer : public DS_IOF_Item {
  DS_STORED_CLASS("DS_SlideContainer", 2);

 public:
  DS_SlideContainer();
  ~DS_SlideContainer() override;

  MediaParamT<unsigned int> fadeIn;    // seconds from black after the slide starts
  MediaParamT<unsigned int> fadeOut;   // seconds to black before it ends
  MediaParamT<unsigned int> duration;  // seconds between the two fades
  MediaParamT<int> reserved;
  MediaParamTB<ds_string> name;
  SceneRef<DS_2D_Light> light;

  // As read; turned into runtime objects when the slide is built.
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> descriptions;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> extraDescriptions;  // since version 2
};

class DS_SlideShow_Light : public DS_IOF_Item {
  DS_STORED_CLASS("DS_SlideShow_Light", 1);

 public:
  DS_SlideShow_Light();
  ~DS_SlideShow_Light() override;

  std::vector<SceneRef<DS_SlideContainer>> slides;
  std::vector<SceneRef<DS_AudioFile>> music;
};

// Reads one slide through SlideReaders; null for an unknown class.
std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& reader);
