#pragma once
// Which web addresses the player hands to the system's browser: http and
// https only, short enough for the address buffer, and made of nothing that
// could end the address or start another argument on a command line.

#include <cstddef>

#include "common/ds_string.h"

inline constexpr size_t kWebAddressMaxChars = 519;

// True for "http://" or "https://" (scheme in any letter case) followed by at
// least one character, at most kWebAddressMaxChars in all, with no control
// character, no double quote and no blank.
bool IsWebAddress(ds_string_view address);
