/*
 * Reads bridge request bodies. decodeBodyBytes takes a raw octet-stream body, appending any stream
 * still pending through readBodyStream, and otherwise takes a JSON array of bytes from
 * jsonPayload. jsonPayload runs jsonNestingWithin before the parser, so deeply nested input is
 * turned away without recursion. requestHeader and mediaTypeOf match headers and content types in
 * lower case.
 */
#include "host/bridge_body.hpp"

namespace velm {

Result<std::vector<std::uint8_t>> decodeBodyBytes(const BridgeRequest& request) {
  // Compared exactly: "application/octet-stream; x" falls through to jsonPayload, which also
  // rejects it, giving "unexpected invoke body".
  if (request.contentType == "application/octet-stream") {
    std::vector<std::uint8_t> bytes = request.body;
    if (request.bodyStream) {
      if (auto read = readBodyStream(*request.bodyStream, bytes); !read) return read.failure();
    }
    return bytes;
  }
  const auto payload = jsonPayload(request);
  if (!payload || !payload->is_array()) return Failure{"unexpected invoke body"};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(payload->size());
  for (const auto& element : *payload) {
    // An unsigned value above the int64 range reads back negative and is refused; 2.5 or true is
    // no integer and is refused too.
    const bool isByte = (element.is_number_unsigned() || element.is_number_integer()) &&
                        element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
    if (!isByte) {
      // A list or an object is named by its brackets alone: printing it whole would recurse
      // through whatever the page nested inside.
      return Failure{"invalid byte in the data to write: " +
                     (element.is_array()    ? std::string("[…]")
                      : element.is_object() ? std::string("{…}")
                                            : element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))};
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

Result<void> readBodyStream(BodyStream& stream, std::vector<std::uint8_t>& bytes) {
  // Uses 64 KiB of stack per call. A read of 0 ends the body, and bytes appended before a failed
  // read stay in `bytes`.
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const auto got = stream.read(chunk);
    if (!got) return Failure{"failed to read the request body: " + got.error()};
    if (*got == 0) return {};
    bytes.insert(bytes.end(), chunk, chunk + *got);
  }
}

std::optional<nlohmann::json> jsonPayload(const BridgeRequest& request) {
  if (request.contentType != "application/json") return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
  if (!jsonNestingWithin(text)) return std::nullopt;
  auto parsed = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

bool jsonNestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> requestHeader(const BridgeRequest& request, std::string_view name) {
  const std::string lower = lowerCaseAscii(name);
  // Only the asked name is lowered, so stored names must already be lower-case; the first match
  // wins.
  for (const auto& [headerName, value] : request.headers)
    if (headerName == lower) return value;
  return std::nullopt;
}

std::string mediaTypeOf(const char* contentType) {
  if (!contentType) return {};
  const std::string_view type(contentType);
  return lowerCaseAscii(trimAscii(type.substr(0, type.find(';')), " \t"));
}

}  // namespace velm
