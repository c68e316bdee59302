// The Windows side of the executable's tests under wine: starts a program and reports how it
// ended, finds the editor's window and its missing-runtime dialog and reports what they show, and
// acts on the dialog as its buttons would. The Linux side (executable-under-wine.mjs) reads its
// lines.
//
//   velm-windows-probe launch <program.exe>   runs it with this probe's standard error, then
//                                             prints "exit <code in hex>"
//   velm-windows-probe window                 waits for the window "VELM Inkwarden", prints its facts
//   velm-windows-probe dialog                 waits for the dialog "Error", prints its texts
//   velm-windows-probe press-ok | close       presses the dialog's OK button, or its close button
//   velm-windows-probe windows                prints the title of every top-level window of others
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "context/wide_text.hpp"

namespace {

std::string textOf(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return velm::narrow(text);
}

std::string classOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return velm::narrow(name);
}

// Top-level windows of other processes with this class (empty: any) and title.
std::vector<HWND> topLevel(const std::string& type, const std::string& title) {
  struct Search {
    std::string type, title;
    std::vector<HWND> found;
  } search{type, title, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
        if ((s->type.empty() || classOf(window) == s->type) && textOf(window) == s->title) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitFor(const std::string& type, const std::string& title) {
  for (int tries = 0; tries < 600; ++tries) {
    const auto found = topLevel(type, title);
    if (!found.empty()) return found.front();
    Sleep(100);
  }
  std::printf("none\n");
  std::exit(3);
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

SIZE innerSize(HWND window) {
  RECT inner{};
  GetClientRect(window, &inner);
  return {inner.right - inner.left, inner.bottom - inner.top};
}

int window() {
  const HWND window = waitFor("", "VELM Inkwarden");
  const SIZE inner = innerSize(window);
  std::printf("inner %ldx%ld\n", inner.cx, inner.cy);
  // The smallest inner size the window takes: asked for far less, it keeps its minimum.
  SetWindowPos(window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE least = innerSize(window);
  std::printf("least %ldx%ld\n", least.cx, least.cy);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  std::printf("resizable %d maximizable %d minimizable %d accepts-files %d\n", (style & WS_THICKFRAME) != 0,
              (style & WS_MAXIMIZEBOX) != 0, (style & WS_MINIMIZEBOX) != 0, (extended & WS_EX_ACCEPTFILES) != 0);
  return 0;
}

int dialog() {
  const HWND dialog = waitFor("#32770", "Error");
  std::printf("owner %s\n", GetWindow(dialog, GW_OWNER) ? "some" : "none");
  for (const HWND child : children(dialog)) {
    const std::string type = classOf(child);
    if (type == "SysLink") std::printf("content %s\n", textOf(child).c_str());
    if (type == "Button" && IsWindowVisible(child)) std::printf("button %s\n", textOf(child).c_str());
  }
  return 0;
}

int act(bool pressOk) {
  const HWND dialog = waitFor("#32770", "Error");
  if (!pressOk) return PostMessageW(dialog, WM_CLOSE, 0, 0) ? 0 : 1;
  for (const HWND child : children(dialog)) {
    if (classOf(child) == "Button" && textOf(child) == "OK") return PostMessageW(child, BM_CLICK, 0, 0) ? 0 : 1;
  }
  std::printf("no OK button\n");
  return 1;
}

int windows() {
  EnumWindows(
      [](HWND window, LPARAM) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId() && IsWindowVisible(window))
          std::printf("window %s\n", textOf(window).c_str());
        return TRUE;
      },
      0);
  return 0;
}

int launch(const wchar_t* program) {
  std::wstring command = L"\"" + std::wstring(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    std::printf("not started %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit 0x%08lX\n", code);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  int result = 2;
  if (what == L"launch" && argc > 2) result = launch(argv[2]);
  else if (what == L"window") result = window();
  else if (what == L"dialog") result = dialog();
  else if (what == L"press-ok") result = act(true);
  else if (what == L"close") result = act(false);
  else if (what == L"windows") result = windows();
  std::fflush(stdout);
  return result;
}
