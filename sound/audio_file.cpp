/*
 * Stores a track's name first, then its file blob.
 */
#include "sound/audio_file.h"

void DS_AudioFile::SerializeFields(ItemArchive& a) {
  a.String("name", name);
  a.Blob("file", file);
}
