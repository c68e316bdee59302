#include "host/bridge_body.hpp"

#include <algorithm>
#include <cctype>

namespace velm {

DecodedBytes decodeBodyBytes(const BridgeRequest& request) {
  DecodedBytes decoded;
  if (request.contentType == "application/octet-stream") {
    decoded.bytes = request.body;
    return decoded;
  }
  const auto payload = jsonPayload(request);
  if (!payload || !payload->is_array()) {
    decoded.error = "unexpected invoke body";
    return decoded;
  }
  decoded.bytes.reserve(payload->size());
  for (const auto& element : *payload) {
    const bool isByte = (element.is_number_unsigned() || element.is_number_integer()) &&
                        element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
    if (!isByte) {
      decoded.bytes.clear();
      decoded.error = "invalid byte in the data to write: " +
                      element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return decoded;
    }
    decoded.bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return decoded;
}

std::optional<nlohmann::json> jsonPayload(const BridgeRequest& request) {
  if (request.contentType != "application/json") return std::nullopt;
  auto parsed = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<std::string> requestHeader(const BridgeRequest& request, std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [headerName, value] : request.headers)
    if (headerName == lower) return value;
  return std::nullopt;
}

}  // namespace velm
