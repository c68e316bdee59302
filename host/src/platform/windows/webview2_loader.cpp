/*
 * Loads WebView2Loader.dll from beside the executable, once, through a function-local static, and
 * looks up its two entry points. Any failure leaves both pointers null and a reason in failure_.
 * missingWebView2Runtime reports that load failure first, then asks the loader for the installed
 * runtime's version and turns an error into text with describeHresult.
 */
#include "platform/windows/webview2_loader.hpp"

#include <cstdio>

#include "context/system_error.hpp"

namespace velm {
namespace {

// WebView2Loader.dll from the executable's own folder, never from the search path.
HMODULE loadBesideExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the path does not fit, GetModuleFileNameW truncates and returns the buffer size. A
    // length equal to the size therefore doubles the buffer and retries, and a shorter length is
    // the whole path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return nullptr;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Everything up to the last slash or backslash is the folder. With neither, npos + 1 wraps to
  // zero and only the bare DLL name is used.
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own dependencies be searched
  // from its folder first.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <class Function>
Function lookUp(HMODULE module, const char* name) {
  // Casting through void* turns GetProcAddress's FARPROC into the requested function pointer type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::string describeHresult(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  // A Win32 error wrapped in an HRESULT is unwrapped for the system message (0x80070005 gives 5).
  // Any other HRESULT is passed whole.
  const int error = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
  return systemErrorMessage(error) + " (" + code + ")";
}

WebView2Loader::WebView2Loader() {
  const HMODULE module = loadBesideExecutable();
  if (!module) {
    failure_ = "WebView2Loader.dll could not be loaded: " + describeHresult(HRESULT_FROM_WIN32(GetLastError()));
    return;
  }
  availableVersion_ = lookUp<AvailableVersion>(module, "GetAvailableCoreWebView2BrowserVersionString");
  createEnvironment_ = lookUp<CreateEnvironment>(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (!availableVersion_ || !createEnvironment_) {
    failure_ = "WebView2Loader.dll lacks the loader's functions";
    // Both pointers are cleared, so a loader with only one function counts as absent.
    availableVersion_ = nullptr;
    createEnvironment_ = nullptr;
  }
}

std::string missingWebView2Runtime() {
  const WebView2Loader& loader = WebView2Loader::instance();
  if (!loader.failure().empty()) return loader.failure();
  std::wstring version;
  const HRESULT found = loader.availableBrowserVersion(version);
  return SUCCEEDED(found) ? std::string() : describeHresult(found);
}

const WebView2Loader& WebView2Loader::instance() {
  // Built once, on the first call, and the language makes that first construction thread-safe.
  static const WebView2Loader loader;
  return loader;
}

HRESULT WebView2Loader::availableBrowserVersion(std::wstring& version) const {
  // With no loader, the answer is ERROR_MOD_NOT_FOUND wrapped as an HRESULT.
  if (!availableVersion_) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  LPWSTR found = nullptr;
  const HRESULT result = availableVersion_(nullptr, &found);
  if (found) {
    version = found;
    CoTaskMemFree(found);
  }
  // The loader answers S_OK without a version when no runtime is installed.
  if (SUCCEEDED(result) && version.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return result;
}

}  // namespace velm
