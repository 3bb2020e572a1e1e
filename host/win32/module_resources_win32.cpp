// Module resources on Windows: the program's own "DDS" and RCDATA resources,
// and those of library modules loaded once by file name and kept.

#include <windows.h>

#include <map>
#include <string>

#include "doc/module_resources.h"
#include "gfx/scene_services.h"

namespace {

class Win32ModuleResources final : public ModuleResources {
 public:
  bool HasModule(ds_string_view module) override { return Module(module) != nullptr; }

  std::optional<ResourceBytes> Find(ds_string_view module, ResourceType type, int64_t id) override {
    HMODULE handle = Module(module);
    if (!handle || id < 0 || id > 0xFFFF) return std::nullopt;
    const wchar_t* kind = type == ResourceType::DDS ? L"DDS" : MAKEINTRESOURCEW(10);  // RT_RCDATA
    HRSRC found = FindResourceW(handle, MAKEINTRESOURCEW(static_cast<WORD>(id)), kind);
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(handle, found);
    const DWORD size = SizeofResource(handle, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return std::nullopt;
    return ResourceBytes{static_cast<const uint8_t*>(bytes), size};
  }

 private:
  // Loaded once and kept for the life of the process; an empty name is the program.
  HMODULE Module(ds_string_view name) {
    if (name.empty()) return GetModuleHandleW(nullptr);
    // A document names a library by its bare file name; anything with a path
    // in it never chooses what is loaded.
    if (name.find_first_of(u"\\/:") != ds_string_view::npos) return nullptr;
    const std::wstring key(name.begin(), name.end());
    auto it = modules_.find(key);
    if (it == modules_.end()) {
      // As data only: no code of the library runs, and only the program's
      // folder and the system folders are searched.
      HMODULE handle =
          LoadLibraryExW(key.c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
      it = modules_.emplace(key, handle).first;
    }
    return it->second;
  }

  std::map<std::wstring, HMODULE> modules_;
};

Win32ModuleResources g_resources;

// Installed before the entry routine runs, like the class registrations.
struct Install {
  Install() { SetModuleResources(&g_resources); }
} g_install;

}  // namespace
