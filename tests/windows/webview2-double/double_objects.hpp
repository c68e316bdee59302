// What the objects of the double share: the macros for the methods it leaves out or keeps as
// plain properties, and strings handed out as the runtime hands them.
#pragma once

#include <string>

#include "context/wide_text.hpp"
#include "platform/windows/webview2/com.hpp"
#include "platform/windows/webview2/environment_options.hpp"

#define VELM_NOT_IMPLEMENTED(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }
// A property held in a member, read and written as it is.
#define VELM_PROPERTY(name, Type, member)                      \
  HRESULT STDMETHODCALLTYPE get_##name(Type* value) override { \
    *value = member;                                           \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(Type value) override {  \
    member = value;                                            \
    return S_OK;                                               \
  }
#define VELM_READ_ONLY(name, Type, expression)                 \
  HRESULT STDMETHODCALLTYPE get_##name(Type* value) override { \
    *value = expression;                                       \
    return S_OK;                                               \
  }

// An event whose handlers are kept in `list` (a HandlerList), from where a test raises it.
#define VELM_EVENT(name, Handler, list)                                                            \
  HRESULT STDMETHODCALLTYPE add_##name(Handler* handler, EventRegistrationToken* token) override { \
    return list.add(handler, token);                                                               \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override { return list.remove(token); }

namespace velm::webview2::testing {

inline HRESULT handOut(const std::string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = coTaskCopy(widen(text));
  return *out ? S_OK : E_OUTOFMEMORY;
}

inline std::string taken(LPWSTR text) { return narrow(takeCoTaskString(text)); }

}  // namespace velm::webview2::testing
