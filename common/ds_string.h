#pragma once
// The program's wide text type: UTF-16 code units, as stored in scene documents.

#include <string>
#include <string_view>

using ds_string = std::u16string;
using ds_string_view = std::u16string_view;

// Conversions for tools, tests and diagnostics. Invalid sequences become U+FFFD.
std::string ToUtf8(ds_string_view text);
ds_string FromUtf8(std::string_view text);
