/*
 * Serialises the name that descriptions share and reads whole descriptions via ObjectReaders.
 */
#include "objects/ab_obj_constructor.h"

void DS_ABObj_Constructor::SerializeFields(ItemArchive& a) { a.String("name", name); }

std::unique_ptr<DS_ABObj_Constructor> ReadObject(DS_IOF_Virtual& reader) {
  return ReadItem(ObjectReaders(), reader);
}
