// A bridge request's headers and body as the page sends them. Input: a Content-Type value, a
// header name and the body, one per line (the body takes the rest).
//
// The media type comes out lower-case, bare and stable; a header is found whatever the letter
// case of the name asked for; a raw body reaches the write as it came; a JSON body gives either
// exactly the bytes its list names, or one of the two refusals and no bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "host/bridge_body.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = velm::fuzz::fields(velm::fuzz::textOf(data, size), 3);
  const std::string contentType(in[0]);
  const std::string name(in[1]);

  const std::string media = velm::mediaTypeOf(contentType.c_str());
  check(media.find(';') == std::string::npos, "the media type has no parameters");
  for (const char c : media) check(!(c >= 'A' && c <= 'Z'), "the media type is lower-case");
  check(media.empty() || (media.front() != ' ' && media.front() != '\t' && media.back() != ' ' && media.back() != '\t'),
        "the media type has no white space around it");
  check(velm::mediaTypeOf(media.c_str()) == media, "the media type of a media type is itself");

  velm::BridgeRequest request;
  request.headers.emplace_back(velm::lowerCaseAscii(name), "asked");
  request.headers.emplace_back("content-type", contentType);
  request.contentType = media;
  request.body.assign(in[2].begin(), in[2].end());

  std::string shouted = name;
  for (char& c : shouted)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  check(velm::requestHeader(request, shouted) == std::optional<std::string>("asked"),
        "a header is found whatever the letter case of its name");
  check(velm::lowerCaseAscii(shouted) == velm::lowerCaseAscii(name), "only ASCII letters change case");

  const auto decoded = velm::decodeBodyBytes(request);
  if (media == "application/octet-stream") {
    check(decoded.ok() && *decoded == request.body, "a raw body is handed on as it came");
    return 0;
  }
  const auto payload = velm::jsonPayload(request);
  if (!decoded.ok()) {
    check(decoded.error() == "unexpected invoke body" ||
              decoded.error().starts_with("invalid byte in the data to write: "),
          "a refusal is one of the two texts");
    check(decoded.error() != "unexpected invoke body" || !payload || !payload->is_array(),
          "only a body that is no JSON list is unexpected");
    return 0;
  }
  const std::vector<std::uint8_t>& bytes = *decoded;
  check(media == "application/json" && payload && payload->is_array(), "only a JSON list gives bytes");
  check(bytes.size() == payload->size(), "one byte per element");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto& element = (*payload)[i];
    check(element.is_number_integer() && element.get<std::int64_t>() == bytes[i],
          "each byte is the number its element names");
  }
  return 0;
}
