/*
 * Formats an HRESULT as 0x and eight uppercase hex digits, followed by the system's message for
 * that code.
 */
#include "platform/windows/webview2/hresult_text.hpp"

#include <cstdio>

#include "context/system_error.hpp"

namespace velm::webview2 {

std::string hresultText(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(code) + ": " + systemErrorMessage(static_cast<int>(result));
}

}  // namespace velm::webview2
