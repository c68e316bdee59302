// From a requested URL to the path P and its asset key: any URL gives a UTF-8 path, and its key
// is "/" followed by non-empty segments that are neither "." nor hold a separator.
#include <cstdint>
#include <string>
#include <string_view>

#include "context/local_serving.hpp"
#include "fuzz_support.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = velm::fuzz::textOf(data, size);
  const std::string path = velm::requestPath(url);
  check(velm::fuzz::isValidUtf8(path), "the path is valid UTF-8");

  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    const std::string key = velm::assetKeyOf(candidate);
    check(!key.empty() && key.front() == '/', "a key begins with '/'");
    check(key.find('\\') == std::string::npos, "a key holds no '\\'");
    check(key == "/" || key.back() != '/', "only the root key ends in '/'");
    check(key.find("//") == std::string::npos, "a key has no empty segment");
    check(key.find("/./") == std::string::npos && !(key.size() >= 2 && key.ends_with("/.")),
          "a key has no '.' segment");
    check(velm::assetKeyOf(key) == key, "the key of a key is itself");
  }

  // The query and the fragment never reach the path.
  const std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) {
    check(velm::requestPath(url.substr(0, cut)) == path, "what follows '?' or '#' is not read");
  }
  return 0;
}
