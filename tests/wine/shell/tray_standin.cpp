/*
 * Registers a taskbar-class window that receives notification icon records by WM_COPYDATA, logs
 * them and keeps a list of the live icons. A registered click message makes it post a mouse
 * message to the icon added last, as a click on it would. Other messages go to the caller's
 * fallback procedure. The state is global to the file and is set before the window exists, because
 * creating the window already sends messages to TrayProc.
 */
#include "tests/wine/shell/tray_standin.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Wine's own record (not Windows' NOTIFYICONDATA): offsets in bytes.
constexpr size_t kWindowAt = 0x000, kIdAt = 0x004, kFlagsAt = 0x008, kCallbackAt = 0x00C;
constexpr size_t kTipAt = 0x010, kInfoAt = 0x118, kTimeoutAt = 0x318, kTitleAt = 0x31C;
constexpr size_t kInfoFlagsAt = 0x39C, kIconWidthAt = 0x3B0, kIconHeightAt = 0x3B4;
constexpr size_t kRecordSize = 960;
// Lengths in UTF-16 units, two bytes each: the info text takes 0x200 bytes, from 0x118 up to the
// timeout at 0x318.
constexpr size_t kTipChars = 128, kInfoChars = 256, kTitleChars = 64;

// The window and id together identify an icon; a zero callback means it takes no clicks.
struct Icon {
  uint32_t window = 0;
  uint32_t id = 0;
  uint32_t callback = 0;
};

WNDPROC g_fallback = nullptr;
TrayLogLine g_log = nullptr;
// Zero until registered; TrayProc tests for that so WM_NULL is not taken for a click.
UINT g_clickMessage = 0;
std::vector<Icon> g_icons;  // in the order they were added

uint32_t Word(const uint8_t* record, size_t at) {
  uint32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}

// A UTF-16 field up to its null (or its full length), as UTF-8.
std::string Text(const uint8_t* record, size_t at, size_t chars) {
  std::wstring w;
  for (size_t i = 0; i < chars; ++i) {
    wchar_t c;
    std::memcpy(&c, record + at + 2 * i, 2);
    if (!c) break;
    w.push_back(c);
  }
  // The count includes the terminator, so an empty text gives 1 and needs no second call.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 1 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

void Log(const std::string& line) {
  if (g_log) g_log(line.c_str());
}

// The pointer leads into g_icons and is good only until an icon is added or erased.
Icon* Find(uint32_t window, uint32_t id) {
  for (Icon& icon : g_icons) {
    if (icon.window == window && icon.id == id) return &icon;
  }
  return nullptr;
}

// Logs the record before judging it, so refused requests show up too. The result goes back to the
// sender as the answer to its WM_COPYDATA.
LRESULT OnRecord(const COPYDATASTRUCT& data) {
  static const char* const kNames[] = {"add", "modify", "delete", "focus", "version"};
  const char* name = data.dwData < 5 ? kNames[data.dwData] : "other";
  // This one check covers every read below: the last field ends at 0x3B8, or 952, within the 960
  // bytes.
  if (data.cbData < kRecordSize || !data.lpData) {
    Log(std::string("tray ") + name + " short bytes=" + std::to_string(data.cbData));
    return FALSE;
  }
  const auto* r = static_cast<const uint8_t*>(data.lpData);
  char head[200];
  std::snprintf(head, sizeof head, "tray %s id=%u flags=0x%X callback=%u window=0x%X", name,
                Word(r, kIdAt), Word(r, kFlagsAt), Word(r, kCallbackAt), Word(r, kWindowAt));
  char tail[160];
  std::snprintf(tail, sizeof tail, " timeout=%u infoflags=0x%X icon=%ux%u bytes=%lu",
                Word(r, kTimeoutAt), Word(r, kInfoFlagsAt), Word(r, kIconWidthAt),
                Word(r, kIconHeightAt), static_cast<unsigned long>(data.cbData));
  Log(std::string(head) + " tip=\"" + Text(r, kTipAt, kTipChars) + "\" info=\"" +
      Text(r, kInfoAt, kInfoChars) + "\" title=\"" + Text(r, kTitleAt, kTitleChars) + "\"" + tail);

  const uint32_t window = Word(r, kWindowAt), id = Word(r, kIdAt);
  Icon* known = Find(window, id);
  switch (data.dwData) {
    case NIM_ADD:
      // A second add of the same pair is refused and leaves the first entry unchanged.
      if (known) return FALSE;
      g_icons.push_back({window, id, (Word(r, kFlagsAt) & NIF_MESSAGE) ? Word(r, kCallbackAt) : 0});
      return TRUE;
    case NIM_MODIFY:
      if (!known) return FALSE;
      // Without NIF_MESSAGE the callback field is not meaningful, so the earlier value stays.
      if (Word(r, kFlagsAt) & NIF_MESSAGE) known->callback = Word(r, kCallbackAt);
      return TRUE;
    case NIM_DELETE:
      if (!known) return FALSE;
      // The pointer's distance from the start of the vector is the index to erase.
      g_icons.erase(g_icons.begin() + (known - g_icons.data()));
      return TRUE;
    default:
      // Other requests change nothing and succeed only for a known icon.
      return known ? TRUE : FALSE;
  }
}

// Only the last icon is considered: if it has no callback, earlier ones are not tried. Once it is
// deleted, the one added before it takes its place.
void Click(LPARAM mouse) {
  if (g_icons.empty() || !g_icons.back().callback) {
    Log("tray click " + std::to_string(static_cast<long long>(mouse)) + " none");
    return;
  }
  const Icon& icon = g_icons.back();
  Log("tray click " + std::to_string(static_cast<long long>(mouse)) +
      " id=" + std::to_string(icon.id) + " callback=" + std::to_string(icon.callback));
  // Window handles are 32-bit values shared by every process.
  HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(icon.window));
  // The receiver gets the icon id in wParam and the mouse message in lParam. Posting does not wait
  // for it to respond.
  PostMessageW(target, icon.callback, icon.id, mouse);
}

LRESULT CALLBACK TrayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA && lParam) return OnRecord(*reinterpret_cast<COPYDATASTRUCT*>(lParam));
  // The number is assigned at run time, so it cannot be a case label.
  if (g_clickMessage && msg == g_clickMessage) {
    Click(lParam);
    return 0;
  }
  return g_fallback ? CallWindowProcW(g_fallback, hwnd, msg, wParam, lParam)
                    : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// Returns null if the class cannot be registered, as when this module has already registered it.
// The window starts hidden, since WS_VISIBLE is not given.
HWND CreateTrayStandIn(WNDPROC fallback, TrayLogLine log, int width, int height) {
  g_fallback = fallback;
  g_log = log;
  // Every program that registers the same name gets the same number, so another process can
  // request a click.
  g_clickMessage = RegisterWindowMessageW(kTrayClickMessageName);
  WNDCLASSW wc{};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Shell_TrayWnd";
  if (!RegisterClassW(&wc)) return nullptr;
  // Top-most, so a search for the taskbar finds this one before Wine's own.
  HWND tray = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0,
                              0, width, height, nullptr, nullptr, wc.hInstance, nullptr);
  return tray;
}
