// Content type of a response from its path and its body (path, line feed, body): always one of
// the types the server knows, and an ".svg" path is typed by its extension whatever the body.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/local_serving.hpp"
#include "fuzz_support.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = velm::fuzz::fields(velm::fuzz::textOf(data, size), 2);
  const std::string_view path = parts[0];
  const std::vector<std::uint8_t> body(parts[1].begin(), parts[1].end());

  const std::string type = velm::contentTypeOf(path, body);
  // The first nine are the types a signature gives; the rest come from extensions only.
  static constexpr std::array<std::string_view, 19> kKnown = {"application/wasm",
                                                              "image/png",
                                                              "application/font-sfnt",
                                                              "application/font-woff",
                                                              "font/woff2",
                                                              "image/jpeg",
                                                              "image/gif",
                                                              "application/pdf",
                                                              "text/html",
                                                              "application/octet-stream",
                                                              "text/css",
                                                              "text/csv",
                                                              "image/vnd.microsoft.icon",
                                                              "text/javascript",
                                                              "application/json",
                                                              "application/ld+json",
                                                              "video/mp4",
                                                              "application/rtf",
                                                              "text/plain"};
  check(std::find(kKnown.begin(), kKnown.end(), type) != kKnown.end() || type == "image/svg+xml",
        "the type is one the server knows");
  if (path.ends_with(".svg")) check(type == "image/svg+xml", "an .svg path is typed by its extension");
  // An empty body matches no signature, so it gives the type by extension; any other type must
  // have come from a signature.
  const std::string byName = velm::contentTypeOf(path, {});
  const auto kSniffed = std::span(kKnown).first(9);
  check(type == byName || std::find(kSniffed.begin(), kSniffed.end(), type) != kSniffed.end(),
        "a type not given by the extension comes from a signature");
  return 0;
}
