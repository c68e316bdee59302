/*
 * Creates top-level Win32 windows from a WindowConfig and reports their state as WindowFacts.
 * createMainWindow allocates a WindowState and passes it as the create parameter. windowProcedure
 * stores it in GWLP_USERDATA on WM_NCCREATE, reads it on every later message and frees it on
 * WM_DESTROY. Sizes in the config are logical pixels at 96 DPI and are turned into device pixels
 * with windowScaleFactor. Window limits and the icon's pixel format are translated into the forms
 * the system expects.
 */
#include "platform/windows/main_window.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "context/wide_text.hpp"

namespace velm {
namespace {

constexpr wchar_t kWindowClass[] = L"VelmInkwardenWindow";

// One per window, owned by that window from WM_NCCREATE to WM_DESTROY; its icon is destroyed along
// with it.
struct WindowState {
  WindowConfig config;
  WindowCallbacks callbacks;
  HICON icon = nullptr;
};

// The system's DPI for the window where it can say (Windows 10 and later), else the screen's.
UINT dpiOf(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  // The function is looked up once at run time, so a user32 without GetDpiForWindow leaves the
  // pointer null and the screen's DPI is used.
  static const auto forWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (forWindow && window) {
    // A result of 0 means the call could not say, so the screen's DPI is used instead.
    if (const UINT dpi = forWindow(window)) return dpi;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // A missing screen DC or a non-positive value falls back to 96, which is scale 1.0; 144 DPI
  // would give 1.5.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// For example, 800 logical pixels at scale 1.25 give 1000, and 0.5 rounds away from zero.
int devicePixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

DWORD styleFor(const WindowConfig& config) {
  // A window without decorations is a popup with no caption, so the maximize and minimize boxes
  // are added only to decorated windows.
  DWORD style = config.decorations ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
  if (config.resizable) style |= WS_THICKFRAME;
  if (config.decorations && config.maximizable) style |= WS_MAXIMIZEBOX;
  if (config.decorations && config.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

// The outer size that gives the window an inner size of width x height device pixels.
SIZE outerSizeFor(DWORD style, int width, int height) {
  RECT rect{0, 0, width, height};
  // The rectangle grows by the frame and caption that the style adds; no menu bar and no extended
  // style are counted.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The icon from RGBA rows top-down, as a 32-bit bitmap with its alpha.
HICON iconFrom(const WindowIcon& icon) {
  // The buffer must hold exactly 4 bytes per pixel, e.g. 4096 bytes for 32 x 32; anything else
  // gives no icon.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // BI_BITFIELDS with these masks lays each pixel out as blue, green, red, alpha in memory, with
  // the alpha kept.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP color =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Red and blue are swapped while copying, from RGBA order to the section's BGRA order.
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  // CreateIconIndirect requires a mask bitmap even when the colour bitmap carries alpha, so a
  // 1-bit one of the same size is made.
  const HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  const HICON made = CreateIconIndirect(&info);
  // CreateIconIndirect copies the bitmaps, so they are deleted here while the icon lives on.
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return made;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message that carries lpCreateParams. Messages sent before it, such as
  // WM_GETMINMAXINFO, find no state and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The limits are the inner area's, in logical pixels; the system's are the outer size's.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // For example, minWidth 400 at scale 1.5 is an inner width of 600, grown by the frame. Only
      // the limits that are set are overwritten; an unset side passes 0, and that result is
      // discarded.
      const double scale = windowScaleFactor(window);
      const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
      const WindowConfig& config = state->config;
      if (config.minWidth || config.minHeight) {
        const SIZE outer = outerSizeFor(style, devicePixels(config.minWidth.value_or(0), scale),
                                        devicePixels(config.minHeight.value_or(0), scale));
        if (config.minWidth) limits->ptMinTrackSize.x = outer.cx;
        if (config.minHeight) limits->ptMinTrackSize.y = outer.cy;
      }
      if (config.maxWidth || config.maxHeight) {
        const SIZE outer = outerSizeFor(style, devicePixels(config.maxWidth.value_or(0), scale),
                                        devicePixels(config.maxHeight.value_or(0), scale));
        if (config.maxWidth) limits->ptMaxTrackSize.x = outer.cx;
        if (config.maxHeight) limits->ptMaxTrackSize.y = outer.cy;
      }
      return 0;
    }
    case WM_SIZE: {
      RECT inner{};
      GetClientRect(window, &inner);
      // WM_SIZE can arrive while CreateWindowExW is still running, before the web view exists, so
      // the resized callback must cope with having nothing to resize.
      if (state->callbacks.resized) state->callbacks.resized(inner);
      return 0;
    }
    case WM_DESTROY: {
      // No question and nothing saved: the window goes at once.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      std::unique_ptr<WindowState> owned(state);
      if (owned->icon) DestroyIcon(owned->icon);
      // The callback runs while the state is still alive; the unique_ptr frees it when the case
      // returns.
      if (owned->callbacks.destroyed) owned->callbacks.destroyed();
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool registerWindowClass() {
  // The class is registered once per process; a failed registration is remembered, so later calls
  // return false without trying again.
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = windowProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = kWindowClass;
    return RegisterClassExW(&type) != 0;
  }();
  return registered;
}

}  // namespace

// The scale is the DPI divided by 96, e.g. 120 DPI gives 1.25.
double windowScaleFactor(HWND window) { return dpiOf(window) / 96.0; }

HWND createMainWindow(const WindowConfig& config, const std::optional<WindowIcon>& icon, WindowCallbacks callbacks) {
  if (!registerWindowClass()) return nullptr;
  // The unique_ptr frees the state if window creation fails.
  auto state = std::make_unique<WindowState>(WindowState{config, std::move(callbacks), nullptr});
  const DWORD style = styleFor(config);
  // Placed by the system; sized for the monitor it starts on.
  const double scale = windowScaleFactor(nullptr);
  const SIZE outer = outerSizeFor(style, devicePixels(config.width, scale), devicePixels(config.height, scale));
  DWORD extended = 0;
  if (config.alwaysOnTop) extended |= WS_EX_TOPMOST;
  if (config.skipTaskbar) extended |= WS_EX_TOOLWINDOW;
  WindowState* raw = state.get();
  const HWND window =
      CreateWindowExW(extended, kWindowClass, widen(config.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                      outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), raw);
  if (!window) return nullptr;
  // Ownership passes only after CreateWindowExW has succeeded; from here on, WM_DESTROY frees the
  // state.
  state.release();  // the window owns it now; WM_DESTROY frees it
  // Graying the system menu's Close item also disables the caption's close button.
  if (!config.closable) EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (icon) {
    // A failed conversion leaves raw->icon null, and no icon is set; the same icon serves as both
    // the big and the small icon.
    raw->icon = iconFrom(*icon);
    if (raw->icon) {
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(raw->icon));
      SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(raw->icon));
    }
  }
  if (config.visible) {
    ShowWindow(window, config.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (config.focus) SetForegroundWindow(window);
  }
  return window;
}

WindowFacts windowFacts(HWND window) {
  WindowFacts facts;
  const int length = GetWindowTextLengthW(window);
  // The buffer has one extra character for the NUL that GetWindowTextW writes; the string is then
  // trimmed to the text's length.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(length));
  facts.title = narrow(title);
  RECT inner{};
  GetClientRect(window, &inner);
  POINT origin{0, 0};
  // Converting the client origin (0,0) gives the inner area's top-left corner in screen
  // coordinates.
  ClientToScreen(window, &origin);
  RECT outer{};
  GetWindowRect(window, &outer);
  facts.innerWidth = static_cast<std::uint32_t>(inner.right - inner.left);
  facts.innerHeight = static_cast<std::uint32_t>(inner.bottom - inner.top);
  facts.innerX = origin.x;
  facts.innerY = origin.y;
  facts.outerX = outer.left;
  facts.outerY = outer.top;
  facts.outerWidth = static_cast<std::uint32_t>(outer.right - outer.left);
  facts.outerHeight = static_cast<std::uint32_t>(outer.bottom - outer.top);
  facts.scaleFactor = windowScaleFactor(window);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  facts.maximized = IsZoomed(window) != FALSE;
  facts.minimized = IsIconic(window) != FALSE;
  // Focused here means that the window is the foreground window.
  facts.focused = GetForegroundWindow() == window;
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.resizable = (style & WS_THICKFRAME) != 0;
  facts.decorated = (style & WS_CAPTION) != 0;
  // Closable is read back from the system menu's Close item, which is the same item
  // createMainWindow grays out.
  facts.closable = (GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) == 0;
  // Fullscreen is always reported as false.
  facts.fullscreen = false;
  return facts;
}

}  // namespace velm
