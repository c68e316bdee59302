#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace velm::webview2 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A failed call's HRESULT as "0x80070005: " followed by the system's message for it, or by
// "unknown error" when the system has none.
std::string hresultText(HRESULT result);

}  // namespace velm::webview2
