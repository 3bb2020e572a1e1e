/*
 * Gives the settings store its access to the Windows registry and to a few system facts.
 * Settings() builds one store, on first use, from a registry object over HKEY_CURRENT_USER and an
 * environment object. Each registry call opens its key afresh through OpenKey, which creates a
 * missing one even for a read, and closes it on return. Failures come back as false or an empty
 * optional.
 */
#include "host/win32/system_settings.h"

#include <string>

#include "host/win32/wide.h"

namespace {

// Opens the key with full access, creating it when missing; closed by the destructor.
class OpenKey {
 public:
  OpenKey(HKEY root, ds_string_view path) {
    if (RegCreateKeyExW(root, ToWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class Win32SettingsEnvironment : public SettingsEnvironment {
 public:
  ds_string ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260
      // to 520 and so on. A smaller result is the length without the terminator; 0 is failure.
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return {};
      if (n < path.size()) {
        path.resize(n);
        return FromWide(path);
      }
      path.resize(path.size() * 2);
    }
  }

  uint16_t SystemDefaultLanguage() override { return GetSystemDefaultLangID(); }

  void MinimizeAllWindows() override {
    // The taskbar's own "minimise all windows" command.
    if (HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) {
      SendMessageW(taskbar, WM_COMMAND, 419, 0);
    }
  }
};

}  // namespace

bool Win32Registry::CreateKey(ds_string_view key) { return static_cast<bool>(OpenKey(root_, key)); }

std::optional<std::vector<uint8_t>> Win32Registry::QueryValue(ds_string_view key,
                                                              ds_string_view name,
                                                              size_t capacity) {
  OpenKey k(root_, key);
  if (!k) return std::nullopt;
  std::vector<uint8_t> data(capacity);
  DWORD size = static_cast<DWORD>(capacity);
  // A value longer than `capacity` fails with ERROR_MORE_DATA and so reads as missing.
  if (RegQueryValueExW(k.get(), ToWide(name).c_str(), nullptr, nullptr, data.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(size);
  return data;
}

bool Win32Registry::SetValue(ds_string_view key, ds_string_view name, RegistryType type,
                             std::span<const uint8_t> data) {
  OpenKey k(root_, key);
  // The type is passed on by number, so RegistryType must number its members as the REG_ constants
  // do.
  return k && RegSetValueExW(k.get(), ToWide(name).c_str(), 0, static_cast<DWORD>(type),
                             data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteValue(ds_string_view key, ds_string_view name) {
  OpenKey k(root_, key);
  return k && RegDeleteValueW(k.get(), ToWide(name).c_str()) == ERROR_SUCCESS;
}

SettingsStore& Settings() {
  // Statics are destroyed in reverse order, so the store goes before the two objects it was built
  // from.
  static Win32Registry registry(HKEY_CURRENT_USER);
  static Win32SettingsEnvironment environment;
  static SettingsStore store(registry, environment);
  return store;
}
