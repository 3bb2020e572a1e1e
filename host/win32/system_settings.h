/*
 * Ties the registry interface to one root key and offers the single settings store built over it.
 */
#pragma once
// The settings store of the running program, over the current user's
// registry hive.

#include <windows.h>

#include "host/registry.h"
#include "host/settings.h"

class Win32Registry : public Registry {
 public:
  explicit Win32Registry(HKEY root) : root_(root) {}

  bool CreateKey(ds_string_view key) override;
  std::optional<std::vector<uint8_t>> QueryValue(ds_string_view key, ds_string_view name,
                                                 size_t capacity) override;
  bool SetValue(ds_string_view key, ds_string_view name, RegistryType type,
                std::span<const uint8_t> data) override;
  bool DeleteValue(ds_string_view key, ds_string_view name) override;

 private:
  // Not closed by this class; the paths passed to the methods are taken relative to it.
  HKEY root_;
};

SettingsStore& Settings();
