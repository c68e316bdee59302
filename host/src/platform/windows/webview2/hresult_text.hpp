#pragma once

#include <string>

#include <windows.h>

namespace velm::webview2 {

// A failed call's HRESULT as "0x80070005: " followed by the system's message for it.
std::string hresultText(HRESULT result);

}  // namespace velm::webview2
