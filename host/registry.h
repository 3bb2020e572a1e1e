#pragma once
// The registry as the host needs it: values under keys of the current user's
// hive, each call opening (or creating) its key and closing it again, so a key
// removed while the program runs comes back with the next write.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ds_string.h"

// Registry value types, with their Windows numbers.
enum class RegistryType : uint32_t { String = 1, DWord = 4 };

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens the key with full access, creating it (non-volatile) when missing.
  virtual bool CreateKey(ds_string_view key) = 0;
  // The value's bytes, when the key opens (it is created when missing), the
  // value exists and its data fit in `capacity` bytes.
  virtual std::optional<std::vector<uint8_t>> QueryValue(ds_string_view key, ds_string_view name,
                                                         size_t capacity) = 0;
  // Opens (or creates) the key and sets the value.
  virtual bool SetValue(ds_string_view key, ds_string_view name, RegistryType type,
                        std::span<const uint8_t> data) = 0;
  // Opens (or creates) the key and deletes the value.
  virtual bool DeleteValue(ds_string_view key, ds_string_view name) = 0;
};

// A registry in memory, for tests and for running without a system registry.
// Names compare exactly (Windows compares them without regard to case).
class MemoryRegistry : public Registry {
 public:
  struct Value {
    RegistryType type = RegistryType::DWord;
    std::vector<uint8_t> data;
  };

  bool CreateKey(ds_string_view key) override;
  std::optional<std::vector<uint8_t>> QueryValue(ds_string_view key, ds_string_view name,
                                                 size_t capacity) override;
  bool SetValue(ds_string_view key, ds_string_view name, RegistryType type,
                std::span<const uint8_t> data) override;
  bool DeleteValue(ds_string_view key, ds_string_view name) override;

  // Inspection and set-up.
  bool HasKey(ds_string_view key) const;
  void RemoveKey(ds_string_view key);
  const Value* Find(ds_string_view key, ds_string_view name) const;
  std::optional<int32_t> DWordValue(ds_string_view key, ds_string_view name) const;
  void PutDWord(ds_string_view key, ds_string_view name, int32_t value);
  // A REG_SZ holding the text and its terminating null, as Windows programs write it.
  void PutString(ds_string_view key, ds_string_view name, ds_string_view text);
  size_t ValueCount(ds_string_view key) const;

  // While set, no key can be opened or created (as with a denied hive).
  bool denyAccess = false;
  // Every value read, in order, as "key|name".
  std::vector<ds_string> queries;

 private:
  std::map<ds_string, std::map<ds_string, Value, std::less<>>, std::less<>> keys_;
};
