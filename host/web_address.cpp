#include "host/web_address.h"

namespace {

// The scheme prefix, compared without regard to letter case.
bool StartsWithScheme(ds_string_view address, ds_string_view scheme) {
  if (address.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char16_t c = address[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

bool IsRefusedChar(char16_t c) {
  // Controls (C0, DEL, C1), quotes and blanks (the ASCII space, no-break and
  // the Unicode spaces and separators) could split or extend a command line.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == u'"' || c == u' ' || c == 0x00A0 || c == 0x1680 || c == 0x3000) return true;
  if (c >= 0x2000 && c <= 0x200B) return true;
  if (c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0xFEFF) return true;
  return false;
}

}  // namespace

bool IsWebAddress(ds_string_view address) {
  if (address.size() > kWebAddressMaxChars) return false;
  size_t rest = 0;
  if (StartsWithScheme(address, u"https://")) {
    rest = 8;
  } else if (StartsWithScheme(address, u"http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (address.size() == rest) return false;
  for (char16_t c : address) {
    if (IsRefusedChar(c)) return false;
  }
  return true;
}
