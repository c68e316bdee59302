#include "host/services/local_files.hpp"

#include <windows.h>

#include "context/system_error.hpp"
#include "context/wide_text.hpp"

namespace velm {

std::string_view pathSeparators() { return "\\/"; }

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
    if (length < buffer.size()) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(length);
  }
}

}  // namespace velm
