/*
 * POSIX versions of the local file helpers: "/" is the only separator, file-URL paths are used
 * unchanged, and the folder checks come from stat and getcwd.
 */
#include "host/services/local_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace velm {

std::string_view pathSeparators() { return "/"; }

std::string fileUrlPathOnThisSystem(std::string urlPath) { return urlPath; }

bool isExistingFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> currentFolder() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too small, so it doubles (4096, 8192, …) until
  // the path fits; any other error fails.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Failure{"cannot read the current folder: " + std::system_category().message(errno)};
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace velm
