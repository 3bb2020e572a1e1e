#pragma once
// One walk over an item's stored fields serves loading, saving and the
// authoring tool's text form: every item class lists its fields once, in
// stored order, against an ItemArchive, and each archive does its own thing
// with them (read them from a document, write them, or map them to text).

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"
#include "doc/archive.h"

// The stream word a field is stored as.
enum class Word : uint8_t {
  FileRecord,
  Blob,
  String,
  Int64,
  Float,
  Coords,
  Int,
  UInt,
  Char,
  Bool,
  DWord,
};

// What a file link names, so that tools know where its bytes belong.
enum class LinkUse : uint8_t { Image, Mesh, Effect, Sound };

template <class Base>
class ItemRegistry;
class DS_IOF_Item;

class ItemArchive {
 public:
  static constexpr int32_t kCurrentVersion = INT32_MIN;

  virtual ~ItemArchive() = default;

  // True while fields are being filled from stored data.
  bool Loading() const { return loading_; }
  // Version of the class level whose fields are being visited.
  int32_t Version() const { return version_; }

  // --- Fields. `name` is the field's stored name; elements of a list have none.

  // A 4-byte word (Int, UInt or DWord). `isSigned` only says how the value reads.
  virtual void Word32(const char* name, Word word, uint32_t& bits, bool isSigned) = 0;
  virtual void Float(const char* name, float& v) = 0;
  // A 1-byte word (Char or Bool).
  virtual void Byte(const char* name, Word word, uint8_t& v) = 0;
  virtual void Int64(const char* name, int64_t& v) = 0;
  virtual void String(const char* name, ds_string& v) = 0;
  virtual void Blob(const char* name, ::Blob& v) = 0;
  virtual void FileRecord(const char* name, ::FileRecord& v) = 0;

  void Int(const char* name, int32_t& v) { Signed(name, Word::Int, v); }
  void Int(const char* name, uint32_t& v) { Word32(name, Word::Int, v, false); }
  void UInt(const char* name, uint32_t& v) { Word32(name, Word::UInt, v, false); }
  void DWord(const char* name, uint32_t& v) { Word32(name, Word::DWord, v, false); }
  void DWord(const char* name, int32_t& v) { Signed(name, Word::DWord, v); }
  void Char(const char* name, uint8_t& v) { Byte(name, Word::Char, v); }
  void Bool(const char* name, bool& v);
  void Coords(const char* name, IntPoint& p);
  void Guid(const char* name, ::Guid& g);

  // A file link: string path, then int64 stamp.
  virtual void FileLink(const char* name, ds_string& path, int64_t& stamp, LinkUse use);

  // --- Structure.

  // A named group of fields that has no bytes of its own (a rectangle, a vector).
  virtual void BeginGroup(const char* /*name*/) {}
  virtual void EndGroup() {}

  // A stored count followed by that many elements. Saving passes the count and
  // gets it back; loading gets the stored count (checked against the bytes left,
  // at `minElementBytes` per element).
  virtual size_t BeginList(const char* name, size_t count, size_t minElementBytes) = 0;
  virtual void EndList() {}

  // A class level stored as a section of its own: a section header (class name
  // and version), then that level's fields. Loading reads the header, whose
  // class name is not compared with anything. Returns the section's version.
  virtual int32_t BeginSection(const char* name, ds_string& className, int32_t version) = 0;
  virtual void EndSection() {}

  // The header of a polymorphic item (see Object): the same bytes as a
  // section header; loading fills `className`, which selects the factory.
  // An archive that cannot tell the version returns kCurrentVersion: the
  // item's own current version.
  virtual int32_t BeginObject(const char* name, ds_string& className, int32_t version) {
    return BeginSection(name, className, version);
  }
  virtual void EndObject() { EndSection(); }

  // --- Helpers built on the above.

  // A list of elements of any type; `each(element)` visits one element.
  template <class T, class F>
  void List(const char* name, std::vector<T>& items, size_t minElementBytes, F&& each) {
    const size_t n = BeginList(name, items.size(), minElementBytes);
    if (Loading()) {
      items.clear();
      items.resize(n);
    }
    for (T& item : items) each(item);
    EndList();
  }

  // The part of `item` that its base class B stores: B's section.
  template <class B>
  void BaseLevel(B& item) {
    ds_string className(B::kClassName);
    const int32_t v = BeginSection(B::kClassName_ascii, className, B::kVersion);
    VersionScope scope(*this, v);
    item.B::SerializeFields(*this);
    EndSection();
  }

  // A contained item of a known class, stored with its own section header and
  // read by its owner directly (not looked up in a registry).
  template <class T>
  void Section(const char* name, T& item) {
    ds_string className(T::kClassName);
    const int32_t v = BeginSection(name, className, T::kVersion);
    VersionScope scope(*this, v);
    item.T::SerializeFields(*this);
    EndSection();
  }

  // A polymorphic item stored as an object: a section header whose class name
  // selects a factory in `registry`. An unknown class leaves the item null and
  // reads nothing more (the document is misread from there on).
  template <class Family>
  void Object(const char* name, std::unique_ptr<Family>& item,
              const ItemRegistry<Family>& registry);

  // Visits all of `item`'s fields at `version` (the outermost level of an item).
  void ItemFields(DS_IOF_Item& item, int32_t version);

 protected:
  explicit ItemArchive(bool loading) : loading_(loading) {}

  // Saving an object position that holds no item (its class was unknown).
  virtual void NullObject(const char* name);
  // Loading an object whose class no factory knows; the item stays null.
  virtual void UnknownClass(const char* /*name*/, ds_string_view /*className*/) {}

  class VersionScope {
   public:
    VersionScope(ItemArchive& a, int32_t v) : a_(a), saved_(a.version_) { a.version_ = v; }
    ~VersionScope() { a_.version_ = saved_; }
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;

   private:
    ItemArchive& a_;
    int32_t saved_;
  };

 private:
  void Signed(const char* name, Word word, int32_t& v) {
    uint32_t bits = static_cast<uint32_t>(v);
    Word32(name, word, bits, true);
    v = static_cast<int32_t>(bits);
  }

  bool loading_;
  int32_t version_ = 0;
};

// Reads fields from a document stream.
class ArchiveLoader final : public ItemArchive {
 public:
  explicit ArchiveLoader(DS_IOF_Virtual& in) : ItemArchive(true), in_(in) {}
  DS_IOF_Virtual& Stream() { return in_; }

  void Word32(const char* name, Word word, uint32_t& bits, bool isSigned) override;
  void Float(const char* name, float& v) override;
  void Byte(const char* name, Word word, uint8_t& v) override;
  void Int64(const char* name, int64_t& v) override;
  void String(const char* name, ds_string& v) override;
  void Blob(const char* name, ::Blob& v) override;
  void FileRecord(const char* name, ::FileRecord& v) override;
  size_t BeginList(const char* name, size_t count, size_t minElementBytes) override;
  int32_t BeginSection(const char* name, ds_string& className, int32_t version) override;

 private:
  DS_IOF_Virtual& in_;
};

// Writes fields to a document stream, mirroring ArchiveLoader byte for byte.
class ArchiveSaver final : public ItemArchive {
 public:
  explicit ArchiveSaver(DS_IOF_Virtual& out) : ItemArchive(false), out_(out) {}
  DS_IOF_Virtual& Stream() { return out_; }

  void Word32(const char* name, Word word, uint32_t& bits, bool isSigned) override;
  void Float(const char* name, float& v) override;
  void Byte(const char* name, Word word, uint8_t& v) override;
  void Int64(const char* name, int64_t& v) override;
  void String(const char* name, ds_string& v) override;
  void Blob(const char* name, ::Blob& v) override;
  void FileRecord(const char* name, ::FileRecord& v) override;
  size_t BeginList(const char* name, size_t count, size_t minElementBytes) override;
  int32_t BeginSection(const char* name, ds_string& className, int32_t version) override;

 private:
  DS_IOF_Virtual& out_;
};
