#pragma once
// The scene root and its slides: the root shows one slide at a time and
// switches to the next when the current one has run its time.

#include <array>
#include <memory>
#include <vector>

#include "common/scene_ref.h"
#include "doc/item.h"
#include "gfx/geometry.h"
#include "lights/light_2d.h"
#include "objects/ab_obj.h"
#include "objects/ab_obj_constructor.h"
#include "params/media_param.h"
#include "sound/audio_file.h"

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

  std::vector<SceneRef<DS_ABObj>> objects;       // drawn, from the first list
  std::vector<SceneRef<DS_ABObj>> extraObjects;  // advanced only, from the second

  // Creates the light's device objects and the runtime objects.
  virtual void Build();
  // The slide becomes current.
  void Activate();
  // The slide stops being current.
  void Deactivate();
  virtual void OnLostDevice();
  // Seconds from the start of the fade-in to the end of the fade-out.
  float TotalTime() const;
  // How many of the slide's draws read the scene drawn before them: its
  // objects that need it, and the light when it is a post effect.
  int SceneReaders() const;
};

class DS_SlideShow_Light : public DS_IOF_Item {
  DS_STORED_CLASS("DS_SlideShow_Light", 1);

 public:
  DS_SlideShow_Light();
  ~DS_SlideShow_Light() override;

  std::vector<SceneRef<DS_SlideContainer>> slides;
  std::vector<SceneRef<DS_AudioFile>> music;

  // Switches and fades slides at absolute time `x` (seconds) and advances
  // the current slide.
  virtual void Advance(float x);
  virtual int Render(int arg);
  // Draws every slide once, in their order, into the current target: the
  // device then makes its first uses of what each slide draws with (uploads
  // its textures, translates and compiles its shaders and the pipelines of
  // its states) while the scene loads, and not on the frame the slide first
  // becomes current, where they cost a frame's time. Nothing advances: no
  // clock, no camera, no particle, no sound; the slides' objects keep their
  // view and the first Advance makes the first slide current as before. The
  // target holds the drawing afterwards: the caller clears it before
  // anything is shown. Call between BeginScene and EndScene, before the
  // first Advance; it returns the number of slides drawn.
  int PrimeSlides();
  virtual void OnLostDevice();
  virtual void OnResetDevice();

  SceneRef<DS_SlideContainer> current;
  float start = 0;
  uint32_t next = 1;
  // The full-screen quad drawn over the slide while it fades (not drawn while
  // fully transparent); made on the first Advance.
  std::unique_ptr<std::array<DX_V::TLC, 4>> FadeQuad;
  // The last fade factor: 0 shows the slide, 1 is black.
  float fade = 0;

 private:
  // One slide's drawing without the fade.
  static void RenderSlide(DS_SlideContainer& slide, int arg);
};

// Applies a picture position to every slide's light: the current one fits
// the shared view at once, the others when their slide becomes current.
void SetPicturePosition(DS_SlideShow_Light& root, int32_t mode);

// Reads one slide through SlideReaders; null for an unknown class.
std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& reader);
