#pragma once
// The autorun entry: a value in the current user's Run key that starts the
// program with the delay switch when the user logs on.

#include "common/ds_string.h"

inline constexpr ds_string_view kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
inline constexpr ds_string_view kAutorunValueName = u"Animated Wallpaper";
// The Run value is read into a buffer of this many bytes; a longer one is unreadable.
inline constexpr size_t kAutorunValueCapacity = 520;

// The text of the entry: the quoted executable path, a blank and "-d".
ds_string AutorunCommand(ds_string_view executablePath);

// Whether a Run value names this program: the path must occur, with exactly
// this letter case, after the first character. A value that starts with the
// bare path (no opening quote) does not count.
bool AutorunNamesProgram(ds_string_view value, ds_string_view executablePath);
