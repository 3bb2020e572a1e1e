#include "lights/light_2d.h"

namespace {
const RegisterItemClass<DS_2D_Light, DS_2D_Light> registerLight(LightReaders());
}  // namespace

DS_2D_Light::DS_2D_Light() : Image(kCommonResLibrary, 5) {}

void DS_2D_Light::SerializeFields(ItemArchive& a) {
  if (a.Version() > 1) Field(a, "Image", Image, LinkUse::Image);
  if (a.Version() > 2) a.Section("Camera", Camera);
}

std::unique_ptr<DS_2D_Light> ReadLight(DS_IOF_Virtual& reader) {
  return ReadItem(LightReaders(), reader);
}
