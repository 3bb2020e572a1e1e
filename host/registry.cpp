/*
 * Keeps values in a map of keys, each key holding a map from value name to type and bytes. The
 * calls of the Registry interface pass through CreateKey, so they fail while denyAccess is set and
 * otherwise leave the key in place, even after a read or delete that finds nothing. The inspection
 * and set-up methods go straight to the map, untouched by denyAccess and not logged in the
 * queries.
 */
#include "host/registry.h"

#include <cstring>

bool MemoryRegistry::CreateKey(ds_string_view key) {
  if (denyAccess) return false;
  keys_.try_emplace(ds_string(key));
  return true;
}

std::optional<std::vector<uint8_t>> MemoryRegistry::QueryValue(ds_string_view key,
                                                               ds_string_view name,
                                                               size_t capacity) {
  if (!CreateKey(key)) return std::nullopt;
  ds_string entry(key);
  entry += u'|';
  entry += name;
  // Logged before the lookup, so a read that finds no value is recorded too, while one refused by
  // denyAccess is not.
  queries.push_back(std::move(entry));
  const Value* v = Find(key, name);
  // Data over the capacity are refused, not cut: 5 bytes against a capacity of 4 read as no value.
  if (!v || v->data.size() > capacity) return std::nullopt;
  return v->data;
}

bool MemoryRegistry::SetValue(ds_string_view key, ds_string_view name, RegistryType type,
                              std::span<const uint8_t> data) {
  if (!CreateKey(key)) return false;
  // CreateKey has just made sure of the key, so the result of find can be used unchecked.
  auto& values = keys_.find(key)->second;
  values.insert_or_assign(ds_string(name), Value{type, {data.begin(), data.end()}});
  return true;
}

bool MemoryRegistry::DeleteValue(ds_string_view key, ds_string_view name) {
  if (!CreateKey(key)) return false;
  auto& values = keys_.find(key)->second;
  auto it = values.find(name);
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool MemoryRegistry::HasKey(ds_string_view key) const { return keys_.find(key) != keys_.end(); }

void MemoryRegistry::RemoveKey(ds_string_view key) {
  auto it = keys_.find(key);
  if (it != keys_.end()) keys_.erase(it);
}

// The pointer leads into the map and holds only until the value is deleted or its key removed.
const MemoryRegistry::Value* MemoryRegistry::Find(ds_string_view key, ds_string_view name) const {
  auto k = keys_.find(key);
  if (k == keys_.end()) return nullptr;
  auto v = k->second.find(name);
  return v == k->second.end() ? nullptr : &v->second;
}

std::optional<int32_t> MemoryRegistry::DWordValue(ds_string_view key, ds_string_view name) const {
  const Value* v = Find(key, name);
  if (!v || v->type != RegistryType::DWord || v->data.size() != 4) return std::nullopt;
  int32_t out = 0;
  std::memcpy(&out, v->data.data(), 4);
  return out;
}

void MemoryRegistry::PutDWord(ds_string_view key, ds_string_view name, int32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  keys_[ds_string(key)].insert_or_assign(ds_string(name),
                                         Value{RegistryType::DWord, {bytes, bytes + 4}});
}

void MemoryRegistry::PutString(ds_string_view key, ds_string_view name, ds_string_view text) {
  // Two bytes per unit, and the zero fill supplies the terminating null: "ab" takes 6 bytes.
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  keys_[ds_string(key)].insert_or_assign(ds_string(name),
                                         Value{RegistryType::String, std::move(bytes)});
}

size_t MemoryRegistry::ValueCount(ds_string_view key) const {
  auto k = keys_.find(key);
  return k == keys_.end() ? 0 : k->second.size();
}
