#pragma once
// Class-name registries: the document stores polymorphic items by class name,
// and each registered class enters one factory into its family's registry
// during static initialisation. Lookups are exact and case-sensitive.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/ds_string.h"
#include "doc/archive.h"
#include "doc/item_archive.h"

// Factory of one family (lights, slides, scene object descriptions).
template <class Base>
class IOF_Virtual_ReaderII {
 public:
  // A new item of the class in its default state.
  virtual std::unique_ptr<Base> New() const = 0;

  // A new item read from `reader`: the default state, then its Load.
  std::unique_ptr<Base> Create(DS_IOF_Virtual& reader, int32_t version) const {
    std::unique_ptr<Base> item = New();
    item->Load(reader, version);
    return item;
  }

 protected:
  ~IOF_Virtual_ReaderII() = default;
};

// The factory of class T in the family Base.
template <class T, class Base>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<Base> {
 public:
  std::unique_ptr<Base> New() const override { return std::make_unique<T>(); }
};

class DS_ABObj_Constructor;
// The scene object family uses the same two factory shapes.
using IOF_Virtual_Reader = IOF_Virtual_ReaderII<DS_ABObj_Constructor>;
template <class T>
using IOF_Virtual_ReaderT = IOF_Virtual_ReaderT_II<T, DS_ABObj_Constructor>;

// Map from the exact class name (ordered by UTF-16 code unit) to a factory.
template <class Base>
class ItemRegistry {
 public:
  using Factory = IOF_Virtual_ReaderII<Base>;

  void Register(ds_string className, const Factory* factory) {
    factories_[std::move(className)] = factory;
  }
  const Factory* Find(ds_string_view className) const {
    const auto it = factories_.find(className);
    return it == factories_.end() ? nullptr : it->second;
  }
  size_t Size() const { return factories_.size(); }
  // Every registered class name, in registry order (tools and fuzzing seeds
  // enumerate the family).
  std::vector<ds_string> Names() const {
    std::vector<ds_string> names;
    names.reserve(factories_.size());
    for (const auto& [name, factory] : factories_) names.push_back(name);
    return names;
  }

 private:
  std::map<ds_string, const Factory*, std::less<>> factories_;
};

class DS_2D_Light;
class DS_SlideContainer;

// The three registries, each created on first use.
ItemRegistry<DS_2D_Light>& LightReaders();
ItemRegistry<DS_SlideContainer>& SlideReaders();
ItemRegistry<DS_ABObj_Constructor>& ObjectReaders();

// Registers class T in `registry` under its stored class name; one static
// instance per class, at namespace scope in the class's source file.
template <class T, class Base>
class RegisterItemClass {
 public:
  explicit RegisterItemClass(ItemRegistry<Base>& registry) {
    static const IOF_Virtual_ReaderT_II<T, Base> factory;
    registry.Register(ds_string(T::kClassName), &factory);
  }
};

// Reads one object: a section header, then, if its class is registered, the
// item's body. An unknown class gives null and its body is not skipped.
template <class Base>
std::unique_ptr<Base> ReadItem(const ItemRegistry<Base>& registry, DS_IOF_Virtual& reader) {
  const SectionHeader header = ReadSectionHeader(reader);
  const auto* factory = registry.Find(header.className);
  if (factory == nullptr) return nullptr;
  return factory->Create(reader, header.version);
}

template <class Family>
void ItemArchive::Object(const char* name, std::unique_ptr<Family>& item,
                         const ItemRegistry<Family>& registry) {
  ds_string className;
  int32_t version = kCurrentVersion;
  if (!Loading()) {
    if (!item) {
      NullObject(name);
      return;
    }
    className = ds_string(item->ClassName());
    version = item->CurrentVersion();
  }
  version = BeginObject(name, className, version);
  if (Loading()) {
    const auto* factory = registry.Find(className);
    item = factory ? factory->New() : nullptr;
    if (!factory) UnknownClass(name, className);
  }
  if (item) ItemFields(*item, version == kCurrentVersion ? item->CurrentVersion() : version);
  EndObject();
}
