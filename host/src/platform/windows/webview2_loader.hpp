// The WebView2 loader. mingw-w64 cannot link the SDK's static loader (an MSVC library that needs
// MSVC's runtime checks), so the program loads WebView2Loader.dll from its own folder, where the
// build puts it beside the executable, and looks its two functions up.
#pragma once

#include <windows.h>

#include <string>

#include "WebView2.h"

namespace velm {

class WebView2Loader {
public:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder,
                                                     ICoreWebView2EnvironmentOptions* options,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

  // Loaded once, on first use.
  static const WebView2Loader& instance();

  // Null when the loader could not be loaded; `failure` says why.
  CreateEnvironment createEnvironment() const { return createEnvironment_; }
  const std::string& failure() const { return failure_; }

  // The version of the runtime the system has (no browser folder of the program's own): S_OK
  // with the version, or the loader's error.
  HRESULT availableBrowserVersion(std::wstring& version) const;

private:
  WebView2Loader();
  using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* version);
  AvailableVersion availableVersion_ = nullptr;
  CreateEnvironment createEnvironment_ = nullptr;
  std::string failure_;
};

// Whether the system has a WebView2 runtime (no browser folder of the program's own): empty when
// it has, else why not. The product asks the loader beside the executable; a test build links a
// double of the runtime in its place.
std::string missingWebView2Runtime();

// The system's text for an HRESULT, with its code.
std::string describeHresult(HRESULT result);

}  // namespace velm
