#pragma once
// Seed documents for the scene fuzz targets, made with the engine's own item
// classes and writer, and their libFuzzer dictionary. Every class of the
// three registries stands in at least one seed, so the fuzzer starts from
// each kind's load, build, update and draw; further seeds hold several
// slides with music and every resource list, view fractions that are NaN or
// infinite, and a version-1 sprite with its legacy image animation.
//
// Pictures are DDS headers of the size they stand for: the recording device
// reads a picture's size from them, and a seed stays a few hundred bytes.
//
// fuzz/write_runtime_seeds.cpp writes them into fuzz/runtime_corpus and
// fuzz/scene.dict; the unit tests check that they reach every registered
// class and play clean.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"
#include "doc/archive.h"
#include "doc/doc_res_manager.h"
#include "doc/item_archive.h"
#include "doc/registry.h"
#include "lights/light_2d.h"
#include "objects/ab_obj_constructor.h"
#include "objects/base_sprite_prop.h"
#include "objects/flow.h"
#include "objects/stat_obj.h"
#include "objects/view_obj_ctrl.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "sound/audio_file.h"
#include "sound/wav_sound.h"

namespace runtime_seeds {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::string name;
  Bytes bytes;
};

// A DDS header claiming a picture of w x h pixels, without pixels.
inline Bytes DdsStandIn(uint32_t w, uint32_t h) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  const uint32_t header = 124, flags = 0x1007;  // caps, height, width, pixel format
  std::memcpy(b.data() + 4, &header, 4);
  std::memcpy(b.data() + 8, &flags, 4);
  std::memcpy(b.data() + 12, &h, 4);
  std::memcpy(b.data() + 16, &w, 4);
  return b;
}

// A real picture: a 4 x 1 RGBA strip of four frames, as PNG.
inline Bytes PngStrip() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
          0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
          0x00, 0x00, 0x00, 0xF9, 0x3C, 0x0F, 0xCD, 0x00, 0x00, 0x00, 0x13, 0x49, 0x44,
          0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x0C, 0x19, 0xFE,
          0x83, 0x40, 0x03, 0x00, 0x45, 0x4C, 0x09, 0x78, 0xBF, 0x3B, 0x34, 0x10, 0x00,
          0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// A real sound: a WAV of 16 samples, 8-bit mono at 8000 Hz, with an odd
// chunk of its own before the format.
inline Bytes TinyWav() {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W',  'A',  'V', 'E', 'L',  'I',
             'S', 'T', 3,   0,   0, 0, 'a', 'b', 'c',  0,    'f', 'm', 't',  ' ',
             16,  0,   0,   0,   1, 0, 1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
             0,   0,   1,   0,   8, 0, 'd', 'a', 't',  'a',  16,  0,   0,    0};
  for (uint8_t i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(0x80 + 8 * i));
  const auto form = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &form, 4);
  return b;
}

inline FileRecord Picture(const char16_t* name, Bytes bytes) {
  FileRecord r;
  r.name = name;
  r.data = std::move(bytes);
  return r;
}

// The links the seeds' items use, and the resources that carry them.
inline const DS_ImageFileLink kBackground{u"pictures/background.dds", 1};
inline const DS_ImageFileLink kSprite{u"pictures/sprite.dds", 2};  // two frames with durations
inline const DS_ImageFileLink kStrip{u"pictures/strip.png", 3};    // a real PNG strip
inline const DS_ImageFileLink kLibrary{u"common_res.dll", 12};     // not carried
inline const DS_ImageFileLink kProgram{u"", 61};                   // the program's own
inline const DS_FileLink3 kSound{u"sounds\\tiny.wav", 4};          // a real WAV

inline void AddResources(DS_DocResManager& res) {
  res.images.push_back({kBackground.Key(), {Picture(u"background.dds", DdsStandIn(320, 180))}});
  res.images.push_back(
      {kSprite.Key(),
       {Picture(u"sprite0.dds", DdsStandIn(32, 32)), Picture(u"sprite1.dds", DdsStandIn(32, 16))}});
  res.images.push_back({kStrip.Key(), {Picture(u"strip.png", PngStrip())}});
  res.frameTimes.push_back({kSprite.Key(), {0.1f, 0.25f}});
  res.effectFiles.push_back({kSound.Key(), {Picture(u"tiny.wav", TinyWav())}});
}

// A light of class `lightClass` on the seeds' background.
inline SceneRef<DS_2D_Light> Light(const ds_string& lightClass, int32_t cameraMode) {
  const auto* factory = LightReaders().Find(lightClass);
  if (!factory) return nullptr;
  SceneRef<DS_2D_Light> light(factory->New());
  light->Image.path = kBackground.path;
  light->Image.stamp = kBackground.stamp;
  light->Camera.mode.value = cameraMode;
  return light;
}

// A slide of class `slideClass` with its fades and duration in seconds.
inline SceneRef<DS_SlideContainer> Slide(const ds_string& slideClass, unsigned fadeIn,
                                         unsigned duration, unsigned fadeOut) {
  const auto* factory = SlideReaders().Find(slideClass);
  if (!factory) return nullptr;
  SceneRef<DS_SlideContainer> slide(factory->New());
  slide->name.value = slideClass;
  slide->fadeIn.value = fadeIn;
  slide->duration.value = duration;
  slide->fadeOut.value = fadeOut;
  return slide;
}

// The sprite settings every particle kind shares: a few sprites of the
// animated image over most of the canvas, twinkling.
inline void SpriteDefaults(DS_BaseSpriteProp& s) {
  s.normLeft = 0.1f;
  s.normRight = 0.9f;
  s.normTop = 0.2f;
  s.normBottom = 0.8f;
  s.speed.value = 60;
  s.count.value = 6;
  s.spriteSize.value = 24;
  s.transparency.value = 20;
  s.twinkleSpeed = 0.5f;
  s.alphaMin = 0.2f;
  s.alphaMax = 1.0f;
  s.sizeMin = 0.5f;
  s.sizeMax = 1.0f;
  s.image = kSprite;
}

// A description of registered class `className` with settings that make it move.
inline std::unique_ptr<DS_ABObj_Constructor> Description(const ds_string& className) {
  const auto* factory = ObjectReaders().Find(className);
  if (!factory) return nullptr;
  std::unique_ptr<DS_ABObj_Constructor> d = factory->New();
  d->name = className;
  if (auto* s = dynamic_cast<DS_BaseSpriteProp*>(d.get())) SpriteDefaults(*s);
  if (auto* wav = dynamic_cast<DS_WAV_Constructor*>(d.get())) {
    wav->soundLink = kSound;
    wav->volume.value = 80;
    wav->pan.value = 30;
  }
  if (auto* flow = dynamic_cast<DS_FlowConstructor*>(d.get())) {
    flow->angle.value = 100;
    flow->speed = 80;
    flow->driftAmplitude.value = 5;
    flow->driftFrequency.value = 4;
    flow->orientationMode.value = 1;
    // Each side its own behaviour: fade and re-enter, bounce, wait.
    for (int side = 0; side < 4; ++side) {
      DS_BoundControl& b = flow->bounds[side];
      b.behaviour.value = side % 3;
      b.fadeOutMs.value = 200;
      b.fadeInMs.value = 300;
      b.minDelayMs.value = 50;
      b.maxDelayMs.value = 400;
    }
  }
  if (auto* stat = dynamic_cast<DS_StatObjConstructor*>(d.get())) {
    stat->count.value = 1;
    stat->placement.spareA.value = 160;
    stat->placement.spareB.value = 120;
    stat->rotationAngle.value = 30;
    // A strip of four frames that flickers (a discharge) or steps in turn.
    stat->image = kStrip;
    stat->isStrip = true;
    stat->frameCount = 4;
    stat->frameRate = 12;
  }
  return d;
}

// An object stored with the bytes of its body as given (older versions,
// which the engine's writer no longer makes).
class RawObject final : public DS_ABObj_Constructor {
 public:
  RawObject(ds_string className, int32_t version, Bytes body)
      : className_(std::move(className)), version_(version), body_(std::move(body)) {}

  ds_string_view ClassName() const override { return className_; }
  int32_t CurrentVersion() const override { return version_; }
  void Serialize(ItemArchive& a) override {
    if (auto* saver = dynamic_cast<ArchiveSaver*>(&a)) {
      for (uint8_t b : body_) saver->Stream().WriteChar(b);
    }
  }
  std::unique_ptr<DS_ABObj> CreateObject() override { return nullptr; }

 private:
  ds_string className_;
  int32_t version_;
  Bytes body_;
};

// A fish of version 1 whose sprite section (version 1) keeps its image
// animation itself: two frames with their times and an overlay.
inline std::unique_ptr<DS_ABObj_Constructor> LegacyFish() {
  DS_IOF_W w;
  w.WriteFloat(60);  // maxSpeedX, maxSpeedY
  w.WriteFloat(30);
  WriteSectionHeader(w, u"DS_BaseSpriteProp", 1);
  WriteSectionHeader(w, u"DS_ViewObjCtrl", 1);
  for (int32_t edge : {0, 320, 0, 180, 0, 0}) w.WriteDWord(static_cast<uint32_t>(edge));
  for (float f : {0.0f, 1.0f, 0.25f, 0.75f}) w.WriteFloat(f);
  w.WriteBool(false);
  WriteSectionHeader(w, u"DS_ABObj_Constructor", 1);
  w.WriteString(u"Legacy fish");
  w.WriteUInt(5);   // count
  w.WriteUInt(50);  // speed, kept here in versions 1 and 2
  w.WriteUInt(28);  // spriteSize
  w.WriteUInt(10);  // transparency
  w.WriteDWord(0);  // blendMode
  w.WriteInt(0x00FF8040);
  for (float f : {0.25f, 0.3f, 1.0f, 0.6f, 1.0f}) w.WriteFloat(f);
  w.WriteInt(2);  // legacy frames
  w.WriteFileRecord(Picture(u"fish0.dds", DdsStandIn(40, 20)));
  w.WriteFileRecord(Picture(u"fish1.dds", DdsStandIn(40, 20)));
  w.WriteFileRecord(Picture(u"overlay.png", PngStrip()));
  w.WriteUInt(1);  // extraCount
  w.WriteFloat(0);
  w.WriteUInt(1);  // frameCount
  w.WriteFloat(0);
  w.WriteBool(false);
  w.WriteInt(2);  // legacy times
  w.WriteFloat(0.2f);
  w.WriteFloat(0.3f);
  return std::make_unique<RawObject>(u"DS_FishConstructor", 1, w.TakeBytes());
}

// The seeds, in a fixed order.
inline std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  const std::vector<ds_string> lights = LightReaders().Names();
  const std::vector<ds_string> slides = SlideReaders().Names();
  const std::vector<ds_string> objects = ObjectReaders().Names();

  // One seed per object class, each on a slide and a light of the classes
  // in turn, with a second object of the class in the slide's
  // advanced-only list.
  for (size_t i = 0; i < objects.size(); ++i) {
    SceneDocument doc;
    auto slide = Slide(slides[i % slides.size()], 1, 4, 1);
    slide->light = Light(lights[i % lights.size()], static_cast<int32_t>(i % 2));
    slide->descriptions.push_back(Description(objects[i]));
    slide->extraDescriptions.push_back(Description(objects[i]));
    // A sound loops in the first list and plays at random pauses in the second.
    if (auto* sound = dynamic_cast<DS_Sound_Ctrl*>(slide->extraDescriptions.back().get())) {
      sound->repeatMode.value = 1;
      sound->maxPause.value = 1;
    }
    doc.root->slides.push_back(slide);
    AddResources(*doc.resources);
    seeds.push_back({"object_" + ToUtf8(objects[i]), WriteSceneDocument(doc)});
  }

  // Slides with fades of every length, on every slide and light class,
  // holding every object class among them; music and every resource list.
  {
    SceneDocument doc;
    const unsigned fades[3][3] = {{0, 2, 0}, {1, 1, 2}, {2, 0, 1}};
    const size_t n = std::max({size_t{3}, lights.size(), slides.size()});
    for (size_t i = 0; i < n; ++i) {
      auto slide =
          Slide(slides[i % slides.size()], fades[i % 3][0], fades[i % 3][1], fades[i % 3][2]);
      slide->light = Light(lights[i % lights.size()], static_cast<int32_t>(i % 2));
      for (size_t k = i; k < objects.size(); k += n) {
        slide->descriptions.push_back(Description(objects[k]));
      }
      doc.root->slides.push_back(slide);
    }
    auto music = std::make_shared<DS_AudioFile>();
    music->name = u"Theme";
    music->file.name = u"theme.mp3";
    music->file.data = {0x49, 0x44, 0x33, 0x04};
    doc.root->music.push_back(music);
    AddResources(*doc.resources);
    FileRecord effect = Picture(u"water.fxo", {0x01, 0x09, 0xFF, 0xFE});
    effect.kind = 7;
    effect.tag = kCommonResLibrary;
    doc.resources->effectFiles.push_back({LinkKey{u"effects/water.fxo", 0}, {effect}});
    MaskEntry mask;
    mask.guid = GuidFromString(u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}");
    mask.name = u"Mask";
    mask.flag = true;
    mask.image.name = u"mask.dds";
    mask.image.data = DdsStandIn(64, 64);
    doc.resources->masks.push_back(mask);
    seeds.push_back({"slides_music_resources", WriteSceneDocument(doc)});
  }

  // View fractions as a damaged document may hold them: NaN, infinite and
  // far beyond the canvas, on every object class that has a view.
  {
    SceneDocument doc;
    auto slide = Slide(slides.front(), 0, 3, 0);
    slide->light = Light(lights.front(), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float fractions[3][4] = {
        {nan, nan, nan, nan}, {nan, 0.5f, -inf, inf}, {1e10f, -1e10f, 3e38f, -3e38f}};
    for (size_t k = 0; k < objects.size(); ++k) {
      auto d = Description(objects[k]);
      auto* v = dynamic_cast<DS_ViewObjCtrl*>(d.get());
      if (!v) continue;  // a sound has no view
      const float* f = fractions[k % 3];
      v->normLeft = f[0];
      v->normRight = f[1];
      v->normTop = f[2];
      v->normBottom = f[3];
      slide->descriptions.push_back(std::move(d));
    }
    doc.root->slides.push_back(slide);
    AddResources(*doc.resources);
    seeds.push_back({"nan_view_fractions", WriteSceneDocument(doc)});
  }

  // A version-1 sprite with its own image animation, beside links to a
  // library and to the program's own resources that the document does not carry.
  {
    SceneDocument doc;
    auto slide = Slide(slides.front(), 1, 2, 1);
    slide->light = Light(lights.front(), 1);
    slide->descriptions.push_back(LegacyFish());
    for (const DS_ImageFileLink& link : {kLibrary, kProgram}) {
      auto d = Description(objects.front());
      if (auto* s = dynamic_cast<DS_BaseSpriteProp*>(d.get())) {
        s->image = link;
        s->imageSource = link.IsLibrary() ? 1 : 0;
        s->overlayImage = kStrip;
      }
      slide->descriptions.push_back(std::move(d));
    }
    doc.root->slides.push_back(slide);
    AddResources(*doc.resources);
    seeds.push_back({"legacy_sprite_and_module_links", WriteSceneDocument(doc)});
  }
  return seeds;
}

// The class names a document stores, as the stream holds them.
inline std::vector<ds_string> StoredClassNames() {
  std::set<ds_string> names;
  for (const auto& family :
       {LightReaders().Names(), SlideReaders().Names(), ObjectReaders().Names()}) {
    names.insert(family.begin(), family.end());
  }
  // Those at fixed places and the base sections, which are read, never looked up.
  for (const char16_t* name :
       {DS_SlideShow_Light::kClassName, DS_DocResManager::kClassName, DSM_Camera::kClassName,
        DS_AudioFile::kClassName, DS_BoundControl::kClassName, DS_ABObj_Constructor::kClassName,
        DS_ViewObjCtrl::kClassName, DS_BaseSpriteProp::kClassName, DS_Sound_Ctrl::kClassName}) {
    names.insert(name);
  }
  return {names.begin(), names.end()};
}

// One dictionary value: printable ASCII as it is, every other byte escaped.
inline std::string DictValue(const Bytes& bytes) {
  std::string out = "\"";
  for (uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

template <class T>
Bytes BytesOf(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// The libFuzzer dictionary of the scene targets: every stored class name in
// its stored string form, and the words that steer loading and playing.
inline std::string Dictionary() {
  std::string out =
      "# The scene document's class names and telling values, for the scene fuzz targets.\n"
      "# Written by fuzz/write_runtime_seeds.cpp from the class registries.\n";
  for (const ds_string& name : StoredClassNames()) {
    DS_IOF_W w;
    w.WriteString(name);
    out += "class_" + ToUtf8(name) + "=" + DictValue(w.Bytes()) + "\n";
  }
  const std::pair<const char*, Bytes> words[] = {
      {"string_marker", {0xFF, 0xFE, 0xFF}},
      {"empty_string", {0xFF, 0xFE, 0xFF, 0x00}},
      {"dds_header", {'D', 'D', 'S', ' ', 124, 0, 0, 0}},
      {"png_signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"riff_wave", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'}},
      {"wav_format_chunk", {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0}},
      {"wav_data_chunk", {'d', 'a', 't', 'a'}},
      {"library",
       [] {
         DS_IOF_W w;
         w.WriteString(kCommonResLibrary);
         return w.TakeBytes();
       }()},
      {"float_nan", BytesOf(std::numeric_limits<float>::quiet_NaN())},
      {"float_inf", BytesOf(std::numeric_limits<float>::infinity())},
      {"float_minus_inf", BytesOf(-std::numeric_limits<float>::infinity())},
      {"float_max", BytesOf(std::numeric_limits<float>::max())},
      {"float_denormal", BytesOf(std::numeric_limits<float>::denorm_min())},
      {"float_1e10", BytesOf(1e10f)},
      {"float_minus_1e10", BytesOf(-1e10f)},
      {"int_max", BytesOf(std::numeric_limits<int32_t>::max())},
      {"int_min", BytesOf(std::numeric_limits<int32_t>::min())},
      {"uint_max", BytesOf(std::numeric_limits<uint32_t>::max())},
      {"count_16384", BytesOf(uint32_t{16384})},
      {"count_16385", BytesOf(uint32_t{16385})},
      {"int64_past_int32", BytesOf((int64_t{1} << 32) + 5)},
  };
  for (const auto& [name, bytes] : words) out += std::string(name) + "=" + DictValue(bytes) + "\n";
  return out;
}

}  // namespace runtime_seeds
