#pragma once
// Localised texts and menus from the program's own resources, looked up in
// the user-interface language with English as the fallback.

#include <windows.h>

#include <string>

// The string with that id, at most 259 characters; empty when its block
// exists in neither language.
std::wstring LoadUiString(unsigned id);

// The menu with that id; null when it exists in neither language. The caller
// destroys it.
HMENU LoadUiMenu(unsigned id);
