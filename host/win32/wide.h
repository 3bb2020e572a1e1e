#pragma once
// The program's UTF-16 text and the Windows wide-character API share one
// code-unit size, so conversions are copies.

#include <string>
#include <string_view>

#include "common/ds_string.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring ToWide(ds_string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline ds_string FromWide(std::wstring_view text) {
  return ds_string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}
