/*
 * Stores the slide show and its slides, with one field list per class serving both loading and
 * saving. Polymorphic items are created through the class registries and end up in shared
 * references.
 */
#include "doc/slide_show.h"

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
    // Declared after item, so it is destroyed first and gives up ownership even if Object throws;
    // otherwise item would delete what ref still holds.
    struct Release {
      std::unique_ptr<Family>& p;
      ~Release() { (void)p.release(); }
    } release{item};
    a.Object(name, item, registry);
    return;
  }
  // Reached when loading, or when saving an empty ref, which Object stores as a null object.
  a.Object(name, item, registry);
  if (a.Loading()) ref = SceneRef<Family>(std::move(item));
}

}  // namespace

// A default slide runs 1 + 10 + 1 = 12 seconds, as duration excludes the fades.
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
  // Version 1 bodies end after the first list, so reading another would consume the bytes that
  // follow.
  if (a.Version() > 1) objects("extraObjects", extraDescriptions);
}

DS_SlideShow_Light::DS_SlideShow_Light() = default;
DS_SlideShow_Light::~DS_SlideShow_Light() = default;

void DS_SlideShow_Light::SerializeFields(ItemArchive& a) {
  a.List("slides", slides, kMinObjectBytes, [&](SceneRef<DS_SlideContainer>& s) {
    SharedObject(a, s, SlideReaders());
  });
  a.List("music", music, kMinObjectBytes, [&](SceneRef<DS_AudioFile>& m) {
    // Section needs an existing object to fill, so loading creates one first.
    if (a.Loading()) m = std::make_shared<DS_AudioFile>();
    a.Section(nullptr, *m);
  });
}

std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& reader) {
  return ReadItem(SlideReaders(), reader);
}
