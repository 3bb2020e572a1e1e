// The desktop icon layer. The host window covers the shell's icon view, so
// a second view of the desktop folder lives inside the host window: its list
// never paints on screen but into an off-screen bitmap, which becomes the
// icon texture the render host draws over the scene. Mouse input reaches the
// second view, positions come from the real desktop list in the shell's
// process, and drags in the second view are copied back there.

#include "host/win32/desktop_icons.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/icon_layer.h"
#include "host/win32/desktop_view.h"
#include "host/win32/host_process.h"
#include "host/win32/scene_runner.h"
#include "scene/render_host.h"

namespace {

using icon_layer::IconPoint;
using icon_layer::IconRect;

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
// Looked up by name: older systems do not have it.
const IsWow64ProcessFn g_isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));

bool IsWow64(HANDLE process) {
  BOOL wow = FALSE;
  return g_isWow64Process && g_isWow64Process(process, &wow) && wow;
}

// The shell's browser for the second view: the host window is its window.
class DS_Desktop : public IShellBrowser {
 public:
  // IUnknown. Reaching a count of 0 does not destroy the object: it lives
  // as long as the process.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) ||
        IsEqualIID(riid, IID_IShellBrowser)) {
      *out = static_cast<IShellBrowser*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs_); }

  // IOleWindow.
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = host;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IShellBrowser.
  STDMETHODIMP InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP EnableModelessSB(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAcceleratorSB(MSG*, WORD) override { return S_OK; }
  STDMETHODIMP BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewStateStream(DWORD, IStream**) override { return E_NOTIMPL; }
  STDMETHODIMP GetControlWindow(UINT id, HWND* window) override {
    if (!window) return E_POINTER;
    if (id != FCW_STATUS) return E_NOTIMPL;
    *window = nullptr;  // no status bar
    return S_OK;
  }
  STDMETHODIMP SendControlMsg(UINT id, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT* result) override {
    if (!result) return E_POINTER;
    if (id != FCW_STATUS) return E_NOTIMPL;
    *result = SendMessageW(nullptr, msg, wParam, lParam);  // no status bar
    return S_OK;
  }
  STDMETHODIMP QueryActiveShellView(IShellView** view) override {
    if (!view) return E_POINTER;
    *view = shellView;
    if (shellView) shellView->AddRef();
    return shellView ? S_OK : E_FAIL;
  }
  STDMETHODIMP OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
  STDMETHODIMP SetToolbarItems(LPTBBUTTONSB, UINT, UINT) override { return E_NOTIMPL; }

  bool Attach(HWND hostWindow);
  void Detach();

  IShellView* shellView = nullptr;
  HWND host = nullptr;
  HWND viewWindow = nullptr;
  IDropTarget* dropTarget = nullptr;
  HWND ownList = nullptr;
  bool dropOnView = false, dropOnHost = false;  // registrations to revoke

 private:
  long refs_ = 0;
};

DS_Desktop g_desktop;
icon_layer::IconSync g_sync;

// The off-screen bitmap the own list paints into (bottom-up, 32 bits).
struct IconDib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
} g_dib;

WNDPROC g_viewProc = nullptr;
WNDPROC g_listProc = nullptr;
HWND g_realList = nullptr;

// The real desktop's icon list: the list child of the desktop view.
HWND RealList() {
  if (g_realList && IsWindow(g_realList)) return g_realList;
  g_realList = nullptr;
  if (HWND view = FindDesktopView()) {
    g_realList = FindWindowExW(view, nullptr, L"SysListView32", nullptr);
  }
  return g_realList;
}

// Memory areas in the shell's process, for messages whose data the system
// does not carry across processes.
class ShellProcess {
 public:
  explicit ShellProcess(HWND window) {
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid) || !pid) return;
    handle_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                              PROCESS_QUERY_LIMITED_INFORMATION,
                          FALSE, pid);
  }
  ~ShellProcess() {
    for (void* area : areas_) VirtualFreeEx(handle_, area, 0, MEM_RELEASE);
    if (handle_) CloseHandle(handle_);
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool Open() const { return handle_ != nullptr; }
  void* Allocate(size_t bytes) {
    void* area = VirtualAllocEx(handle_, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    if (area) areas_.push_back(area);
    return area;
  }
  bool Write(void* to, const void* from, size_t bytes) {
    SIZE_T done = 0;
    return WriteProcessMemory(handle_, to, from, bytes, &done) && done == bytes;
  }
  bool Read(const void* from, void* to, size_t bytes) {
    SIZE_T done = 0;
    return ReadProcessMemory(handle_, from, to, bytes, &done) && done == bytes;
  }
  icon_layer::ItemLayout Layout() const {
    return icon_layer::ShellItemLayout(sizeof(void*) == 8, IsWow64(GetCurrentProcess()),
                                       IsWow64(handle_));
  }

 private:
  HANDLE handle_ = nullptr;
  std::vector<void*> areas_;
};

// The height of item 0's icon part in `list`; 0 when it cannot be measured.
int32_t IconHeightOfFirstItem(HWND list, bool remote) {
  if (!list) return 0;
  RECT r{LVIR_ICON, 0, 0, 0};
  if (!remote) {
    return SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) ? r.bottom - r.top
                                                                                : 0;
  }
  ShellProcess shell(list);
  if (!shell.Open()) return 0;
  void* area = shell.Allocate(sizeof r);
  if (!area || !shell.Write(area, &r, sizeof r)) return 0;
  if (!SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(area))) return 0;
  if (!shell.Read(area, &r, sizeof r)) return 0;
  return r.bottom - r.top;
}

bool ReadDesktopIcons(icon_layer::PositionMap& map) {
  HWND real = RealList();
  ShellProcess shell(real);
  if (!shell.Open()) return false;
  const icon_layer::ItemLayout layout = shell.Layout();
  const size_t recordSize = icon_layer::ItemRecordSize(layout);
  constexpr size_t kTextBytes = icon_layer::kTextCapacity * 2;
  void* record = shell.Allocate(recordSize);
  void* text = shell.Allocate(kTextBytes);
  void* point = shell.Allocate(sizeof(POINT));
  if (!record || !text || !point) return false;
  const auto count = static_cast<int32_t>(SendMessageW(real, LVM_GETITEMCOUNT, 0, 0));
  std::vector<uint8_t> textBytes(kTextBytes);
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> item =
        icon_layer::BuildItemRecord(layout, i, reinterpret_cast<uintptr_t>(text));
    std::vector<uint8_t> zeros(kTextBytes, 0);
    if (!shell.Write(text, zeros.data(), zeros.size()) ||
        !shell.Write(record, item.data(), item.size())) {
      continue;
    }
    if (!SendMessageW(real, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(record))) continue;
    if (!shell.Read(text, textBytes.data(), textBytes.size())) continue;
    POINT p{0, 0};
    if (!shell.Write(point, &p, sizeof p)) continue;
    if (!SendMessageW(real, LVM_GETITEMPOSITION, static_cast<WPARAM>(i),
                      reinterpret_cast<LPARAM>(point))) {
      continue;
    }
    if (!shell.Read(point, &p, sizeof p)) continue;
    icon_layer::PositionRecord& entry =
        map[icon_layer::TextFromBuffer(textBytes.data(), textBytes.size())];
    entry = {p.x, p.y, i};
  }
  return count > 0;
}

// The two list views as the sync sees them.
class Win32IconLists : public icon_layer::IconLists {
 public:
  explicit Win32IconLists(HWND own) : own_(own) {}

  int32_t OwnCount() override {
    return static_cast<int32_t>(SendMessageW(own_, LVM_GETITEMCOUNT, 0, 0));
  }
  bool OwnText(int32_t item, ds_string& text) override {
    wchar_t buffer[icon_layer::kTextCapacity] = {};
    LVITEMW lv{};
    lv.iSubItem = 0;
    lv.pszText = buffer;
    lv.cchTextMax = icon_layer::kTextCapacity;
    const LRESULT n = SendMessageW(own_, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                                   reinterpret_cast<LPARAM>(&lv));
    if (n <= 0) return false;
    buffer[icon_layer::kTextCapacity - 1] = 0;
    text.assign(reinterpret_cast<const char16_t*>(buffer));
    return true;
  }
  bool OwnPosition(int32_t item, IconPoint& p) override {
    POINT pt{};
    if (!SendMessageW(own_, LVM_GETITEMPOSITION, static_cast<WPARAM>(item),
                      reinterpret_cast<LPARAM>(&pt))) {
      return false;
    }
    p = {pt.x, pt.y};
    return true;
  }
  void SetOwnPosition(int32_t item, IconPoint p) override {
    SendMessageW(own_, LVM_SETITEMPOSITION, static_cast<WPARAM>(item),
                 static_cast<LPARAM>(icon_layer::PackPoint(p)));
  }
  void ParkOwn(int32_t item) override {
    POINT pt{icon_layer::kParked, icon_layer::kParked};
    SendMessageW(own_, LVM_SETITEMPOSITION32, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&pt));
  }
  bool OwnItemBounds(int32_t item, IconRect& r) override {
    RECT rc{LVIR_SELECTBOUNDS, 0, 0, 0};
    if (!SendMessageW(own_, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                      reinterpret_cast<LPARAM>(&rc))) {
      return false;
    }
    r = {rc.left, rc.top, rc.right, rc.bottom};
    return true;
  }
  IconRect OwnWindowRect() override {
    RECT rc{};
    GetWindowRect(own_, &rc);
    return {rc.left, rc.top, rc.right, rc.bottom};
  }
  int32_t OwnIconHeight() override { return IconHeightOfFirstItem(own_, false); }
  void WheelOwnIconSize(bool larger) override {
    // The control key with one wheel notch steps the view's icon size.
    SendMessageW(own_, WM_MOUSEWHEEL, larger ? 0x00780008u : 0xFF880008u, 0);
  }
  void PrepareResync() override {
    // A list view forgets positions set before its first paint with items:
    // shown and painted first, the placing below sticks.
    if (HWND view = GetParent(own_); view && !IsWindowVisible(view)) {
      ShowWindow(view, SW_SHOWNA);
      UpdateWindow(own_);
    }
    int h = 0;
    if (HWND header = FindWindowExW(own_, nullptr, L"SysHeader32", nullptr)) {
      RECT rc{};
      GetWindowRect(header, &rc);
      h = rc.bottom - rc.top;
    }
    SetWindowPos(own_, nullptr, 0, -h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool ReadRealItems(icon_layer::PositionMap& map) override { return ReadDesktopIcons(map); }
  int32_t RealIconHeight() override { return IconHeightOfFirstItem(RealList(), true); }
  void MoveRealItem(int32_t index, IconPoint p) override {
    if (HWND real = RealList()) {
      SendMessageW(real, LVM_SETITEMPOSITION, static_cast<WPARAM>(index),
                   static_cast<LPARAM>(icon_layer::PackPoint(p)));
    }
  }

 private:
  HWND own_;
};

RenderHost* Render() { return Scene().Render(); }

// Paints the own list into the bitmap: cleared to the key colour first, so
// that an item that moved leaves nothing behind.
void PaintIntoDib() {
  if (!g_dib.dc || !g_listProc) return;
  icon_layer::ClearToKey(g_dib.pixels, static_cast<size_t>(g_dib.width) * g_dib.height);
  CallWindowProcW(g_listProc, g_desktop.ownList, WM_PAINT, reinterpret_cast<WPARAM>(g_dib.dc), 0);
  GdiFlush();
}

LRESULT CALLBACK ViewWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);  // nothing of the view shows on screen
      return 0;
    case WM_PRINT:
    case WM_PRINTCLIENT:
      return 0;
    case WM_ERASEBKGND: {
      RECT rc{};
      GetWindowRect(hwnd, &rc);
      OffsetRect(&rc, -rc.left, -rc.top);
      HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      DeleteObject(brush);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr && hdr->code == static_cast<UINT>(LVN_BEGINDRAG)) {
        HWND list = ::GetWindow(hwnd, GW_CHILD);
        std::vector<int32_t> selected;
        for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
          selected.push_back(i);
        }
        g_sync.BeginDrag(std::move(selected));
      }
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(g_viewProc, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK OwnListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PaintIntoDib();
    if (Render()) RefreshIconTexture();
    ValidateRect(hwnd, nullptr);
    if (Render()) Scene().RenderFrame();
    return 0;
  }
  return CallWindowProcW(g_listProc, hwnd, msg, wParam, lParam);
}

bool CreateIconDib(HWND list, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  HDC listDc = GetDC(list);
  g_dib.dc = CreateCompatibleDC(listDc);
  ReleaseDC(list, listDc);
  if (!g_dib.dc) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  g_dib.bitmap = CreateDIBSection(g_dib.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!g_dib.bitmap || !bits) return false;
  g_dib.previous = SelectObject(g_dib.dc, g_dib.bitmap);
  g_dib.pixels = static_cast<uint8_t*>(bits);
  g_dib.width = width;
  g_dib.height = height;
  icon_layer::ClearToKey(g_dib.pixels, static_cast<size_t>(width) * height);
  return true;
}

void FreeIconDib() {
  if (g_dib.dc && g_dib.previous) SelectObject(g_dib.dc, g_dib.previous);
  if (g_dib.bitmap) DeleteObject(g_dib.bitmap);
  if (g_dib.dc) DeleteDC(g_dib.dc);
  g_dib = IconDib{};
}

bool DS_Desktop::Attach(HWND hostWindow) {
  host = hostWindow;
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return false;
  if (FAILED(
          desktop->CreateViewObject(host, IID_IShellView, reinterpret_cast<void**>(&shellView))) ||
      !shellView) {
    shellView = nullptr;
    desktop->Release();
    return false;
  }
  AddRef();

  wchar_t wallpaper[MAX_PATH] = {};
  SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);

  RECT rc{};
  GetClientRect(host, &rc);
  FOLDERSETTINGS settings{FVM_ICON, FWF_DESKTOP | FWF_TRANSPARENT | FWF_NOSCROLL | FWF_NOWEBVIEW};
  if (FAILED(shellView->CreateViewWindow(nullptr, &settings, this, &rc, &viewWindow)) ||
      !viewWindow) {
    desktop->Release();
    Detach();
    return false;
  }
  shellView->UIActivate(SVUIA_ACTIVATE_NOFOCUS);

  if (SUCCEEDED(
          shellView->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&dropTarget))) &&
      dropTarget) {
    dropOnView = SUCCEEDED(RegisterDragDrop(viewWindow, dropTarget));
    dropOnHost = SUCCEEDED(RegisterDragDrop(host, dropTarget));
  } else {
    dropTarget = nullptr;
  }

  ownList = FindWindowExW(viewWindow, nullptr, L"SysListView32", nullptr);
  desktop->Release();
  ShowWindow(viewWindow, SW_HIDE);  // until the first sync has placed the items
  if (!ownList) return true;        // a view without a list: nothing to show

  if (!wallpaper[0]) {
    // White labels on the key colour, which stays transparent over the scene.
    ListView_SetTextColor(ownList, RGB(255, 255, 255));
    ListView_SetBkColor(ownList, RGB(1, 1, 1));
    ListView_SetTextBkColor(ownList, RGB(1, 1, 1));
  }
  if (!CreateIconDib(ownList, rc.right - rc.left, rc.bottom - rc.top)) {
    FreeIconDib();
    return true;
  }
  g_viewProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(viewWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ViewWindowProc)));
  g_listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(ownList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnListProc)));
  return true;
}

// Puts back what Attach replaced, while the windows still exist. When
// another procedure was put in front of ours since, ours stays in the chain
// and keeps passing messages on.
void Unsubclass(HWND window, WNDPROC& previous, WNDPROC ours) {
  if (!previous) return;
  if (!IsWindow(window)) {
    previous = nullptr;
  } else if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ours)) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    previous = nullptr;
  }
}

void DS_Desktop::Detach() {
  Unsubclass(ownList, g_listProc, OwnListProc);
  Unsubclass(viewWindow, g_viewProc, ViewWindowProc);
  if (dropOnView) RevokeDragDrop(viewWindow);
  if (dropOnHost) RevokeDragDrop(host);
  dropOnView = dropOnHost = false;
  if (dropTarget) dropTarget->Release();
  dropTarget = nullptr;
  if (shellView) {
    if (viewWindow) {
      shellView->UIActivate(SVUIA_DEACTIVATE);
      shellView->DestroyViewWindow();
    }
    shellView->Release();
    shellView = nullptr;
  }
  viewWindow = nullptr;
  ownList = nullptr;
  FreeIconDib();
}

// The layer's own list when the second view shows, else the shell's.
HWND IconTarget() { return g_desktop.ownList ? g_desktop.ownList : RealList(); }

}  // namespace

bool AttachDesktopIcons(HWND host) { return g_desktop.Attach(host); }

void SyncIcons() {
  HWND own = g_desktop.ownList;
  if (!own || !g_dib.dc) return;
  // The render host comes after the layer at start: a reset's new texture is filled again.
  static RenderHost* wired = nullptr;
  if (RenderHost* render = Render(); render != wired) {
    if (render) render->SetIconRefill([] { RefreshIconTexture(); });
    wired = render;
  }
  if (!IconsShown() && IsWindowVisible(g_desktop.viewWindow)) return;
  Win32IconLists lists(own);
  switch (g_sync.Step(lists)) {
    case icon_layer::IconSync::Result::None:
      return;
    case icon_layer::IconSync::Result::Mirrored:
      RefreshIconTexture();
      return;
    case icon_layer::IconSync::Result::Resynced:
      ShowWindow(g_desktop.viewWindow, SW_SHOWNA);
      if (HWND real = RealList(); real && !IsWindowVisible(real)) ShowWindow(own, SW_HIDE);
      if (RenderHost* render = Render()) render->iconsVisible = IsWindowVisible(own) != 0;
      // Placed items paint at their new places, now rather than whenever the
      // queue next runs dry.
      InvalidateRect(own, nullptr, FALSE);
      UpdateWindow(own);
      return;
  }
}

bool IconsShown() {
  if (g_desktop.ownList && IsWindowVisible(g_desktop.viewWindow)) {
    return IsWindowVisible(g_desktop.ownList) != 0;
  }
  HWND real = RealList();
  return real && IsWindowVisible(real);
}

void ToggleIcons() {
  HWND target = IconTarget();
  if (!target) return;
  const bool show = !IsWindowVisible(target);
  ShowWindow(target, show ? SW_SHOWNA : SW_HIDE);
  const bool visible = IsWindowVisible(target) != 0;
  if (RenderHost* render = Render()) render->iconsVisible = visible;
}

void RefreshIconTexture() {
  RenderHost* render = Render();
  if (!render || !render->HasIconOverlay() || !g_dib.pixels) return;
  const int32_t w = std::min(render->windowRect.Width(), g_dib.width);
  const int32_t h = std::min(render->windowRect.Height(), g_dib.height);
  if (w != g_dib.width || h != g_dib.height)
    return;  // sizes always match: both from the host window
  icon_layer::ApplyIconAlpha(g_dib.pixels, w, h, g_sync.Bounds());
  if (!render->UploadIconPixels(g_dib.pixels, w, h)) return;
  // Only the part that shows is drawn over each frame.
  const icon_layer::IconRect shown = icon_layer::OpaqueBounds(g_dib.pixels, w, h);
  render->SetIconBounds(WindowRect{shown.left, shown.top, shown.right, shown.bottom});
}

void DetachDesktopIcons() {
  if (RenderHost* render = Render()) render->SetIconRefill(nullptr);
  g_desktop.Detach();
}
