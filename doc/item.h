#pragma once
// The base of every stored item, and the declarations each item class makes.

#include <cstdint>
#include <memory>

#include "common/ds_string.h"
#include "doc/archive.h"
#include "doc/item_archive.h"
#include "doc/registry.h"

class DS_IOF_Item {
 public:
  virtual ~DS_IOF_Item() = default;

  // Writes the item as its Load reads it, preceded by its section header
  // (class name and current version). The player never saves.
  virtual void Save(DS_IOF_Virtual& writer) const;

  // The item's class name and the version its Save writes.
  virtual ds_string_view ClassName() const = 0;
  virtual int32_t CurrentVersion() const = 0;
  // The stored fields of every class level, in stored order; see ItemArchive.
  virtual void Serialize(ItemArchive& a) = 0;

  // Reads the item's body (its section header has been read) with `version`.
  void Load(DS_IOF_Virtual& reader, int32_t version);

 protected:
  DS_IOF_Item() = default;
  DS_IOF_Item(const DS_IOF_Item&) = default;
  DS_IOF_Item& operator=(const DS_IOF_Item&) = default;
};

// Declares a stored class level: its name, its current version and the
// overrides that route loading, saving and describing to SerializeFields,
// which the class defines with its own fields in stored order (and, for a
// derived class, `a.BaseLevel<BaseClass>(*this)` where its base's section stands).
#define DS_STORED_CLASS(ClassNameLiteral, VersionNumber)                              \
 public:                                                                              \
  [[maybe_unused]] static constexpr const char16_t* kClassName = u##ClassNameLiteral; \
  [[maybe_unused]] static constexpr const char* kClassName_ascii = ClassNameLiteral;  \
  [[maybe_unused]] static constexpr int32_t kVersion = VersionNumber;                 \
  ds_string_view ClassName() const override { return kClassName; }                    \
  int32_t CurrentVersion() const override { return kVersion; }                        \
  void Serialize(ItemArchive& a) override { SerializeFields(a); }                     \
  void SerializeFields(ItemArchive& a)

// The same for an abstract or intermediate class level that only ever stands
// as a base section: no overrides, just its name, version and fields.
#define DS_STORED_BASE(ClassNameLiteral, VersionNumber)                               \
 public:                                                                              \
  [[maybe_unused]] static constexpr const char16_t* kClassName = u##ClassNameLiteral; \
  [[maybe_unused]] static constexpr const char* kClassName_ascii = ClassNameLiteral;  \
  [[maybe_unused]] static constexpr int32_t kVersion = VersionNumber;                 \
  void SerializeFields(ItemArchive& a)
