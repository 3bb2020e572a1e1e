#include "scene/slide_show.h"

#include <algorithm>
#include <cmath>

#include "common/checked.h"
#include "gfx/device.h"
#include "params/param_fields.h"

namespace {

const RegisterItemClass<DS_SlideContainer, DS_SlideContainer> registerSlide(SlideReaders());

// The least bytes an object can take: its section header.
constexpr size_t kMinObjectBytes = 4 + 4;

// A polymorphic item held through a SceneRef.
template <class Family>
void SharedObject(ItemArchive& a, SceneRef<Family>& ref, const ItemRegistry<Family>& registry,
                  const char* name = nullptr) {
  std::unique_ptr<Family> item;
  if (!a.Loading() && ref) {
    // Saving: lend the item to the archive and take it back.
    item.reset(ref.get());
    // The SceneRef still owns the item, so the unique_ptr must not delete it. The guard lets go
    // even when Object throws, because it is destroyed before `item`.
    struct Release {
      std::unique_ptr<Family>& p;
      ~Release() { (void)p.release(); }
    } release{item};
    a.Object(name, item, registry);
    return;
  }
  // Reached when loading, and when saving a null reference; `item` is empty in both cases.
  a.Object(name, item, registry);
  if (a.Loading()) ref = SceneRef<Family>(std::move(item));
}

}  // namespace

DS_SlideContainer::DS_SlideContainer() : fadeIn(1), fadeOut(1), duration(10) {}
DS_SlideContainer::~DS_SlideContainer() = default;

void DS_SlideContainer::SerializeFields(ItemArchive& a) {
  Field(a, "fadeIn", fadeIn);
  Field(a, "fadeOut", fadeOut);
  Field(a, "duration", duration);
  Field(a, "reserved", reserved);
  Field(a, "name", name);
  SharedObject(a, light, LightReaders(), "light");
  const auto objects = [&](const char* key, auto& list) {
    a.List(key, list, kMinObjectBytes, [&](std::unique_ptr<DS_ABObj_Constructor>& d) {
      a.Object(nullptr, d, ObjectReaders());
    });
  };
  objects("objects", descriptions);
  // Version 1 data has no second list; asking for one would eat the bytes that follow.
  if (a.Version() > 1) objects("extraObjects", extraDescriptions);
}

DS_SlideShow_Light::DS_SlideShow_Light() = default;
DS_SlideShow_Light::~DS_SlideShow_Light() = default;

void DS_SlideShow_Light::SerializeFields(ItemArchive& a) {
  a.List("slides", slides, kMinObjectBytes,
         [&](SceneRef<DS_SlideContainer>& s) { SharedObject(a, s, SlideReaders()); });
  a.List("music", music, kMinObjectBytes, [&](SceneRef<DS_AudioFile>& m) {
    // A track is a plain section with no choice of class, so the object must exist before it is
    // read.
    if (a.Loading()) m = std::make_shared<DS_AudioFile>();
    a.Section(nullptr, *m);
  });
}

std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& reader) {
  return ReadItem(SlideReaders(), reader);
}

// ------------------------------------------------------------------ runtime

int DS_SlideContainer::SceneReaders() const {
  int readers = light && light->IsPostEffect() ? 1 : 0;
  for (const auto& o : objects) {
    if (o && o->NeedsSceneTexture()) ++readers;
  }
  return readers;
}

float DS_SlideContainer::TotalTime() const {
  // Each part is converted before the sum, so large unsigned values cannot wrap round. The
  // defaults give 1 + 10 + 1 = 12.
  return static_cast<float>(fadeIn.value) + static_cast<float>(duration.value) +
         static_cast<float>(fadeOut.value);
}

void DS_SlideContainer::Build() {
  if (light) {
    light->CreateDeviceObjects();
    light->Resize(1, 1);
  }
  const auto build = [](auto& list, auto& out) {
    for (auto& d : list) {
      if (!d) continue;  // an unknown class
      if (std::unique_ptr<DS_ABObj> object = d->CreateObject()) {
        out.push_back(SceneRef<DS_ABObj>(std::move(object)));
      }
    }
    list.clear();
  };
  build(descriptions, objects);
  build(extraDescriptions, extraObjects);
  if (light) {
    // The scene captures of a slide that reads its scene are made now, while
    // the scene loads, rather than on the frame the slide first becomes
    // current: a render target's creation is among the costliest calls a
    // frame can make. Activate only makes them again after a loss took them
    // or the back buffer changed its size. Other slides have none: two
    // full-screen textures each that nothing would read.
    light->SetSceneCaptured(SceneReaders() > 0);
    light->PrepareCapture();
  }
}

void DS_SlideContainer::Activate() {
  gfx::GraphicsDevice* device = gfx::Device();
  if (light && device && device->BackBufferWidth() != 0) {
    light->Resize(device->BackBufferWidth(), device->BackBufferHeight());
  }
  if (light) light->Camera.Restart();
  for (auto& o : objects) {
    if (o) o->ApplyViewRect();
  }
  if (light) {
    light->SetSceneCaptured(SceneReaders() > 0);
    light->ResetDeviceObjects();
  }
  for (auto& o : extraObjects) {
    if (o) o->SetSlideActive(true);
  }
}

void DS_SlideContainer::Deactivate() {
  for (auto& o : extraObjects) {
    if (o) o->SetSlideActive(false);
  }
}

void DS_SlideContainer::OnLostDevice() {
  if (light) light->LostDeviceObjects();
}

void DS_SlideShow_Light::Advance(float x) {
  if (slides.empty()) return;  // nothing to show: the frame stays black
  if (!current || !FadeQuad) {
    current = slides[0];
    // The first slide starts with its fade-in already behind it: with fadeIn 1 and x = 5, start is
    // 4, so t is already 1 and no fade shows.
    start = current ? x - static_cast<float>(current->fadeIn.value) : x;
    if (current) current->Activate();
    gfx::GraphicsDevice* device = gfx::Device();
    const float w = device ? static_cast<float>(device->BackBufferWidth()) : 0;
    const float h = device ? static_cast<float>(device->BackBufferHeight()) : 0;
    // Corners in strip order: bottom left, top left, bottom right, top right. The size is taken
    // once, here; later calls change only the colour.
    FadeQuad = std::make_unique<std::array<DX_V::TLC, 4>>(
        std::array<DX_V::TLC, 4>{DX_V::TLC{0, h, 0, 1, 0}, DX_V::TLC{0, 0, 0, 1, 0},
                                 DX_V::TLC{w, h, 0, 1, 0}, DX_V::TLC{w, 0, 0, 1, 0}});
  } else if (slides.size() > 1) {
    float t = x - start;
    if (current && t > current->TotalTime()) {
      current->Deactivate();
      current = slides[next];
      // The new slide counts from this frame, not from the moment the old one ran out, so a late
      // frame does not shorten its fade-in.
      start = x;
      // `next` wraps to 0 after the last slide: three slides are taken in the order 1, 2, 0, 1.
      next = next + 1 < slides.size() ? next + 1 : 0;
      if (current) current->Activate();
      t = 0;
    }
    float f = 0;
    if (current) {
      const float in = static_cast<float>(current->fadeIn.value);
      const float hold = static_cast<float>(current->duration.value);
      const float out = static_cast<float>(current->fadeOut.value);
      // With 1, 10 and 1 seconds, t = 0.25 gives 0.75, t = 5 gives 0 and t = 11.5 gives 0.5.
      if (t < in) {
        f = (in - t) / in;
      } else if (t > in + hold) {
        f = (t - in - hold) / out;
      }
    }
    // A fade of no length divides by 0: +inf is black; anything that is not
    // a number shows the slide.
    fade = f = FiniteOr(std::clamp(f, 0.0f, 1.0f), 0.0f);
    const uint32_t alpha = static_cast<uint32_t>(ToIntClamped(f * 255.0f, 0, 255, 0));
    // The fade goes into the top byte and the rest stays 0, which is black: 0.5 becomes 127 and
    // the colour 0x7F000000.
    for (DX_V::TLC& v : *FadeQuad) v.color = alpha << 24;
  }
  if (!current) return;
  if (current->light) current->light->Advance(x);
  for (auto& o : current->objects) {
    if (o) o->Update(x);
  }
  for (auto& o : current->extraObjects) {
    if (o) o->Update(x);
  }
}

void DS_SlideShow_Light::RenderSlide(DS_SlideContainer& slide, int arg) {
  DS_2D_Light& light = *slide.light;
  const int captures = slide.SceneReaders();
  if (captures > 0) light.BeginSceneCapture();
  light.DrawBackground(arg);
  light.DrawObjects(slide.objects, captures);
  light.FinishFrame();
}

int DS_SlideShow_Light::Render(int arg) {
  if (!current || !current->light) return 0;  // a slide without a light draws nothing
  DS_2D_Light& light = *current->light;
  RenderSlide(*current, arg);
  // Outside a fade the quad is fully transparent: a blended full-screen pass
  // that changes no pixel, and as costly as a whole frame under a software
  // renderer.
  if (FadeQuad && std::any_of(FadeQuad->begin(), FadeQuad->end(),
                              [](const DX_V::TLC& v) { return (v.color >> 24) != 0; })) {
    light.DrawColoredStrip(FadeQuad->data());
  }
  return 0;
}

int DS_SlideShow_Light::PrimeSlides() {
  gfx::GraphicsDevice* device = gfx::Device();
  if (!device || current) return 0;  // once a slide is current its first uses are made
  int drawn = 0;
  for (auto& s : slides) {
    if (!s || !s->light) continue;
    // What Activate does for the device: the light's view at the back
    // buffer's size (an effect draws nothing over a canvas without a size)
    // and the states it draws with. The objects' view, the camera and the
    // sounds are left to the slide's own activation.
    s->light->Resize(device->BackBufferWidth(), device->BackBufferHeight());
    s->light->ResetDeviceObjects();
    RenderSlide(*s, 0);
    // Its first frame reads no scene copy of an earlier one, as without priming.
    s->light->ForgetSceneTexture();
    ++drawn;
  }
  return drawn;
}

void DS_SlideShow_Light::OnLostDevice() {
  for (auto& s : slides) {
    if (s) s->OnLostDevice();
  }
}

void DS_SlideShow_Light::OnResetDevice() {
  if (current && current->light) current->light->ResetDeviceObjects();
  // The other slides' captures went with the loss too: made again now, not
  // on the frame each slide next becomes current.
  for (auto& s : slides) {
    if (s && s != current && s->light) s->light->PrepareCapture();
  }
}

void SetPicturePosition(DS_SlideShow_Light& root, int32_t mode) {
  // The render context and the canvas are shared: only the light that draws
  // may fit them to its picture.
  for (auto& s : root.slides) {
    if (!s || !s->light) continue;
    if (s == root.current) {
      s->light->SetProjectionMode(mode);
    } else {
      s->light->KeepProjectionMode(mode);
    }
  }
}
