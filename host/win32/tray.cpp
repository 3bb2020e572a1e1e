// The notification-area icon, its popup menu and the menu commands.

#include "host/win32/tray.h"

#include <shellapi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "host/shell_commands.h"
#include "host/web_address.h"
#include "host/win32/desktop_icons.h"
#include "host/win32/dialog.h"
#include "host/win32/host_process.h"
#include "host/win32/host_window.h"
#include "host/win32/scene_runner.h"
#include "host/win32/sound_output.h"
#include "host/win32/system_settings.h"
#include "host/win32/ui_resources.h"
#include "host/win32/wide.h"

static_assert(kTrayCallbackMessage == kTrayNotifyMessage, "the host window's tray notification");

namespace {

// The record in its second version (balloon fields, no GUID), in this
// program's own layout: a 64-bit program that passed the 32-bit size (936)
// would cut the record inside the balloon text.
constexpr DWORD kTrayRecordSize = offsetof(NOTIFYICONDATAW, guidItem);
static_assert(kTrayRecordSize == NOTIFYICONDATAW_V2_SIZE);
#ifdef _WIN64
static_assert(kTrayRecordSize == 952, "second-version record of a 64-bit program");
#endif

// Copies a text into a fixed field, cut to fit with its terminating null.
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::wstring& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = L'\0';
}

NOTIFYICONDATAW TrayRecord(HWND host) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = kTrayRecordSize;
  nid.hWnd = host;
  nid.uID = kTrayIconId;
  return nid;
}

// --- development aid: the popup's items for tests that look from outside

// With PELLUCIDE_MENU_REPORT=FILE in the environment every opening of the
// popup appends its items to FILE: one line per item with its position
// ("1.0" inside a submenu), id or "popup" or "separator", checked state and
// text (UTF-8), then "end". The menu itself is tracked as usual.
void ReportItems(FILE* f, HMENU menu, const std::string& prefix) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[260] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 259;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    const std::string position = prefix + std::to_string(i);
    std::string kind = info.hSubMenu                  ? "popup"
                       : (info.fType & MFT_SEPARATOR) ? "separator"
                                                      : std::to_string(info.wID);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 1 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    std::fprintf(f, "item %s %s checked=%d text=%s\n", position.c_str(), kind.c_str(),
                 (info.fState & MFS_CHECKED) ? 1 : 0, utf8.c_str());
    if (info.hSubMenu) ReportItems(f, info.hSubMenu, position + ".");
  }
}

void ReportMenu(HMENU popup) {
  const char* path = std::getenv("PELLUCIDE_MENU_REPORT");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "menu items=%d language=%u\n", GetMenuItemCount(popup),
                 static_cast<unsigned>(Settings().UiLanguageId()));
    ReportItems(f, popup, "");
    std::fputs("end\n", f);
    std::fclose(f);
  }
}

void CheckByPosition(HMENU menu, int position, bool checked) {
  if (menu && checked) CheckMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_CHECKED);
}

void ShowTrayMenu(HWND host) {
  POINT cursor{};
  GetCursorPos(&cursor);
  HMENU menu = LoadUiMenu(kTrayMenuResource);
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  if (popup) {
    const TrayMenuChecks checks = MenuChecks(Settings(), IconsShown(), GetMenuItemCount(popup));
    CheckByPosition(GetSubMenu(popup, kMenuPicturePosition), checks.picturePosition, true);
    CheckByPosition(popup, kMenuMutePosition, checks.muteItem);
    HMENU icons = GetSubMenu(popup, kMenuIconsPosition);
    CheckByPosition(icons, 0, checks.iconsShown);
    CheckByPosition(icons, 1, checks.iconSmoothing);
    ReportMenu(popup);
    // The menu closes when the user clicks elsewhere only if its owner's
    // thread is in the foreground; the posted message ends the menu loop's
    // wait on some systems.
    SetForegroundWindow(host);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, host, nullptr);
    PostMessageW(host, WM_NULL, 0, 0);
  }
  DestroyMenu(menu);
}

// The commands' view of the running player.
class HostCommandTarget : public CommandTarget {
 public:
  explicit HostCommandTarget(HWND host) : host_(host) {}

  void CloseHost() override { SendMessageW(host_, WM_CLOSE, 0, 0); }
  void OpenAddressString(unsigned stringId) override {
    OpenWebAddress(LoadUiString(stringId).c_str());
  }
  void ShowSettingsDialog() override {
    if (HWND dialog = SettingsDialogWindow()) {
      ShowWindow(dialog, SW_SHOW);
      SetForegroundWindow(dialog);
    } else {
      CreateSettingsDialog(host_, true);
    }
  }
  bool IconsShown() override { return ::IconsShown(); }
  void ToggleIcons() override { ::ToggleIcons(); }
  VolumeTarget* Music() override { return Scene().Music(); }
  VolumeTarget* PrimaryBuffer() override { return PrimarySoundBuffer(); }
  void SetIconFilter(int filter) override { Scene().SetIconFilter(filter); }
  void SetPicturePosition(int position) override { Scene().SetPicturePosition(position); }
  bool HasDialog() override { return SettingsDialogWindow() != nullptr; }
  // The controls live on the dialog's tab pages.
  void SetDialogCheck(int control, bool checked) override {
    if (HWND h = FindDialogControl(control))
      SendMessageW(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void SelectDialogEntry(int control, int index) override {
    if (HWND h = FindDialogControl(control))
      SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }

 private:
  HWND host_;
};

}  // namespace

void AddTrayIcon(HWND host) {
  NOTIFYICONDATAW nid = TrayRecord(host);
  nid.uFlags = kTrayIconFlags;
  nid.uCallbackMessage = kTrayCallbackMessage;
  HINSTANCE instance = Host().instance ? Host().instance : GetModuleHandleW(nullptr);
  nid.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kTrayIconResource),
                                            IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON), 0));
  CopyField(nid.szTip, LoadUiString(kTrayTipString));
  CopyField(nid.szInfo, LoadUiString(kBalloonTextString));
  CopyField(nid.szInfoTitle, LoadUiString(kBalloonTitleString));
  nid.uTimeout = 0;
  nid.dwInfoFlags = NIIF_NONE;
  Shell_NotifyIconW(NIM_ADD, &nid);
  // The shell keeps its own copy of the icon.
  if (nid.hIcon) DestroyIcon(nid.hIcon);
}

void RemoveTrayIcon(HWND host) {
  NOTIFYICONDATAW nid = TrayRecord(host);
  Shell_NotifyIconW(NIM_DELETE, &nid);
}

void OnTrayNotify(HWND host, LPARAM mouseMessage) {
  if (OpensTrayMenu(static_cast<int64_t>(mouseMessage))) ShowTrayMenu(host);
}

void OnCommand(HWND host, WPARAM command) {
  HostCommandTarget target(host);
  RunTrayCommand(static_cast<uint64_t>(command), Settings(), target);
}

bool OpenWebAddress(const wchar_t* address) {
  if (!address) return false;
  // Handed to the shell as one address, never spliced into a command line;
  // anything but a plain http or https address is refused.
  const std::wstring copy(address, wcsnlen(address, kWebAddressMaxChars + 1));
  if (!IsWebAddress(FromWide(copy))) return false;
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", copy.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}
