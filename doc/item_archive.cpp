/*
 * Connects the items' single field walk to the document streams. Save and Load each make a
 * short-lived archive and call ItemFields, which sets the version and lets the item's Serialize
 * visit its fields. Composite fields break down into primitive calls, which the loader and saver
 * turn into matching stream reads and writes. Names are ignored by both, so only the order of the
 * calls ties a field to its bytes.
 */
#include "doc/item_archive.h"

#include <stdexcept>
#include <string>

#include "doc/item.h"

void ItemArchive::Bool(const char* name, bool& v) {
  // Passes through a byte because the archives share one 1-byte call; when saving, the value comes
  // back unchanged.
  uint8_t b = v ? 1 : 0;
  Byte(name, Word::Bool, b);
  v = b != 0;
}

void ItemArchive::Coords(const char* name, IntPoint& p) {
  BeginGroup(name);
  Int("x", p.x);
  Int("y", p.y);
  EndGroup();
}

void ItemArchive::Guid(const char* name, ::Guid& g) {
  ds_string text;
  // The text is made before the String call when saving and parsed after it when loading, so one
  // call serves both directions.
  if (!Loading()) text = GuidToString(g);
  String(name, text);
  if (Loading()) g = GuidFromString(text);
}

void ItemArchive::FileLink(const char* name, ds_string& path, int64_t& stamp, LinkUse) {
  BeginGroup(name);
  String("path", path);
  Int64("stamp", stamp);
  EndGroup();
}

void ItemArchive::ItemFields(DS_IOF_Item& item, int32_t version) {
  // The scope restores the previous version on exit, even by an exception. Base sections nest the
  // same way, so a derived class sees its own version again after its base's fields.
  VersionScope scope(*this, version);
  item.Serialize(*this);
}

// Throws because a null item has no class name to put in a header; list elements may pass a null
// name.
void ItemArchive::NullObject(const char* name) {
  throw std::logic_error(std::string("cannot store an empty item in '") + (name ? name : "") + "'");
}

// --- ArchiveLoader

void ArchiveLoader::Word32(const char*, Word word, uint32_t& bits, bool) {
  // Each word kind keeps its own stream call although all three take 4 bytes. Floats have a
  // separate method, so Word::Float is refused here too.
  switch (word) {
    case Word::Int: {
      int32_t v = 0;
      in_.ReadInt(v);
      bits = static_cast<uint32_t>(v);
      break;
    }
    case Word::UInt:
      in_.ReadUInt(bits);
      break;
    case Word::DWord:
      in_.ReadDWord(bits);
      break;
    default:
      throw std::logic_error("not a 4-byte word");
  }
}

void ArchiveLoader::Float(const char*, float& v) { in_.ReadFloat(v); }

void ArchiveLoader::Byte(const char*, Word word, uint8_t& v) {
  if (word == Word::Bool) {
    bool b = false;
    in_.ReadBool(b);
    v = b ? 1 : 0;
  } else {
    in_.ReadChar(v);
  }
}

void ArchiveLoader::Int64(const char*, int64_t& v) { in_.ReadInt64(v); }
void ArchiveLoader::String(const char*, ds_string& v) { in_.ReadString(v); }
void ArchiveLoader::Blob(const char*, ::Blob& v) { in_.ReadBlob(v); }
void ArchiveLoader::FileRecord(const char*, ::FileRecord& v) { in_.ReadFileRecord(v); }

size_t ArchiveLoader::BeginList(const char*, size_t, size_t minElementBytes) {
  // The caller's count is ignored; the stored one sizes the list, after the stream has checked it.
  return in_.ReadCount(minElementBytes);
}

int32_t ArchiveLoader::BeginSection(const char*, ds_string& className, int32_t) {
  SectionHeader h = ReadSectionHeader(in_);
  // The expected class name is replaced by the stored one, and the returned stored version decides
  // which fields the caller then reads.
  className = std::move(h.className);
  return h.version;
}

// --- ArchiveSaver

void ArchiveSaver::Word32(const char*, Word word, uint32_t& bits, bool) {
  switch (word) {
    case Word::Int:
      out_.WriteInt(static_cast<int32_t>(bits));
      break;
    case Word::UInt:
      out_.WriteUInt(bits);
      break;
    case Word::DWord:
      out_.WriteDWord(bits);
      break;
    default:
      throw std::logic_error("not a 4-byte word");
  }
}

void ArchiveSaver::Float(const char*, float& v) { out_.WriteFloat(v); }

void ArchiveSaver::Byte(const char*, Word word, uint8_t& v) {
  if (word == Word::Bool) {
    out_.WriteBool(v != 0);
  } else {
    out_.WriteChar(v);
  }
}

void ArchiveSaver::Int64(const char*, int64_t& v) { out_.WriteInt64(v); }
void ArchiveSaver::String(const char*, ds_string& v) { out_.WriteString(v); }
void ArchiveSaver::Blob(const char*, ::Blob& v) { out_.WriteBlob(v); }
void ArchiveSaver::FileRecord(const char*, ::FileRecord& v) { out_.WriteFileRecord(v); }

size_t ArchiveSaver::BeginList(const char*, size_t count, size_t) {
  out_.WriteCount(count);
  // Returned unchanged, so the caller visits exactly as many elements as the count just written.
  return count;
}

int32_t ArchiveSaver::BeginSection(const char*, ds_string& className, int32_t version) {
  WriteSectionHeader(out_, className, version);
  return version;
}

// --- DS_IOF_Item

void DS_IOF_Item::Save(DS_IOF_Virtual& writer) const {
  WriteSectionHeader(writer, ClassName(), CurrentVersion());
  ArchiveSaver a(writer);
  // Serialize is not const because the same walk also loads. When saving, the field helpers write
  // back the values they were given.
  a.ItemFields(const_cast<DS_IOF_Item&>(*this), CurrentVersion());
}

void DS_IOF_Item::Load(DS_IOF_Virtual& reader, int32_t version) {
  // The header must already be consumed: reading starts at the first field, and the caller passes
  // the version found there.
  ArchiveLoader a(reader);
  a.ItemFields(*this, version);
}
