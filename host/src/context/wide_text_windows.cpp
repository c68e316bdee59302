/*
 * Converts between UTF-8 and UTF-16 with the Windows code-page calls, each in two passes. The
 * first pass only counts the output units, and the second fills a string of that size.
 */
#include "context/wide_text.hpp"

#include <windows.h>

#include <climits>

#include "context/fatal_stop.hpp"

namespace velm {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The calls take int lengths.
  if (utf8.size() > INT_MAX) fatalStop("text too long for the system");
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Each UTF-16 unit becomes at most 3 UTF-8 bytes, so this bound keeps the output count within
  // int too.
  if (utf16.size() > INT_MAX / 3) fatalStop("text too long for the system");
  const int length = static_cast<int>(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), needed, nullptr, nullptr);
  return text;
}

}  // namespace velm
