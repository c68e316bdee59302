// The dialog that tells the user the WebView2 runtime is missing, with a link to its download
// page. Shown without an owner and waited for; a dialog that cannot be shown is ignored.
#pragma once

#include <string_view>

namespace velm {

inline constexpr std::wstring_view kWebView2DownloadPage =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section";

void showMissingRuntimeDialog();

}  // namespace velm
