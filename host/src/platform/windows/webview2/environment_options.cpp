/*
 * Implements the WebView2 environment options and custom-scheme registrations as COM objects over
 * the plain structs of the header, so the runtime can read and change them through its own
 * interfaces. Every string getter hands out a CoTaskMemAlloc copy for the caller to free
 * (handOut), and every flag getter writes TRUE or FALSE (handOutFlag). The options object turns
 * each CustomScheme of its settings into a registration object when it is made, and from then on
 * reports and replaces only those registrations. coTaskCopy and takeCoTaskString are the two ends
 * of the SDK's string ownership.
 */
#include "platform/windows/webview2/environment_options.hpp"

#include <cwchar>
#include <utility>

namespace velm::webview2 {
namespace {

// A null out pointer gives E_POINTER; a failed allocation leaves *out null and gives
// E_OUTOFMEMORY. An empty text still hands out a block holding just the terminator.
HRESULT handOut(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = coTaskCopy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT handOutFlag(bool flag, BOOL* out) {
  if (!out) return E_POINTER;
  *out = flag ? TRUE : FALSE;
  return S_OK;
}

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
public:
  explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return handOut(scheme_.name, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    return handOutFlag(scheme_.treatAsSecure, value);
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    scheme_.treatAsSecure = value != FALSE;
    return S_OK;
  }
  // Both outputs are zeroed first, so every early return leaves the caller nothing to free; with
  // no origins the answer is a count of 0 and a null list.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (scheme_.allowedOrigins.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * scheme_.allowedOrigins.size()));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < scheme_.allowedOrigins.size(); ++i) {
      list[i] = coTaskCopy(scheme_.allowedOrigins[i]);
      // If the third copy fails, the two copies made before it and the array are freed, so the
      // E_OUTOFMEMORY return leaves no allocation behind.
      if (!list[i]) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(scheme_.allowedOrigins.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // A count of 0 with a null array is accepted and clears the origins. Each string is copied
    // into a wstring, so the array stays the caller's.
    if (count && !origins) return E_POINTER;
    scheme_.allowedOrigins.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    return handOutFlag(scheme_.hasAuthorityComponent, value);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    scheme_.hasAuthorityComponent = value != FALSE;
    return S_OK;
  }

private:
  CustomScheme scheme_;
};

// Implements the base options interface and version 4, which carries the custom-scheme
// registrations; the single sign-on flag is kept apart from the settings and starts false.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
  explicit EnvironmentOptions(EnvironmentSettings settings) : settings_(std::move(settings)) {
    // After this, schemes_ is the list that GetCustomSchemeRegistrations reports and
    // SetCustomSchemeRegistrations replaces; settings_.customSchemes is not read again.
    for (auto& scheme : settings_.customSchemes) schemes_.push_back(makeCustomSchemeRegistration(scheme));
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return handOut(settings_.additionalBrowserArguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null string is stored as empty, which the settings read as no extra arguments.
    settings_.additionalBrowserArguments = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return handOut(settings_.language, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    settings_.language = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return handOut(settings_.targetCompatibleBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    settings_.targetCompatibleBrowserVersion = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return handOutFlag(singleSignOn_, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    singleSignOn_ = allow != FALSE;
    return S_OK;
  }

  // The caller owns the list and a reference to each registration in it.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** list) override {
    if (!count || !list) return E_POINTER;
    *count = 0;
    *list = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes_.size()));
    if (!out) return E_OUTOFMEMORY;
    // Each AddRef gives the caller its own reference, so the caller's Release of every entry and
    // CoTaskMemFree of the array leave the registrations held here alive.
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      out[i] = schemes_[i].get();
      out[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *list = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                         ICoreWebView2CustomSchemeRegistration** list) override {
    if (count && !list) return E_POINTER;
    // The old registrations are dropped before the new ones are stored, so the list ends with
    // exactly count entries, in the caller's order.
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i) schemes_.emplace_back(list[i]);
    return S_OK;
  }

private:
  EnvironmentSettings settings_;
  bool singleSignOn_ = false;
  std::vector<ComRef<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

LPWSTR coTaskCopy(const std::wstring& text) {
  // One more character than the text holds room for the terminator that wmemcpy copies from c_str;
  // "ab" takes 3 wide characters, 6 bytes.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::wstring takeCoTaskString(LPWSTR text) {
  // A null from the SDK gives an empty string and nothing to free; otherwise the text is copied
  // before its memory is released.
  if (!text) return {};
  std::wstring taken(text);
  CoTaskMemFree(text);
  return taken;
}

ComRef<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(EnvironmentSettings settings) {
  return ComRef<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(settings)));
}

ComRef<ICoreWebView2CustomSchemeRegistration> makeCustomSchemeRegistration(CustomScheme scheme) {
  return ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration(std::move(scheme)));
}

}  // namespace velm::webview2
