// The modeless settings dialog: dialog 108 with its three tab pages (113
// Animation, 114 Icons, 115 Sound) and the banner. What goes on each control
// and what a control's change does to the settings is host/dialog_texts; this
// file moves those values in and out of the windows and applies the changes
// to the running player at once.

#include "host/win32/dialog.h"

#include <commctrl.h>
// GDI+ and the theme calls after windows.h, which they build on.
#include <gdiplus.h>
#include <objidl.h>
#include <uxtheme.h>

#include <array>
#include <memory>

#include "host/dialog_texts.h"
#include "host/win32/desktop_icons.h"
#include "host/win32/host_process.h"
#include "host/win32/scene_runner.h"
#include "host/win32/sound_output.h"
#include "host/win32/system_settings.h"
#include "host/win32/tray.h"
#include "host/win32/ui_resources.h"
#include "host/win32/wide.h"

namespace {

namespace id = dialog_control;

constexpr int kBannerResource = 110;
constexpr int kBannerX = 12, kBannerY = 12;
// Where the pages sit inside the tab control, in pixels: below the tabs.
constexpr int kPageX = 1, kPageY = 23;
// The page whose controls follow the tab of the same number.
constexpr std::array<int, 3> kPageTemplates = {kAnimationPageId, kIconsPageId, kSoundPageId};

HWND g_dialog = nullptr;
std::array<HWND, 3> g_pages = {};

HMODULE Module() { return Host().instance ? Host().instance : GetModuleHandleW(nullptr); }

void SetControlText(int control, const ds_string& text) {
  if (HWND h = FindDialogControl(control)) SetWindowTextW(h, ToWide(text).c_str());
}

void SetChecked(int control, bool checked) {
  if (HWND h = FindDialogControl(control))
    SendMessageW(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool IsChecked(HWND control) {
  return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Replaces a drop-down list's entries and selects `selection` (none for -1).
void FillCombo(int control, const ds_string* entries, size_t count, int selection) {
  HWND h = FindDialogControl(control);
  if (!h) return;
  SendMessageW(h, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < count; ++i) {
    const std::wstring text = ToWide(entries[i]);
    SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void FillTabs(const std::array<ds_string, 3>& tabs) {
  HWND tab = FindDialogControl(id::kTabs);
  if (!tab) return;
  const LRESULT selected = SendMessageW(tab, TCM_GETCURSEL, 0, 0);
  SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < tabs.size(); ++i) {
    std::wstring text = ToWide(tabs[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  if (selected >= 0) SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

DialogTexts CurrentTexts() {
  return ComposeDialogTexts([](unsigned stringId) { return FromWide(LoadUiString(stringId)); });
}

// Every localised text, in the current user-interface language.
void ApplyDialogTexts() {
  if (!g_dialog) return;
  SettingsStore& settings = Settings();
  const DialogTexts texts = CurrentTexts();
  SetWindowTextW(g_dialog, ToWide(texts.title).c_str());
  for (const auto& [control, text] : texts.controls) SetControlText(control, text);
  FillCombo(id::kPriority, texts.priorities.data(), texts.priorities.size(),
            SelectionFor(settings.SleepTime(), static_cast<int>(texts.priorities.size())));
  FillTabs(texts.tabs);
  FillCombo(id::kPosition, texts.positions.data(), texts.positions.size(),
            SelectionFor(settings.PicturePosition(), static_cast<int>(texts.positions.size())));
}

// Tab n shows page n and hides the others.
void ShowPage(int tab) {
  for (size_t i = 0; i < g_pages.size(); ++i) {
    if (g_pages[i]) ShowWindow(g_pages[i], static_cast<int>(i) == tab ? SW_SHOW : SW_HIDE);
  }
}

void ApplyEffects(const DialogEffects& effects, HWND receiver) {
  SettingsStore& settings = Settings();
  SceneRunner& scene = Scene();
  if (effects.hide) ShowWindow(receiver, SW_HIDE);
  if (effects.openAddress) OpenWebAddress(LoadUiString(effects.openAddress).c_str());
  if (effects.toggleIcons) ToggleIcons();
  if (effects.applySoundVolume) settings.ApplySoundVolume(scene.Music(), PrimarySoundBuffer());
  if (effects.iconFilter) scene.SetIconFilter(*effects.iconFilter);
  if (effects.picturePosition) scene.SetPicturePosition(*effects.picturePosition);
  if (effects.reloadTexts) ApplyDialogTexts();
}

// Shared by the dialog and its pages.
void OnDialogCommand(WPARAM command, HWND receiver) {
  DialogCommand c;
  c.control = LOWORD(command);
  c.notification = HIWORD(command);
  HWND control = FindDialogControl(c.control);
  c.checked = IsChecked(control);
  if (control && c.notification == kSelectionMade)
    c.selection = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  // The close box sends IDCANCEL to the dialog, which is the hide button's id.
  if (c.control == id::kHide) receiver = g_dialog;
  ApplyEffects(ApplyDialogCommand(Settings(), c), receiver);
}

void OnVolumeSlider() {
  HWND slider = FindDialogControl(id::kVolume);
  if (!slider) return;
  const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
  ApplyEffects(ApplyVolumeSlider(Settings(), position), g_dialog);
}

// The banner: a PNG resource drawn in its own size through GDI+. A missing
// or unreadable resource leaves the area empty.
void DrawBanner(HWND dialog) {
  HMODULE module = Module();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(kBannerResource), L"DDS");
  if (!info) return;
  const DWORD size = SizeofResource(module, info);
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return;
  if (void* target = GlobalLock(block)) {
    memcpy(target, bytes, size);
    GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(block, FALSE, &stream) == S_OK) {
    {
      Gdiplus::Graphics graphics(dialog);
      Gdiplus::Image image(stream);
      if (image.GetLastStatus() == Gdiplus::Ok) {
        graphics.DrawImage(&image, kBannerX, kBannerY, static_cast<INT>(image.GetWidth()),
                           static_cast<INT>(image.GetHeight()));
      }
    }
    stream->Release();
  }
  GlobalFree(block);
}

// Exceptions must not unwind through the system's dispatch code: the loop
// ends instead and the process fails, as with the host window.
template <typename Handler>
INT_PTR Guarded(Handler&& handler) {
  try {
    return handler();
  } catch (...) {
    Host().failed = true;
    PostQuitMessage(1);
    return TRUE;
  }
}

INT_PTR HandlePage(HWND page, UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_INITDIALOG:
      EnableThemeDialogTexture(page, ETDT_ENABLETAB);
      return TRUE;
    case WM_COMMAND:
      OnDialogCommand(wParam, page);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
  return Guarded([&] { return HandlePage(page, msg, wParam); });
}

INT_PTR CALLBACK SoundPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
  return Guarded([&]() -> INT_PTR {
    if (msg == WM_HSCROLL) {
      OnVolumeSlider();
      return TRUE;
    }
    return HandlePage(page, msg, wParam);
  });
}

void InitializeDialog(HWND dialog) {
  g_dialog = dialog;
  SettingsStore& settings = Settings();
  const DialogTexts texts = CurrentTexts();
  FillTabs(texts.tabs);

  HWND tab = GetDlgItem(dialog, id::kTabs);
  const std::array<DLGPROC, 3> procs = {PageProc, PageProc, SoundPageProc};
  for (size_t i = 0; i < g_pages.size(); ++i) {
    g_pages[i] =
        CreateDialogParamW(Module(), MAKEINTRESOURCEW(kPageTemplates[i]), tab, procs[i], 0);
    if (g_pages[i]) {
      SetWindowPos(g_pages[i], nullptr, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      if (i == 0) ShowWindow(g_pages[i], SW_SHOW);
    }
  }

  const DialogControlState state = ReadDialogControlState(settings, IconsShown());
  FillCombo(id::kLanguage, texts.languages.data(), texts.languages.size(), state.language);
  SetChecked(id::kIconSmoothing, state.iconSmoothing);
  SetChecked(id::kDontShowAtStart, state.dontShowAtStart);
  SetChecked(id::kMute, state.muted);
  if (HWND slider = FindDialogControl(id::kVolume)) {
    SendMessageW(slider, TBM_SETTICFREQ, 10, 0);
    SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendMessageW(slider, TBM_SETPOS, TRUE, state.volume);
  }
  SetChecked(id::kShowIcons, state.iconsShown);
  SetChecked(id::kAutorun, state.autorun);
  ApplyDialogTexts();
}

INT_PTR HandleDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitializeDialog(dialog);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(dialog, &ps);
      EndPaint(dialog, &ps);
      DrawBanner(dialog);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == static_cast<UINT_PTR>(id::kTabs) &&
          header->code == TCN_SELCHANGE) {
        ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
      }
      return FALSE;
    }
    case WM_COMMAND:
      OnDialogCommand(wParam, dialog);
      return TRUE;
    case WM_HSCROLL:
      OnVolumeSlider();
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Guarded([&] { return HandleDialog(dialog, msg, wParam, lParam); });
}

}  // namespace

bool CreateSettingsDialog(HWND host, bool show) {
  if (!g_dialog) {
    // Tab control, trackbar and the themed buttons of common controls 6.
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!CreateDialogParamW(Module(), MAKEINTRESOURCEW(kSettingsDialogId), host, DialogProc, 0)) {
      g_dialog = nullptr;
      g_pages = {};
      return false;
    }
  }
  if (show || Settings().ShowDialogAtStart()) ShowWindow(g_dialog, SW_SHOW);
  return true;
}

HWND SettingsDialogWindow() { return g_dialog; }

HWND FindDialogControl(int control) {
  if (!g_dialog) return nullptr;
  if (HWND h = GetDlgItem(g_dialog, control)) return h;
  for (HWND page : g_pages) {
    if (!page) continue;
    if (HWND h = GetDlgItem(page, control)) return h;
  }
  return nullptr;
}

void RefreshDialogControl(int control) {
  if (!g_dialog) return;
  SettingsStore& settings = Settings();
  switch (control) {
    case id::kPosition:
      if (HWND h = FindDialogControl(control)) {
        const int selection =
            SelectionFor(settings.PicturePosition(), static_cast<int>(kPositionStrings.size()));
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
      }
      break;
    case id::kIconSmoothing:
      SetChecked(control, settings.IconSmoothing());
      break;
    case id::kDontShowAtStart:
      SetChecked(control, !settings.ShowDialogAtStart());
      break;
    case id::kShowIcons:
      SetChecked(control, IconsShown());
      break;
    case id::kMute:
      SetChecked(control, settings.IsMuted());
      break;
    default:
      break;
  }
}
