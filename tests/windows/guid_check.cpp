// The engine's GUID text parsing and formatting against OLE's CLSIDFromString
// and StringFromGUID2.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/guid.h"
#include "tests/windows/check.h"
#include "tests/windows/samples.h"

// The same texts and GUIDs go through the engine and through OLE, and both must agree. CheckValid
// starts from known values, turns them into text and parses that back; CheckMalformed expects both
// sides to refuse; CheckFormatting compares the written texts. CheckGuidsAgainstOle runs all three
// inside one COM initialisation. The equal character size asserted here is what lets the text pass
// between the two string types by a pointer cast.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "ds_string is the Windows wide string");
static_assert(sizeof(Guid) == sizeof(GUID));

namespace {

// Borrows the string's own buffer, so the pointer is good only while s lives unchanged.
const wchar_t* Wide(const ds_string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The numeric fields are copied as numbers and only the last eight bytes as raw memory, so the
// result does not depend on how the two structs are laid out.
Guid FromOle(const GUID& g) {
  Guid r;
  r.data1 = g.Data1;
  r.data2 = g.Data2;
  r.data3 = g.Data3;
  std::memcpy(r.data4.data(), g.Data4, 8);
  return r;
}

GUID ToOle(const Guid& g) {
  GUID r;
  r.Data1 = g.data1;
  r.Data2 = g.data2;
  r.Data3 = g.data3;
  std::memcpy(r.Data4, g.data4.data(), 8);
  return r;
}

// Takes eleven draws: one for data1, one each for data2 and data3, and eight for the bytes of
// data4. The narrower fields use the upper bits of their draws.
Guid RandomGuid(samples::Generator& g) {
  Guid r;
  r.data1 = g.Next();
  r.data2 = static_cast<uint16_t>(g.Next() >> 16);
  r.data3 = static_cast<uint16_t>(g.Next() >> 16);
  for (auto& b : r.data4) b = static_cast<uint8_t>(g.Next() >> 24);
  return r;
}

// The same text with hex letters lower-cased, or of alternating case.
ds_string Recased(ds_string s, bool alternate) {
  // The alternation moves on only at letters A to F; digits and hyphens leave it alone. "CA47-B3"
  // becomes "cA47-b3" when alternating and "ca47-b3" otherwise.
  bool lower = true;
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'F') {
      if (lower) c = static_cast<char16_t>(c - u'A' + u'a');
      if (alternate) lower = !lower;
    }
  }
  return s;
}

// Runs 602 texts: the two fixed ones, and 200 random GUIDs in three spellings each.
void CheckValid(CheckLog& log) {
  samples::Generator g(0x6D1D);
  int cases = 0;
  std::string failure;
  // Both parsers are held to the value the text was made from, not just to each other, so an error
  // they had in common would show. For random GUIDs the text comes from GuidToString, so a
  // formatting error would show here as well.
  auto check = [&](const ds_string& text, const Guid& want) {
    ++cases;
    GUID ole{};
    const HRESULT hr = CLSIDFromString(Wide(text), &ole);
    const Guid ours = GuidFromString(text);
    if (FAILED(hr) || FromOle(ole) != want || ours != want) {
      if (failure.empty()) {
        char buf[96];
        // The detail tells the sides apart: hr is OLE's answer, "right" or "wrong" the engine's.
        std::snprintf(buf, sizeof buf, "hr 0x%08lX, ours %s: ", static_cast<unsigned long>(hr),
                      ours == want ? "right" : "wrong");
        failure = buf + ToUtf8(text);
      }
    }
  };
  check(u"{00000000-0000-0000-0000-000000000000}", Guid{});
  check(u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
        Guid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
  for (int i = 0; i < 200; ++i) {
    const Guid want = RandomGuid(g);
    const ds_string text = GuidToString(want);
    check(text, want);
    check(Recased(text, false), want);
    check(Recased(text, true), want);
  }
  log.Report("GuidFromString: registry-form texts parse as CLSIDFromString does", failure.empty(),
             failure.empty() ? std::to_string(cases) + " texts" : failure);
}

// The engine's parser signals refusal by returning the zero GUID, OLE by a failure code. Most
// texts are one valid GUID with a single defect, so each tests one rule of the form.
void CheckMalformed(CheckLog& log) {
  static const char16_t* const kTexts[] = {
      u"",
      u"{}",
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA",    // no closing brace
      u"6B29FC40-CA47-1067-B31D-00DD010662DA}",    // no opening brace
      u"6B29FC40-CA47-1067-B31D-00DD010662DA",     // no braces
      u"(6B29FC40-CA47-1067-B31D-00DD010662DA)",   // other brackets
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA}x",  // trailing text
      u" {6B29FC40-CA47-1067-B31D-00DD010662DA}",  // leading space
      u"{6B29FC4G-CA47-1067-B31D-00DD010662DA}",   // not a hex digit
      u"{6B29FC40-CA47-1067-B31D-00DD010662DZ}",   // not a hex digit, last group
      u"{6B29FC40+CA47-1067-B31D-00DD010662DA}",   // wrong separator
      u"{6B29FC4-0CA47-1067-B31D-00DD010662DA}",   // separator moved
      u"{6B29FC40-CA47-1067-B31D00-DD010662DA}",   // separator moved, last group
      u"{6B29FC40-CA47-1067-B31D-00DD010662D}",    // one digit short
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA0}",  // one digit long
      u"{6B29FC40CA471067B31D00DD010662DA}",       // no separators
      u"{+B29FC40-CA47-1067-B31D-00DD010662DA}",   // sign
      u"{ B29FC40-CA47-1067-B31D-00DD010662DA}",   // space in a group
  };
  std::string failure;
  for (const char16_t* t : kTexts) {
    const ds_string text = t;
    GUID ole{};
    const HRESULT hr = CLSIDFromString(Wide(text), &ole);
    const bool oursZero = GuidFromString(text).IsNull();
    // Every text that goes wrong is listed, with a note for each side that did not refuse it.
    if (SUCCEEDED(hr) || !oursZero) {
      if (!failure.empty()) failure += "; ";
      failure += '"';
      failure += ToUtf8(text);
      failure += '"';
      if (SUCCEEDED(hr)) failure += " OLE accepts";
      if (!oursZero) failure += " ours not zero";
    }
  }
  log.Report("GuidFromString: malformed texts give the zero GUID (CLSIDFromString refuses)",
             failure.empty(),
             failure.empty() ? std::to_string(std::size(kTexts)) + " texts" : failure);
}

void CheckFormatting(CheckLog& log) {
  samples::Generator g(0x6D1E);
  std::string failure;
  // Ends at the first difference, which is the one reported.
  for (int i = 0; i < 200 && failure.empty(); ++i) {
    const Guid id = RandomGuid(g);
    const GUID ole = ToOle(id);
    // The text has 32 hex digits, 4 hyphens and 2 braces, 38 characters, plus the terminator.
    // StringFromGUID2 counts the terminator in its result, so success is 39; with a smaller buffer
    // it returns 0.
    wchar_t buf[39] = {};
    const int n = StringFromGUID2(ole, buf, 39);
    // Copies up to the terminator. The zeroed buffer makes this an empty text if the call wrote
    // nothing.
    const ds_string theirs(reinterpret_cast<const char16_t*>(buf));
    const ds_string ours = GuidToString(id);
    if (n != 39 || ours != theirs) failure = ToUtf8(ours) + " vs " + ToUtf8(theirs);
  }
  log.Report("GuidToString: same text as StringFromGUID2", failure.empty(),
             failure.empty() ? "200 GUIDs" : failure);
}

}  // namespace

void CheckGuidsAgainstOle(CheckLog& log) {
  // A text that is not a GUID is tried as a program id, which reads the registry.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CheckValid(log);
  CheckMalformed(log);
  CheckFormatting(log);
  // Every successful CoInitializeEx needs its own CoUninitialize, also when it returns S_FALSE
  // because COM was already up on this thread. A failed call must not be balanced.
  if (SUCCEEDED(init)) CoUninitialize();
}
