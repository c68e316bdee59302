#include "platform/windows/missing_runtime_dialog.hpp"

#include <windows.h>
// commctrl.h and shellapi.h need the types of windows.h first.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace velm {
namespace {

// A click on the link opens it with the shell's default verb; the dialog stays open.
HRESULT CALLBACK onDialogEvent(HWND, UINT event, WPARAM, LPARAM lParam, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void showMissingRuntimeDialog() {
  const std::wstring link(kWebView2DownloadPage);
  const std::wstring content =
      L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
      L"<A HREF=\"" +
      link + L"\">" + link +
      L"</A>\n\nYou may have it installed on another user account, but it is not available "
      L"for this one.\n";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = onDialogEvent;
  // Whatever the outcome, start-up goes on to fail: there is nothing to do with it here.
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace velm
