/*
 * Classifies a link by its path and passes its path and stamp to the archive.
 */
#include "doc/file_link.h"

#include "doc/doc_res_manager.h"

bool DS_FileLink3::IsLibrary() const {
  const size_t dot = path.rfind(u'.');
  // The dot must start the last four characters: "a.DLL" gives 5 - 1 = 4.
  if (dot == ds_string::npos || path.size() - dot != 4) return false;
  ds_string ext = path.substr(dot);
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ext == u".dll";
}

LinkKey DS_FileLink3::Key() const { return LinkKey{path, stamp}; }

void Field(ItemArchive& a, const char* name, DS_FileLink3& link, LinkUse use) {
  a.FileLink(name, link.path, link.stamp, use);
}
