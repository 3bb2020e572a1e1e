/*
 * Finds strings and menus in the program's resources by explicit language, taking the language
 * from the settings store. FindUiResource returns a view of the mapped resource, which the two
 * loaders turn into a string or a menu.
 */
#include "host/win32/ui_resources.h"

#include <span>

#include "host/language.h"
#include "host/string_table.h"
#include "host/win32/host_process.h"
#include "host/win32/system_settings.h"
#include "host/win32/wide.h"

namespace {

// The resource's bytes in the user-interface language, else in English.
std::span<const uint8_t> FindUiResource(LPCWSTR type, unsigned id) {
  HMODULE module = Host().instance ? Host().instance : GetModuleHandleW(nullptr);
  const WORD languages[] = {Settings().UiLanguageId(), kFallbackLanguageId};
  for (WORD language : languages) {
    HRSRC info = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (!info) continue;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data) return {static_cast<const uint8_t*>(data), SizeofResource(module, info)};
  }
  return {};
}

}  // namespace

std::wstring LoadUiString(unsigned id) {
  // String resources are stored in blocks of sixteen. The language fallback works on the whole
  // block, so an entry left empty in a block that was found is not looked up in English.
  const auto block = FindUiResource(RT_STRING, StringTableBlock(id));
  return ToWide(StringTableEntry(block, StringTableEntryIndex(id), kUiStringMaxChars));
}

HMENU LoadUiMenu(unsigned id) {
  const auto menu = FindUiResource(RT_MENU, id);
  return menu.empty() ? nullptr : LoadMenuIndirectW(menu.data());
}
