// From a requested URL to the path P and to asset keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/local_serving.hpp"
#include "context/percent_decoding.hpp"
#include "context/text.hpp"

namespace velm {
namespace {

// What follows "scheme://host[:port]" (the local origin, or the loopback server's).
std::string_view afterOrigin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  const std::size_t path = url.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string_view() : url.substr(path);
}

}  // namespace

std::string requestPath(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path = afterOrigin(url);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = repairUtf8(percentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string assetKeyOf(std::string_view path) {
  std::string key;
  for (const std::string_view segment : splitOn(path, "/\\")) {
    // ".." stays, so a key that holds it names no file.
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
  }
  return key.empty() ? "/" : key;
}

}  // namespace velm
