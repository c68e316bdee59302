/*
 * Windows versions of the local file helpers: both slashes separate, a drive path in a file URL
 * becomes a drive path, and folder checks use the wide-character API with conversion to and from
 * UTF-8.
 */
#include "host/services/local_files.hpp"

#include <windows.h>

#include "context/system_error.hpp"
#include "context/text.hpp"
#include "context/wide_text.hpp"

namespace velm {

std::string_view pathSeparators() { return "\\/"; }

std::string fileUrlPathOnThisSystem(std::string urlPath) {
  // A drive path is a slash, a letter, a colon, then nothing or a slash: "/C:/Users/a.pdf" becomes
  // "C:\Users\a.pdf", while "/C:x" stays as it is.
  const bool drive = urlPath.size() >= 3 && urlPath[0] == '/' && isAsciiAlpha(urlPath[1]) && urlPath[2] == ':' &&
                     (urlPath.size() == 3 || urlPath[3] == '/');
  if (!drive) return urlPath;
  urlPath.erase(0, 1);
  for (char& c : urlPath)
    if (c == '/') c = '\\';
  return urlPath;
}

bool isExistingFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::string> currentFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0)
      return Failure{"cannot read the current folder: " + systemErrorMessage(static_cast<int>(GetLastError()))};
    // GetCurrentDirectoryW returns the length without the terminator when the path fits, and
    // otherwise the size needed with it; the buffer then grows to that size and the call repeats.
    if (length < buffer.size()) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(length);
  }
}

}  // namespace velm
