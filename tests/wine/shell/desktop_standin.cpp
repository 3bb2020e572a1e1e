/*
 * Creates the requested files in the desktop folder, hosts the shell's own view of that folder in
 * a given parent window, then moves each file's list item to its coordinates. The view talks back
 * to its host through a small browser object that refuses most requests. That object is a single
 * static which also holds the view between creation and destruction, so there is room for one
 * desktop at a time. ParsePlacement produces the placements that creation consumes.
 */
#include "tests/wine/shell/desktop_standin.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The least a folder view needs of its browser: a window and the active view.
class StandinBrowser : public IShellBrowser {
 public:
  // The three interfaces form one inheritance chain, so the same pointer answers for each of them.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) ||
        IsEqualIID(riid, IID_IShellBrowser)) {
      *out = static_cast<IShellBrowser*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The object is static and outlives its users, so the counts are fixed and Release destroys
  // nothing.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = owner;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP EnableModelessSB(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAcceleratorSB(MSG*, WORD) override { return S_OK; }
  STDMETHODIMP BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewStateStream(DWORD, IStream**) override { return E_NOTIMPL; }
  // The output is cleared even on failure, so a caller that ignores the result reads null.
  STDMETHODIMP GetControlWindow(UINT, HWND* window) override {
    if (window) *window = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT* result) override {
    if (result) *result = 0;
    return E_NOTIMPL;
  }
  // The added reference belongs to the caller. Until a view exists the answer is null with E_FAIL.
  STDMETHODIMP QueryActiveShellView(IShellView** out) override {
    if (!out) return E_POINTER;
    *out = view;
    if (view) view->AddRef();
    return view ? S_OK : E_FAIL;
  }
  STDMETHODIMP OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
  STDMETHODIMP SetToolbarItems(LPTBBUTTONSB, UINT, UINT) override { return E_NOTIMPL; }

  HWND owner = nullptr;
  // Holds the reference obtained from CreateViewObject until DestroyDesktopStandin releases it.
  IShellView* view = nullptr;
};

StandinBrowser g_browser;

// CREATE_ALWAYS empties an existing file of that name, so a repeated run succeeds too. The result
// reports whether the file could be opened for writing.
bool CreatePlacedFile(const std::wstring& name) {
  wchar_t dir[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, dir))) return false;
  const std::wstring path = std::wstring(dir) + L"\\" + name;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(f, "icon\n", 5, &written, nullptr);
  CloseHandle(f);
  return true;
}

// Returns the index of the first item whose label equals the text exactly, case included, or -1.
int FindItem(HWND list, const std::wstring& text) {
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t buffer[260] = {};
    LVITEMW item{};
    item.pszText = buffer;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    if (text == buffer) return i;
  }
  return -1;
}

}  // namespace

// Splits at the last '=', so the name may contain one: "a=b.txt=10,20" gives "a=b.txt" at 10,20.
// `out` is written only on success.
bool ParsePlacement(const char* text, IconPlacement& out) {
  const char* eq = std::strrchr(text, '=');
  if (!eq || eq == text) return false;
  // A plain file name: the file goes into the desktop folder and nowhere else.
  for (const char* c = text; c < eq; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') return false;
  }
  int x = 0, y = 0;
  char tail = 0;
  // The extra %c detects trailing text: "10,20" converts two values and passes, "10,20x" converts
  // three and "10" only one, so both fail.
  if (std::sscanf(eq + 1, "%d,%d%c", &x, &y, &tail) != 2) return false;
  // With an explicit length the count includes no terminator, so the name needs no trimming.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(eq - text), nullptr, 0);
  std::wstring name(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(eq - text), name.data(), n);
  out = {name, x, y};
  return true;
}

HWND CreateDesktopStandin(HWND parent, int w, int h, const DesktopOptions& options) {
  if (FAILED(OleInitialize(nullptr))) return nullptr;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  // The files are made before the view, so they are already there when it lists the folder.
  for (const IconPlacement& p : options.places) {
    if (!CreatePlacedFile(p.name)) {
      std::fprintf(stderr, "shell_fixture: cannot create a desktop file\n");
      return nullptr;
    }
  }
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  const HRESULT made =
      desktop->CreateViewObject(parent, IID_IShellView, reinterpret_cast<void**>(&g_browser.view));
  desktop->Release();
  if (FAILED(made) || !g_browser.view) return nullptr;
  // Set before CreateViewWindow, because the view asks the browser for its parent window while it
  // is being created.
  g_browser.owner = parent;
  FOLDERSETTINGS settings{FVM_ICON, FWF_DESKTOP | FWF_NOSCROLL};
  RECT rc{0, 0, w, h};
  HWND view = nullptr;
  if (FAILED(g_browser.view->CreateViewWindow(nullptr, &settings, &g_browser, &rc, &view)) ||
      !view) {
    return nullptr;
  }
  g_browser.view->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
  HWND list = FindWindowExW(view, nullptr, L"SysListView32", nullptr);
  // Without a list there is nothing to colour or place, yet the view still counts as created.
  if (!list) return view;
  // A black desktop, as the screen's own background: what shows of the
  // desktop around other windows looks the same with and without the view.
  SendMessageW(list, LVM_SETBKCOLOR, 0, RGB(0, 0, 0));
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, RGB(0, 0, 0));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(255, 255, 255));
  InvalidateRect(list, nullptr, TRUE);
  // Positions set before the list's first paint with items are forgotten.
  UpdateWindow(list);
  // The view decides the item order, so each index is looked up by label rather than taken from
  // the placement's rank.
  for (const IconPlacement& p : options.places) {
    const int i = FindItem(list, p.name);
    if (i < 0) {
      std::fprintf(stderr, "shell_fixture: a placed file is not in the view\n");
      continue;
    }
    // MAKELPARAM keeps 16 bits of each coordinate, so both must lie between -32768 and 32767.
    SendMessageW(list, LVM_SETITEMPOSITION, static_cast<WPARAM>(i), MAKELPARAM(p.x, p.y));
  }
  // Hiding comes last, since UpdateWindow paints nothing in a hidden list. Only the list is
  // hidden; the view window stays as it was.
  if (options.hideIcons) ShowWindow(list, SW_HIDE);
  return view;
}

// The view's window goes before the reference that keeps the view alive. Clearing the pointer
// makes a second call do nothing.
void DestroyDesktopStandin() {
  if (!g_browser.view) return;
  g_browser.view->UIActivate(SVUIA_DEACTIVATE);
  g_browser.view->DestroyViewWindow();
  g_browser.view->Release();
  g_browser.view = nullptr;
}
