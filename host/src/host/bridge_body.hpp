#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "host/bridge_module.hpp"

namespace velm {

// A request body read as bytes: the raw body as it came, or the JSON list of numbers 0 to 255
// that the message channel carries in its place. Fails with "invalid byte in the data to write: "
// + the element, for a list element that is not a whole number from 0 to 255, and with
// "unexpected invoke body" for anything else. A raw body still in its stream is read whole here.
Result<std::vector<std::uint8_t>> decodeBodyBytes(const BridgeRequest& request);

// Appends what is left of a body stream to `bytes`.
Result<void> readBodyStream(BodyStream& stream, std::vector<std::uint8_t>& bytes);

// The JSON payload of a request, or nullopt when the body is raw, not valid JSON or nested
// deeper than kBridgeJsonDepthLimit.
std::optional<nlohmann::json> jsonPayload(const BridgeRequest& request);

// The bridge's own messages nest arrays and objects six levels deep at most. Copying, printing or
// comparing a JSON value recurses once per level, so page input nested deeper than this limit is
// refused before it is parsed.
inline constexpr std::size_t kBridgeJsonDepthLimit = 32;
// Whether JSON text nests arrays and objects no deeper than `limit`, counted in one pass without
// recursion (brackets inside strings do not count). Says nothing of whether the text is JSON.
bool jsonNestingWithin(std::string_view text, std::size_t limit = kBridgeJsonDepthLimit);

// The answer to a bridge message that cannot be read as one.
inline constexpr std::string_view kMalformedMessageText = "malformed bridge message";
// The answer to a request with the wrong per-run key: the same whatever key it carried, so it
// tells the page nothing about the right one.
inline constexpr std::string_view kRefusedRequestText = "bridge request refused";

// The value of a named header (names compare lower-case), or nullopt.
std::optional<std::string> requestHeader(const BridgeRequest& request, std::string_view name);

// The media type of a Content-Type value, lower-case and without its parameters
// ("Application/JSON; charset=UTF-8" gives "application/json"); empty for none.
std::string mediaTypeOf(const char* contentType);

}  // namespace velm
