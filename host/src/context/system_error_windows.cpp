/*
 * Asks Windows for an error code's message text in UTF-16, trims its line ending and returns it as
 * UTF-8.
 */
#include "context/system_error.hpp"

#include <windows.h>

#include "context/wide_text.hpp"

namespace velm {

std::string systemErrorMessage(int code) {
  wchar_t* text = nullptr;
  // With the allocate flag the system allocates the buffer and stores its address through the
  // pointer passed in, and LocalFree must release it.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || !text) return "unknown error " + std::to_string(static_cast<DWORD>(code));
  std::wstring_view message(text, length);
  // The system ends its messages with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.remove_suffix(1);
  std::string narrowed = narrow(message);
  LocalFree(text);
  return narrowed;
}

}  // namespace velm
