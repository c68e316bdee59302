// What the web view layer needs of COM without WRL, which mingw-w64 lacks: an owning reference,
// a reference-counted base for our own objects, and completion and event handlers made from
// lambdas.
#pragma once

#include <atomic>
#include <cstddef>
#include <tuple>
#include <utility>

#include "platform/windows/webview2/webview2_sdk.hpp"

namespace velm::webview2 {

// The interface identifier of a COM interface. The SDK defines an IID_ constant for each one; mingw
// has no __uuidof for them, so every interface used here is named once with VELM_COM_IID.
template <class Interface>
const IID& iidOf();
#define VELM_COM_IID(Interface)          \
  template <>                            \
  inline const IID& iidOf<Interface>() { \
    return IID_##Interface;              \
  }

VELM_COM_IID(IUnknown)
VELM_COM_IID(ICoreWebView2Environment)
VELM_COM_IID(ICoreWebView2EnvironmentOptions)
VELM_COM_IID(ICoreWebView2EnvironmentOptions4)
VELM_COM_IID(ICoreWebView2CustomSchemeRegistration)
VELM_COM_IID(ICoreWebView2Controller)
VELM_COM_IID(ICoreWebView2)
VELM_COM_IID(ICoreWebView2_4)
VELM_COM_IID(ICoreWebView2_11)
VELM_COM_IID(ICoreWebView2Settings)
VELM_COM_IID(ICoreWebView2Settings2)
VELM_COM_IID(ICoreWebView2WebResourceRequest)
VELM_COM_IID(ICoreWebView2WebResourceResponse)
VELM_COM_IID(ICoreWebView2HttpRequestHeaders)
VELM_COM_IID(ICoreWebView2HttpResponseHeaders)
VELM_COM_IID(ICoreWebView2HttpHeadersCollectionIterator)
VELM_COM_IID(ICoreWebView2Deferral)
VELM_COM_IID(ICoreWebView2WebResourceRequestedEventArgs)
VELM_COM_IID(ICoreWebView2WebMessageReceivedEventArgs)
VELM_COM_IID(ICoreWebView2NavigationStartingEventArgs)
VELM_COM_IID(ICoreWebView2NewWindowRequestedEventArgs)
VELM_COM_IID(ICoreWebView2DownloadStartingEventArgs)
VELM_COM_IID(ICoreWebView2ProcessFailedEventArgs)
VELM_COM_IID(ICoreWebView2NavigationCompletedEventArgs)
VELM_COM_IID(ICoreWebView2ContextMenuRequestedEventArgs)
VELM_COM_IID(ICoreWebView2ContextMenuItemCollection)
VELM_COM_IID(ICoreWebView2ContextMenuItem)
VELM_COM_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
VELM_COM_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
VELM_COM_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
VELM_COM_IID(ICoreWebView2WebResourceRequestedEventHandler)
VELM_COM_IID(ICoreWebView2WebMessageReceivedEventHandler)
VELM_COM_IID(ICoreWebView2NavigationStartingEventHandler)
VELM_COM_IID(ICoreWebView2NewWindowRequestedEventHandler)
VELM_COM_IID(ICoreWebView2DownloadStartingEventHandler)
VELM_COM_IID(ICoreWebView2ProcessFailedEventHandler)
VELM_COM_IID(ICoreWebView2NavigationCompletedEventHandler)
VELM_COM_IID(ICoreWebView2ContextMenuRequestedEventHandler)
VELM_COM_IID(IStream)

// Holds one reference; moves and copies keep the count right.
template <class T>
class ComRef {
public:
  ComRef() = default;
  ComRef(std::nullptr_t) {}
  // Takes a new reference of its own.
  explicit ComRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComRef(const ComRef& other) : ComRef(other.object_) {}
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() {
    if (object_) object_->Release();
  }

  // Adopts a reference that the caller already owns (a fresh object, an out parameter).
  static ComRef adopt(T* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For an out parameter: drops what it held first.
  T** put() {
    *this = nullptr;
    return &object_;
  }

  // Another interface of the same object, or empty when it has none.
  template <class Other>
  ComRef<Other> query() const {
    ComRef<Other> other;
    if (object_) object_->QueryInterface(iidOf<Other>(), reinterpret_cast<void**>(other.put()));
    return other;
  }

private:
  T* object_ = nullptr;
};

// Reference counting and QueryInterface for our own COM objects over the interfaces listed; each
// must derive from IUnknown. A new object holds one reference, its creator's.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      ((!*out && IsEqualIID(iid, iidOf<Interfaces>()) ? (*out = static_cast<Interfaces*>(this), 0) : 0), ...);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<ULONG> count_{1};
};

namespace detail {
template <class Method>
struct InvokeOf;
template <class Handler, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Handler::*)(Args...)> {
  template <class Function>
  class Callback final : public ComObject<Handler> {
  public:
    explicit Callback(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

  private:
    Function function_;
  };
};
}  // namespace detail

// A handler of the SDK (a completion or event handler with one Invoke method) that runs `function`,
// which takes Invoke's arguments and returns its HRESULT.
template <class Handler, class Function>
ComRef<Handler> callback(Function function) {
  using Made = typename detail::InvokeOf<decltype(&Handler::Invoke)>::template Callback<Function>;
  return ComRef<Handler>::adopt(new Made(std::move(function)));
}

}  // namespace velm::webview2
