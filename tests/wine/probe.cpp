// Looks at and pokes the player from outside, as another program would:
// finds windows, reads and writes the registry, posts messages, starts the
// player with an exact command line, closes message boxes and reads the
// resources of a program file. Prints UTF-8 lines of key=value words.
//
//   probe find CLASS [--timeout MS] [--visible 0|1] [--top 0|1] [--not-pid PID]
//                                        first window of CLASS anywhere that is so
//   probe gone CLASS [--timeout MS]      succeeds once no window of CLASS is left
//   probe count CLASS
//   probe post CLASS MESSAGE             PostMessage(MESSAGE, 0, 0) to the first one
//   probe raise CLASS                    moves it to the top of its siblings and
//                                        reports whether it got there
//   probe reg-list KEY                   values under HKEY_CURRENT_USER\KEY
//   probe reg-delete-key KEY
//   probe reg-set-sz KEY NAME TEXT       REG_SZ with its terminating null
//   probe reg-set-dword KEY NAME N       REG_DWORD
//   probe reg-delete KEY NAME
//   probe reg-set KEY NAME TYPE HEX      any type (REG_SZ 1, REG_BINARY 3, REG_QWORD 11 ...)
//                                        with the bytes in hex: "-" for none, "HEX*N" for
//                                        those bytes N times
//   probe full-path FILE                 the file's full Windows path
//   probe msgbox TEXT [--timeout MS]     finds a message box showing TEXT, closes it
//   probe launch EXE TAIL [--timeout MS] starts '"EXE" TAIL' exactly, waits for its host
//                                        window, closes it and reports the exit code
//   probe resources EXE                  the program's icon, banner, manifest, scene, strings,
//                                        dialogs, menus
//   probe memory CLASS                   memory, handle and GUI object counters of the
//                                        process that owns the first window of CLASS
//   probe processes EXE-NAME             how many processes run that program file
//   probe signal EVENT                   sets a named event that another program made
//   probe display-modes                  the display modes the adapter lists
//   probe display-mode W H [BITS]        changes the display mode ("reset": back to the stored one)
//   probe dialog-texts [--timeout MS]    the player's settings dialog: title and visibility, then
//                                        one line per control (id, class, text, checked state,
//                                        selection, entries, slider position)
//   probe dialog-click ID                clicks a button or checkbox of the dialog (BM_CLICK)
//   probe dialog-select ID INDEX         chooses entry INDEX of a drop-down list, as the user's
//                                        choice does (CB_SETCURSEL, then CBN_SELENDOK)
//   probe dialog-slide ID POS            moves a slider to POS and tells its page, as a drag does
//   probe dialog-tab INDEX               selects a tab, with the notifications a click sends
//   probe dialog-close                   the dialog's close box (SC_CLOSE)
//   probe dialog-shot FILE.bmp           the dialog as the screen shows it, as a 24-bit BMP
//   probe post-args CLASS MESSAGE WPARAM LPARAM [MESSAGE WPARAM LPARAM]...
//                                        posts them in order to the first (visible) window of CLASS
//   probe tray-click MOUSE               the taskbar sends MOUSE (514, 517 ...) to the last icon
//   probe dialog-state ID...             check state and selection of the host's dialog controls
//   probe record-args FILE ARGS...       appends its command line to FILE (a browser stand-in)
//   probe post-command CLASS ID          PostMessage(WM_COMMAND, ID, 0) to the first one
//   probe desktop-icon NAME [--player]   position, icon rectangle and selection of the item
//                                        NAME in the desktop's icon list (read in the shell's
//                                        process), or in the player's second view; the list's
//                                        visibility and extended style
//   probe move-icon NAME X Y [--player]  moves that item (as a drop in the view would)
//   probe mouse-drag X1 Y1 X2 Y2         presses the left button at (X1, Y1), moves to
//                                        (X2, Y2) in steps and lets go (screen pixels)
//   probe window-at X Y                  the window under that screen point
//
// Exit code 0 when the thing looked for was found or done, 1 when not, 2 on bad use.

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/probe_util.h"

namespace {

std::string Describe(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  // GA_PARENT gives the real parent and never the owner, as GetParent can. For a top-level window
  // that is the desktop, which is turned into null here so that it prints as "-".
  HWND parent = GetAncestor(h, GA_PARENT);
  if (parent == GetDesktopWindow()) parent = nullptr;
  HWND grand = parent ? GetAncestor(parent, GA_PARENT) : nullptr;
  if (grand == GetDesktopWindow()) grand = nullptr;
  // Holds only the numbers, whose length is bounded. The title and class names have no such bound
  // in common and are joined as strings below.
  char buf[256];
  std::snprintf(buf, sizeof buf, " rect=%ld,%ld,%ld,%ld size=%ldx%ld visible=%d top=%d pid=%lu",
                r.left, r.top, r.right, r.bottom, r.right - r.left, r.bottom - r.top,
                IsWindowVisible(h) ? 1 : 0, GetWindow(h, GW_HWNDPREV) ? 0 : 1,
                static_cast<unsigned long>(pid));
  return "class=" + Utf8(ClassOf(h)) + " title=\"" + Utf8(TextOf(h)) +
         "\" parent=" + Utf8(ClassOf(parent)) + " grandparent=" + Utf8(ClassOf(grand)) + buf;
}

// --- registry

HKEY OpenKey(const std::wstring& key, bool create) {
  // Creating opens with full access and also makes missing parent keys; otherwise the key is
  // opened for reading only. The caller must close a handle that is not null.
  HKEY h = nullptr;
  const LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &h, nullptr)
                         : RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h);
  return rc == ERROR_SUCCESS ? h : nullptr;
}

int RegList(const std::wstring& key) {
  HKEY h = OpenKey(key, false);
  if (!h) {
    Out("missing-key");
    return 1;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // nameLen and size go in as capacities and come back as actual lengths, so they must be set
    // again for each value.
    DWORD nameLen = 256, type = 0;
    BYTE data[1024];
    DWORD size = sizeof data;
    if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::string line = Utf8(std::wstring(name, nameLen)) + "=";
    // A DWORD value whose size is not 4 falls through to the generic form below. The number is
    // printed as signed: 0xFFFFFFFF shows as -1.
    if (type == REG_DWORD && size == 4) {
      int32_t v;
      std::memcpy(&v, data, 4);
      line += "dword:" + std::to_string(v);
    } else if (type == REG_SZ) {
      // The size is in bytes and includes the null if the writer stored one: "abc" with its null
      // is 8 bytes, 4 characters, and 3 after the null is dropped.
      std::wstring text(reinterpret_cast<wchar_t*>(data), size / 2);
      if (!text.empty() && text.back() == L'\0') text.pop_back();
      line += "sz:" + Utf8(text);
    } else {
      // Other types show only their number and byte count, so two bytes of REG_BINARY print as
      // "type3:2".
      line += "type" + std::to_string(type) + ":" + std::to_string(size);
    }
    Out(line);
  }
  RegCloseKey(h);
  return 0;
}

// --- message boxes

// Only once it is shown: before that its controls may still be hidden.
HWND FindMessageBox(const std::wstring& text) {
  // "#32770" is the system's class for every dialog, so the text of a Static control is what tells
  // the wanted box from others.
  for (HWND h : WindowsOf(L"#32770")) {
    if (!IsWindowVisible(h)) continue;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (ClassOf(c) == L"Static" && TextOf(c) == text) return h;
    }
  }
  return nullptr;
}

// Polls FindMessageBox, describes the box, then closes it. All reading comes before the close,
// because the controls vanish with the box.
int MsgBox(const std::wstring& text, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  HWND box = nullptr;
  while (!(box = FindMessageBox(text))) {
    if (GetTickCount() - start >= timeoutMs) {
      Out("msgbox=none");
      return 1;
    }
    Sleep(50);
  }
  int icons = 0, buttons = 0;
  std::string buttonText;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::wstring cls = ClassOf(c);
    // An icon control that is shown and holds an icon.
    DWORD_PTR icon = 0;
    // The style's low bits hold the kind of Static control as a number, not as separate flags, so
    // they are masked and compared as a whole.
    if (cls == L"Static" && (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(c) &&
        SendMessageTimeoutW(c, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon) && icon) {
      ++icons;
    }
    if (cls == L"Button" && IsWindowVisible(c)) {
      ++buttons;
      if (!buttonText.empty()) buttonText += ',';
      buttonText += Utf8(TextOf(c));
    }
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(box, &pid);
  Out("msgbox=found caption=\"" + Utf8(TextOf(box)) + "\" icons=" + std::to_string(icons) +
      " buttons=\"" + buttonText + "\" pid=" + std::to_string(pid));
  // The same message that a click on OK sends to the dialog. It is posted, so the probe does not
  // wait for whatever the owner does once the box closes.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

// --- starting the player

int Launch(const std::wstring& exe, const std::wstring& tail, DWORD timeoutMs) {
  // The tail is appended untouched: C:\a b.exe with /p 1 becomes "C:\a b.exe" /p 1. The quotes
  // keep a path with spaces together as the first word, from which CreateProcessW takes the
  // program.
  std::wstring line = L"\"" + exe + L"\" " + tail;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const DWORD start = GetTickCount();
  // CreateProcessW may write into the command line, so it needs the string's own mutable buffer.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    Out("launch=failed");
    return 1;
  }
  Filter ofChild;
  // Limits the search to the new process, so a host window of an instance that was already running
  // is not mistaken for this one.
  ofChild.pid = pi.dwProcessId;
  HWND host = WaitFor(L"VrelManager", timeoutMs, ofChild);
  int result = 0;
  if (!host) {
    Out("window_ms=none");
    // The process is ended with code 99, which the exit line below then shows instead of a code of
    // the program's own.
    TerminateProcess(pi.hProcess, 99);
    result = 1;
  } else {
    // Counted from before the process was created, and coarse by the 20 ms step of WaitFor.
    Out("window_ms=" + std::to_string(GetTickCount() - start));
    PostMessageW(host, WM_CLOSE, 0, 0);
  }
  // 259 is STILL_ACTIVE. It is printed when the process has not ended within 10 seconds after the
  // close request; the return value depends only on whether the window appeared.
  DWORD code = 259;
  if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  Out("exit=" + std::to_string(code));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

// --- resources

std::wstring StringFromBlock(const BYTE* p, DWORD size, unsigned entry) {
  // A string block is a run of entries, each a 16-bit length followed by that many UTF-16 units
  // without a null. Entries have no index, so all earlier ones must be stepped over to reach the
  // wanted one.
  DWORD at = 0;
  for (unsigned i = 0; i <= entry; ++i) {
    if (at + 2 > size) return L"<cut>";
    const WORD len = static_cast<WORD>(p[at] | (p[at + 1] << 8));
    at += 2;
    // A length of 5 at the start of a 10-byte block would need 2 + 10 = 12 bytes, so it gives
    // "<cut>" instead of reading past the end.
    if (at + 2u * len > size) return L"<cut>";
    if (i == entry) return std::wstring(reinterpret_cast<const wchar_t*>(p + at), len);
    at += 2u * len;
  }
  return {};
}

// A lang of 0xFFFF leaves the choice to the system's usual language search; any other value must
// match exactly. The two find functions take name and type in opposite order. The result points
// into the loaded module, so it is valid only until FreeLibrary and is not freed.
const BYTE* Resource(HMODULE m, LPCWSTR type, LPCWSTR name, WORD lang, DWORD* size) {
  HRSRC r = lang == 0xFFFF ? FindResourceW(m, name, type) : FindResourceExW(m, type, name, lang);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(m, r);
  *size = SizeofResource(m, r);
  return g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
}

// Calls itself for submenus and extends the position path: item 2 in the submenu at position 3
// prints as "3.2".
void MenuLines(HMENU menu, const std::string& lang, const std::string& prefix) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    wchar_t text[256] = L"";
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    const std::string pos = prefix + std::to_string(i);
    HMENU sub = GetSubMenu(menu, i);
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    // The submenu test must come first. For a submenu GetMenuState puts the item count in the high
    // byte, so one with 8 items gives 0x0800, which equals MF_SEPARATOR.
    std::string id = sub                      ? "sub"
                     : (state & MF_SEPARATOR) ? "separator"
                                              : std::to_string(GetMenuItemID(menu, i));
    Out("menu " + lang + " " + pos + " " + id + " " + Utf8(text));
    if (sub) MenuLines(sub, lang, pos + ".");
  }
}

int Resources(const std::wstring& exe) {
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    Out("resources=unreadable");
    return 1;
  }
  DWORD size = 0;
  // Icon group 101: the sizes it holds.
  if (const BYTE* g = Resource(m, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(101), 0xFFFF, &size)) {
    const int count = g[4] | (g[5] << 8);
    std::string sizes;
    for (int i = 0; i < count && 6u + 14u * (i + 1) <= size; ++i) {
      if (i) sizes += ',';
      sizes += std::to_string(g[6 + 14 * i] ? g[6 + 14 * i] : 256);
    }
    Out("icon 101 sizes=" + sizes);
  } else {
    Out("icon 101 missing");
  }
  if (const BYTE* p = Resource(m, L"DDS", MAKEINTRESOURCEW(110), 0xFFFF, &size)) {
    const bool png = size > 33 && !std::memcmp(p, "\x89PNG\r\n\x1a\n", 8);
    const unsigned w = png ? (p[16] << 24 | p[17] << 16 | p[18] << 8 | p[19]) : 0;
    const unsigned h = png ? (p[20] << 24 | p[21] << 16 | p[22] << 8 | p[23]) : 0;
    Out(std::string("banner 110 ") + (png ? "png" : "other") + " " + std::to_string(w) + "x" +
        std::to_string(h) + " colortype=" + std::to_string(png ? p[25] : 0));
  } else {
    Out("banner 110 missing");
  }
  // The application manifest: which common controls and DPI awareness it asks for.
  if (const BYTE* p = Resource(m, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), 0xFFFF, &size)) {
    const std::string text(reinterpret_cast<const char*>(p), size);
    const auto has = [&](const char* s) { return text.find(s) != std::string::npos ? "1" : "0"; };
    const size_t controls = text.find("\"Microsoft.Windows.Common-Controls\"");
    const size_t end = controls == std::string::npos ? controls : text.find("/>", controls);
    const bool v6 =
        end != std::string::npos &&
        text.substr(controls, end - controls).find("version=\"6.0.0.0\"") != std::string::npos;
    Out(std::string("manifest 1 common-controls-6=") + (v6 ? "1" : "0") +
        " permonitorv2=" + has(">PerMonitorV2<") + " dpiaware=" + has(">true</dpiAware>"));
  } else {
    Out("manifest 1 missing");
  }
  if (Resource(m, L"DDS", MAKEINTRESOURCEW(107), 0xFFFF, &size)) {
    Out("scene 107 bytes=" + std::to_string(size));
  } else {
    Out("scene 107 missing");
  }
  const WORD langs[] = {1033, 1031, 1036, 1034};
  const unsigned ids[] = {3,   5,   300, 301, 302, 303, 304, 305, 306, 308, 309, 310, 311, 312,
                          313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326};
  for (WORD lang : langs) {
    const std::string l = std::to_string(lang);
    for (unsigned id : ids) {
      const BYTE* block =
          Resource(m, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), lang, &size);
      Out("string " + l + " " + std::to_string(id) + " " +
          (block ? Utf8(StringFromBlock(block, size, id % 16)) : std::string("<missing>")));
    }
    // The settings dialog and its pages (English only): the template's header.
    for (unsigned dialog : {108u, 113u, 114u, 115u}) {
      const BYTE* t = Resource(m, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(dialog), lang, &size);
      if (!t) continue;
      DWORD exStyle = 0, style = 0;
      WORD items = 0, cx = 0, cy = 0;
      const bool extended = size >= 26 && t[2] == 0xFF && t[3] == 0xFF;
      if (extended) {
        std::memcpy(&exStyle, t + 8, 4);
        std::memcpy(&style, t + 12, 4);
        std::memcpy(&items, t + 16, 2);
        std::memcpy(&cx, t + 22, 2);
        std::memcpy(&cy, t + 24, 2);
      }
      char line[160];
      std::snprintf(line, sizeof line,
                    "dialog %u %s %s style=0x%lX exstyle=0x%lX items=%u size=%ux%u", dialog,
                    l.c_str(), extended ? "ex" : "plain", static_cast<unsigned long>(style),
                    static_cast<unsigned long>(exStyle), items, cx, cy);
      Out(line);
    }
    if (const BYTE* menu = Resource(m, MAKEINTRESOURCEW(4), MAKEINTRESOURCEW(102), lang, &size)) {
      HMENU h = LoadMenuIndirectW(menu);
      if (HMENU popup = h ? GetSubMenu(h, 0) : nullptr) MenuLines(popup, l, "");
      if (h) DestroyMenu(h);
    } else {
      Out("menu " + l + " missing");
    }
  }
  FreeLibrary(m);
  return 0;
}

// --- processes

int Memory(const std::wstring& cls) {
  auto found = WindowsOf(cls);
  if (found.empty()) {
    Out("memory=none");
    return 1;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(found.front(), &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) {
    Out("memory=unreadable pid=" + std::to_string(pid));
    return 1;
  }
  PROCESS_MEMORY_COUNTERS_EX counters{};
  // The size tells the function that it got the extended structure, the one with PrivateUsage,
  // although the pointer is cast to the shorter type.
  counters.cb = sizeof counters;
  const bool read = K32GetProcessMemoryInfo(
      process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  DWORD handles = 0;
  GetProcessHandleCount(process, &handles);
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  // Closed only after the last counter is read, and before the result is tested, so both outcomes
  // release the handle.
  CloseHandle(process);
  if (!read) {
    Out("memory=unreadable pid=" + std::to_string(pid));
    return 1;
  }
  const auto kb = [](SIZE_T bytes) { return std::to_string(bytes / 1024); };
  Out("pid=" + std::to_string(pid) + " private_kb=" + kb(counters.PrivateUsage) + " working_kb=" +
      kb(counters.WorkingSetSize) + " peak_working_kb=" + kb(counters.PeakWorkingSetSize) +
      " pagefile_kb=" + kb(counters.PagefileUsage) + " handles=" + std::to_string(handles) +
      " gdi=" + std::to_string(gdi) + " user=" + std::to_string(user));
  return 0;
}

// Finding no process is still a success with "processes=0"; 1 is returned only when no snapshot
// can be taken. The name is compared without regard to case and without a folder.
int Processes(const std::wstring& exeName) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  int count = 0;
  std::string pids;
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
    if (lstrcmpiW(entry.szExeFile, exeName.c_str()) != 0) continue;
    ++count;
    if (!pids.empty()) pids += ',';
    pids += std::to_string(entry.th32ProcessID);
  }
  CloseHandle(snap);
  Out("processes=" + std::to_string(count) + (pids.empty() ? "" : " pids=" + pids));
  return 0;
}

// --- display modes

int DisplayModes() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  // The index runs from 0 until the system has no further mode, which ends the loop.
  for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
    Out("mode " + std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
        std::to_string(mode.dmBitsPerPel) + " " + std::to_string(mode.dmDisplayFrequency) + "Hz");
  }
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    Out("current " + std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) +
        "x" + std::to_string(mode.dmBitsPerPel));
  }
  return 0;
}

// Reads argv[2] unchecked, relying on main to have refused fewer than three arguments. A width
// without a height returns 2.
int DisplayMode(int argc, char** argv) {
  LONG rc;
  if (!std::strcmp(argv[2], "reset")) {
    rc = ChangeDisplaySettingsW(nullptr, 0);
  } else {
    if (argc < 4) return 2;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    mode.dmPelsHeight = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    // Only members named in dmFields are applied, so the colour depth joins them only when it was
    // given.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (argc >= 5) {
      mode.dmBitsPerPel = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
      mode.dmFields |= DM_BITSPERPEL;
    }
    // CDS_FULLSCREEN makes the change temporary and leaves the stored mode alone, which is what
    // lets "reset" return to it.
    rc = ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
  }
  Out("change=" + std::to_string(rc));
  return rc == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

// "0a0b" is two bytes, "0a0b*1000" those two a thousand times, "-" none.
std::vector<BYTE> FromHex(const char* text) {
  std::vector<BYTE> bytes;
  if (!std::strcmp(text, "-")) return bytes;
  const char* p = text;
  // Takes two digits at a time and stops at the star or at the end; a single leftover digit adds
  // no byte.
  for (; p[0] && p[1] && p[0] != '*'; p += 2) {
    const char pair[3] = {p[0], p[1], 0};
    bytes.push_back(static_cast<BYTE>(std::strtoul(pair, nullptr, 16)));
  }
  if (*p == '*') {
    const size_t times = std::strtoul(p + 1, nullptr, 10), once = bytes.size();
    // For "0a0b*3" the size goes from 2 to 6 and each new byte copies the one 2 places before it,
    // which is already filled by then. A count of 0 leaves no bytes.
    bytes.resize(once * times);
    for (size_t i = once; i < bytes.size(); ++i) bytes[i] = bytes[i - once];
  }
  return bytes;
}

// Searches from index from on, so earlier arguments are never taken for the option; launch passes
// 4 to protect its TAIL. The first match wins, and an option without a value after it is ignored.
DWORD TimeoutArg(int argc, char** argv, int from, DWORD fallback) {
  for (int i = from; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--timeout"))
      return static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  return fallback;
}

// --- the settings dialog

// The player's settings dialog: a dialog window holding the tab control 1025.
HWND FindSettingsDialog(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    for (HWND h : WindowsOf(L"#32770")) {
      HWND tab = GetDlgItem(h, 1025);
      if (tab && ClassOf(tab) == L"SysTabControl32") return h;
    }
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}

// The control with that id on the dialog or on one of its pages.
HWND FindDialogControlOf(HWND dialog, int id) {
  if (HWND h = GetDlgItem(dialog, id)) return h;
  for (HWND h : AllWindows()) {
    if (ClassOf(h) == L"#32770" && IsChild(dialog, h)) {
      if (HWND c = GetDlgItem(h, id)) return c;
    }
  }
  return nullptr;
}

LRESULT SendTo(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, msg, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

std::wstring ComboEntries(HWND combo) {
  std::wstring all;
  const LRESULT n = SendTo(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t text[512] = L"";
    const LRESULT len = SendTo(combo, CB_GETLBTEXTLEN, i, 0);
    if (len > 0 && len < 512) SendTo(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    if (i) all += L'|';
    all += text;
  }
  return all;
}

// Tab texts live in the player's memory: read them through a buffer there.
std::wstring TabTexts(HWND tab) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tab, &pid);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return L"<unreadable>";
  constexpr SIZE_T kTextChars = 256;
  auto* remote = static_cast<BYTE*>(VirtualAllocEx(
      process, nullptr, sizeof(TCITEMW) + 2 * kTextChars, MEM_COMMIT, PAGE_READWRITE));
  std::wstring all;
  const LRESULT n = SendTo(tab, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; remote && i < n; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TCITEMW));
    item.cchTextMax = kTextChars;
    wchar_t text[kTextChars] = L"";
    SIZE_T done = 0;
    WriteProcessMemory(process, remote, &item, sizeof item, &done);
    WriteProcessMemory(process, remote + sizeof(TCITEMW), text, sizeof text, &done);
    if (SendTo(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(remote)) > 0)
      ReadProcessMemory(process, remote + sizeof(TCITEMW), text, sizeof text - 2, &done);
    if (i) all += L'|';
    all += text;
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return all;
}

int DialogTexts(DWORD timeoutMs) {
  HWND dialog = FindSettingsDialog(timeoutMs);
  if (!dialog) {
    Out("dialog=none");
    return 1;
  }
  RECT r{};
  GetWindowRect(dialog, &r);
  char rect[96];
  std::snprintf(rect, sizeof rect, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  const bool topmost = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  Out("dialog visible=" + std::to_string(IsWindowVisible(dialog) ? 1 : 0) +
      " topmost=" + std::to_string(topmost ? 1 : 0) + " rect=" + rect + " title=\"" +
      Utf8(TextOf(dialog)) + "\"");
  std::vector<HWND> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (HWND c : controls) {
    const std::wstring cls = ClassOf(c);
    const int id = GetDlgCtrlID(c);
    std::string line;
    if (cls == L"#32770") {
      // A page: named by the first control on it.
      HWND first = GetWindow(c, GW_CHILD);
      line = "page first=" + std::to_string(first ? GetDlgCtrlID(first) : 0);
    } else {
      line = "control " + std::to_string(id) + " " + Utf8(cls);
      if (cls != L"ComboBox" && cls != L"msctls_trackbar32" && cls != L"SysTabControl32")
        line += " text=\"" + Utf8(TextOf(c)) + "\"";
    }
    line += " visible=" + std::to_string(IsWindowVisible(c) ? 1 : 0);
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    if (cls == L"Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
      line += " checked=" + std::to_string(SendTo(c, BM_GETCHECK, 0, 0));
    if (cls == L"ComboBox") {
      line += " selection=" + std::to_string(SendTo(c, CB_GETCURSEL, 0, 0)) + " entries=\"" +
              Utf8(ComboEntries(c)) + "\"";
    }
    if (cls == L"SysTabControl32") {
      line += " selection=" + std::to_string(SendTo(c, TCM_GETCURSEL, 0, 0)) + " tabs=\"" +
              Utf8(TabTexts(c)) + "\"";
    }
    if (cls == L"msctls_trackbar32") {
      line += " position=" + std::to_string(SendTo(c, TBM_GETPOS, 0, 0)) +
              " range=" + std::to_string(SendTo(c, TBM_GETRANGEMIN, 0, 0)) + "-" +
              std::to_string(SendTo(c, TBM_GETRANGEMAX, 0, 0));
    }
    Out(line);
  }
  return 0;
}

// Finds the control or says why not; null when the command cannot go on.
HWND DialogControlArg(const char* idText, HWND* dialogOut = nullptr) {
  HWND dialog = FindSettingsDialog(5000);
  HWND control = dialog ? FindDialogControlOf(dialog, std::atoi(idText)) : nullptr;
  if (!control) Out(dialog ? "control=none" : "dialog=none");
  if (dialogOut) *dialogOut = dialog;
  return control;
}

int DialogClick(const char* idText) {
  HWND control = DialogControlArg(idText);
  if (!control) return 1;
  if (SendTo(control, BM_CLICK, 0, 0) < 0) return 1;
  Out("checked=" + std::to_string(SendTo(control, BM_GETCHECK, 0, 0)));
  return 0;
}

int DialogSelect(const char* idText, int index) {
  HWND combo = DialogControlArg(idText);
  if (!combo) return 1;
  if (SendTo(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != index) {
    Out("select=failed");
    return 1;
  }
  const int id = GetDlgCtrlID(combo);
  SendTo(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK),
         reinterpret_cast<LPARAM>(combo));
  Out("selection=" + std::to_string(SendTo(combo, CB_GETCURSEL, 0, 0)));
  return 0;
}

int DialogSlide(const char* idText, int position) {
  HWND slider = DialogControlArg(idText);
  if (!slider) return 1;
  SendTo(slider, TBM_SETPOS, TRUE, position);
  const LRESULT now = SendTo(slider, TBM_GETPOS, 0, 0);
  SendTo(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, now),
         reinterpret_cast<LPARAM>(slider));
  Out("position=" + std::to_string(now));
  return 0;
}

int DialogTab(int index) {
  HWND tab = DialogControlArg("1025");
  if (!tab) return 1;
  // TCM_SETCURFOCUS sends TCN_SELCHANGING and TCN_SELCHANGE as a click does.
  SendTo(tab, TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
  const LRESULT now = SendTo(tab, TCM_GETCURSEL, 0, 0);
  Out("tab=" + std::to_string(now));
  return now == index ? 0 : 1;
}

int DialogClose() {
  HWND dialog = FindSettingsDialog(5000);
  if (!dialog) {
    Out("dialog=none");
    return 1;
  }
  return SendTo(dialog, WM_SYSCOMMAND, SC_CLOSE, 0) < 0 ? 1 : 0;
}

// What the screen shows where the dialog is: copied from the screen's device
// context (under Wine, the X display), bottom-up 24-bit rows.
int DialogShot(const std::wstring& file) {
  HWND dialog = FindSettingsDialog(5000);
  if (!dialog || !IsWindowVisible(dialog)) {
    Out(dialog ? "dialog=hidden" : "dialog=none");
    return 1;
  }
  RECT r{};
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, old);
  }
  const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  const DWORD imageBytes = stride * static_cast<DWORD>(h);
  bool written = false;
  if (copied) {
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageBytes;
    if (FILE* f = _wfopen(file.c_str(), L"wb")) {
      written = std::fwrite(&header, sizeof header, 1, f) == 1 &&
                std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
                std::fwrite(bits, 1, imageBytes, f) == imageBytes;
      written = std::fclose(f) == 0 && written;
    }
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  Out("shot=" + std::to_string(w) + "x" + std::to_string(h) + (written ? "" : " failed"));
  return written ? 0 : 1;
}

// --- the desktop's icon list

// The icon list of the desktop's view, "Progman" first, then "WorkerW"; or
// the list of the player's second view inside its host window.
HWND DesktopIconList(bool player) {
  const std::initializer_list<const wchar_t*> desktop = {L"Progman", L"WorkerW"};
  const std::initializer_list<const wchar_t*> host = {L"VrelManager"};
  for (const wchar_t* holder : player ? host : desktop) {
    for (HWND top : WindowsOf(holder)) {
      if (HWND view = FindWindowExW(top, nullptr, L"SHELLDLL_DefView", nullptr)) {
        if (HWND list = FindWindowExW(view, nullptr, L"SysListView32", nullptr)) return list;
      }
    }
  }
  return nullptr;
}

// The item's text, position and icon part, through memory in the list's
// process; with `moveTo`, the item is moved there first.
int DesktopIcon(const std::wstring& name, bool player, const POINT* moveTo = nullptr) {
  HWND list = DesktopIconList(player);
  DWORD pid = 0;
  if (!list || !GetWindowThreadProcessId(list, &pid)) {
    Out("icon=none");
    return 1;
  }
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return 1;
  constexpr size_t kText = 260;
  auto* area = static_cast<BYTE*>(
      VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  int status = 1;
  if (area) {
    BYTE* text = area + 1024;
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n && status != 0; ++i) {
      LVITEMW item{};
      item.pszText = reinterpret_cast<LPWSTR>(text);
      item.cchTextMax = kText;
      wchar_t got[kText] = {};
      SIZE_T done = 0;
      if (!WriteProcessMemory(process, area, &item, sizeof item, &done)) break;
      if (SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(area)) <= 0) continue;
      if (!ReadProcessMemory(process, text, got, sizeof got, &done)) continue;
      got[kText - 1] = 0;
      if (name != got) continue;
      if (moveTo) {
        SendMessageW(list, LVM_SETITEMPOSITION, i, MAKELPARAM(moveTo->x, moveTo->y));
      }
      POINT p{};
      RECT r{LVIR_ICON, 0, 0, 0};
      WriteProcessMemory(process, area, &r, sizeof r, &done);
      SendMessageW(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(area));
      ReadProcessMemory(process, area, &r, sizeof r, &done);
      SendMessageW(list, LVM_GETITEMPOSITION, i, reinterpret_cast<LPARAM>(area));
      ReadProcessMemory(process, area, &p, sizeof p, &done);
      Out("index=" + std::to_string(i) + " x=" + std::to_string(p.x) + " y=" + std::to_string(p.y) +
          " icon=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
          std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) +
          " visible=" + (IsWindowVisible(list) ? "1" : "0") +
          " selected=" + (SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) ? "1" : "0") +
          " style=" + std::to_string(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)));
      status = 0;
    }
    VirtualFreeEx(process, area, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  if (status != 0) Out("icon=none");
  return status;
}

void MouseTo(int x, int y, DWORD flags) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = static_cast<LONG>((x * 65535LL + w / 2) / (w - 1));
  in.mi.dy = static_cast<LONG>((y * 65535LL + h / 2) / (h - 1));
  in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
  SendInput(1, &in, sizeof in);
  Sleep(30);
}

int MouseDrag(int x1, int y1, int x2, int y2) {
  MouseTo(x1, y1, 0);
  MouseTo(x1, y1, MOUSEEVENTF_LEFTDOWN);
  constexpr int kSteps = 12;
  for (int i = 1; i <= kSteps; ++i) {
    MouseTo(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps, 0);
  }
  MouseTo(x2, y2, MOUSEEVENTF_LEFTUP);
  return 0;
}

// --- the tray icon, its menu and the settings dialog's controls

// Posts each MESSAGE WPARAM LPARAM triple, in order, to the first visible
// window of CLASS, else its first one (so a command can follow a message with
// nothing between them, and keys reach the menu on screen).
int PostArgs(const std::wstring& cls, int argc, char** argv) {
  auto found = WindowsOf(cls);
  if (found.empty() || argc < 6 || (argc - 3) % 3 != 0) return 1;
  HWND target = found.front();
  for (HWND h : found) {
    if (IsWindowVisible(h)) {
      target = h;
      break;
    }
  }
  for (int i = 3; i + 2 < argc; i += 3) {
    const UINT msg = static_cast<UINT>(std::strtoul(argv[i], nullptr, 0));
    const WPARAM w = static_cast<WPARAM>(std::strtoull(argv[i + 1], nullptr, 0));
    const LPARAM l = static_cast<LPARAM>(std::strtoll(argv[i + 2], nullptr, 0));
    if (!PostMessageW(target, msg, w, l)) return 1;
  }
  return 0;
}

// Asks every taskbar to send MOUSE to the last icon added, as a click would
// (the stand-in shell's "PellucideTrayClick"; Wine's own ignores it).
int TrayClick(const char* mouse) {
  const UINT click = RegisterWindowMessageW(L"PellucideTrayClick");
  auto trays = WindowsOf(L"Shell_TrayWnd");
  if (!click || trays.empty()) return 1;
  const LPARAM m = static_cast<LPARAM>(std::strtol(mouse, nullptr, 0));
  for (HWND tray : trays) PostMessageW(tray, click, 0, m);
  return 0;
}

// The settings dialog's controls (on the dialog or its pages): the check
// state and selection of each control ID. "dialog=none" when there is none.
int DialogState(int argc, char** argv) {
  HWND dialog = FindSettingsDialog(0);
  if (!dialog) {
    Out("dialog=none");
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int id = static_cast<int>(std::strtol(argv[i], nullptr, 10));
    HWND control = FindDialogControlOf(dialog, id);
    char line[128];
    std::snprintf(line, sizeof line, "control=%d exists=%d check=%lld sel=%lld", id,
                  control ? 1 : 0,
                  control ? static_cast<long long>(SendTo(control, BM_GETCHECK, 0, 0)) : -1,
                  control ? static_cast<long long>(SendTo(control, CB_GETCURSEL, 0, 0)) : -1);
    Out(line);
  }
  return 0;
}

// Stands in for a browser: appends the command line it was started with and
// its arguments to FILE.
int RecordArgs(const std::wstring& file, int argc, char** argv) {
  FILE* f = _wfopen(file.c_str(), L"ab");
  if (!f) return 1;
  std::string line = "started argc=" + std::to_string(argc - 3) + " args=";
  for (int i = 3; i < argc; ++i) line += std::string("[") + argv[i] + "]";
  std::fprintf(f, "%s\ncommand-line %s\n", line.c_str(), Utf8(GetCommandLineW()).c_str());
  std::fclose(f);
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: probe find|gone|count|post|raise|reg-list|reg-delete-key|reg-set-sz|reg-set-dword|"
      "reg-delete|reg-set|full-path|msgbox|launch|resources|memory|processes|signal|"
      "display-modes|display-mode|dialog-texts|dialog-click|dialog-select|dialog-slide|"
      "dialog-tab|dialog-close|dialog-shot|post-args|tray-click|dialog-state|record-args|post-"
      "command|desktop-icon|mouse-drag ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && !std::strcmp(argv[1], "display-modes")) return DisplayModes();
  if (argc >= 2 && !std::strcmp(argv[1], "dialog-texts"))
    return DialogTexts(TimeoutArg(argc, argv, 2, 0));
  if (argc == 2 && !std::strcmp(argv[1], "dialog-close")) return DialogClose();
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  const std::wstring arg = Widen(argv[2]);

  if (cmd == "find") {
    Filter filter;
    for (int i = 3; i + 1 < argc; ++i) {
      const std::string opt = argv[i];
      const unsigned long v = std::strtoul(argv[i + 1], nullptr, 10);
      if (opt == "--visible") filter.visible = static_cast<int>(v);
      if (opt == "--top") filter.top = static_cast<int>(v);
      if (opt == "--not-pid") filter.notPid = static_cast<DWORD>(v);
    }
    HWND h = WaitFor(arg, TimeoutArg(argc, argv, 3, 0), filter);
    if (!h) {
      Out("found=none");
      return 1;
    }
    Out(Describe(h));
    return 0;
  }
  if (cmd == "gone") {
    const DWORD timeout = TimeoutArg(argc, argv, 3, 0);
    const DWORD start = GetTickCount();
    while (!WindowsOf(arg).empty()) {
      if (GetTickCount() - start >= timeout) return 1;
      Sleep(20);
    }
    return 0;
  }
  if (cmd == "count") {
    Out(std::to_string(WindowsOf(arg).size()));
    return 0;
  }
  if (cmd == "post" && argc >= 4) {
    auto found = WindowsOf(arg);
    if (found.empty()) return 1;
    return PostMessageW(found.front(), static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)), 0, 0)
               ? 0
               : 1;
  }
  if (cmd == "raise") {
    auto found = WindowsOf(arg);
    if (found.empty()) return 1;
    SetWindowPos(found.front(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const bool onTop = GetWindow(found.front(), GW_HWNDPREV) == nullptr;
    Out(onTop ? "raised=1" : "raised=0");
    return onTop ? 0 : 1;
  }
  if (cmd == "reg-list") return RegList(arg);
  if (cmd == "reg-delete-key") {
    const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, arg.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  if (cmd == "reg-set-sz" && argc >= 5) {
    HKEY h = OpenKey(arg, true);
    if (!h) return 1;
    const std::wstring name = Widen(argv[3]), text = Widen(argv[4]);
    const LONG rc =
        RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (cmd == "reg-set-dword" && argc >= 5) {
    HKEY h = OpenKey(arg, true);
    if (!h) return 1;
    const DWORD value = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
    const LONG rc = RegSetValueExW(h, Widen(argv[3]).c_str(), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (cmd == "reg-delete" && argc >= 4) {
    HKEY h = OpenKey(arg, true);
    if (!h) return 1;
    const LONG rc = RegDeleteValueW(h, Widen(argv[3]).c_str());
    RegCloseKey(h);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  if (cmd == "reg-set" && argc >= 6) {
    HKEY h = OpenKey(arg, true);
    if (!h) return 1;
    const std::vector<BYTE> bytes = FromHex(argv[5]);
    const LONG rc = RegSetValueExW(h, Widen(argv[3]).c_str(), 0,
                                   static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0)),
                                   bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (cmd == "memory") return Memory(arg);
  if (cmd == "processes") return Processes(arg);
  if (cmd == "signal") {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, arg.c_str());
    if (!event) {
      Out("signal=none");
      return 1;
    }
    const BOOL set = SetEvent(event);
    CloseHandle(event);
    return set ? 0 : 1;
  }
  if (cmd == "display-mode") return DisplayMode(argc, argv);
  if (cmd == "full-path") {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(arg.c_str(), MAX_PATH * 2, buf, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return 1;
    Out(Utf8(std::wstring(buf, n)));
    return 0;
  }
  if (cmd == "msgbox") return MsgBox(arg, TimeoutArg(argc, argv, 3, 10000));
  if (cmd == "launch" && argc >= 4)
    return Launch(arg, Widen(argv[3]), TimeoutArg(argc, argv, 4, 15000));
  if (cmd == "resources") return Resources(arg);
  if (cmd == "dialog-click") return DialogClick(argv[2]);
  if (cmd == "dialog-select" && argc >= 4) return DialogSelect(argv[2], std::atoi(argv[3]));
  if (cmd == "dialog-slide" && argc >= 4) return DialogSlide(argv[2], std::atoi(argv[3]));
  if (cmd == "dialog-tab") return DialogTab(std::atoi(argv[2]));
  if (cmd == "dialog-shot") return DialogShot(arg);
  if (cmd == "post-args") return PostArgs(arg, argc, argv);
  if (cmd == "tray-click") return TrayClick(argv[2]);
  if (cmd == "dialog-state") return DialogState(argc, argv);
  if (cmd == "record-args") return RecordArgs(arg, argc, argv);
  if (cmd == "post-command" && argc >= 4) {
    auto found = WindowsOf(arg);
    if (found.empty()) return 1;
    return PostMessageW(found.front(), WM_COMMAND, std::strtoul(argv[3], nullptr, 0), 0) ? 0 : 1;
  }
  if (cmd == "desktop-icon")
    return DesktopIcon(arg, argc >= 4 && !std::strcmp(argv[3], "--player"));
  if (cmd == "move-icon" && argc >= 5) {
    const POINT to{std::atoi(argv[3]), std::atoi(argv[4])};
    return DesktopIcon(arg, argc >= 6 && !std::strcmp(argv[5], "--player"), &to);
  }
  if (cmd == "window-at" && argc >= 4) {
    HWND h = WindowFromPoint(POINT{std::atoi(argv[2]), std::atoi(argv[3])});
    Out(h ? Describe(h) : "found=none");
    return h ? 0 : 1;
  }
  if (cmd == "mouse-drag" && argc >= 6) {
    return MouseDrag(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5]));
  }
  return Usage();
}
