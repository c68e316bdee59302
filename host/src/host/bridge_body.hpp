#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bridge_module.hpp"

namespace velm {

// A request body read as bytes: the raw body as it came, or the JSON list of numbers 0 to 255
// that the message channel carries in its place. `error` is empty on success.
struct DecodedBytes {
  std::vector<std::uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};
// Errors: "invalid byte in the data to write: " + the element, for a list element that is not a
// whole number from 0 to 255; "unexpected invoke body" for anything else.
DecodedBytes decodeBodyBytes(const BridgeRequest& request);

// The JSON payload of a request, or nullopt when the body is raw or not valid JSON.
std::optional<nlohmann::json> jsonPayload(const BridgeRequest& request);

// The value of a named header (names compare lower-case), or nullopt.
std::optional<std::string> requestHeader(const BridgeRequest& request, std::string_view name);

// ASCII letters lowered, everything else kept: header names as the transports store them.
std::string lowerCaseAscii(std::string_view text);

// The media type of a Content-Type value, lower-case and without its parameters
// ("Application/JSON; charset=UTF-8" gives "application/json"); empty for none.
std::string mediaTypeOf(const char* contentType);

}  // namespace velm
