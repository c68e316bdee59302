#include "host/bridge_body.hpp"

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
  const std::string lower = lowerCaseAscii(name);
  for (const auto& [headerName, value] : request.headers)
    if (headerName == lower) return value;
  return std::nullopt;
}

std::string lowerCaseAscii(std::string_view text) {
  std::string lower(text);
  // Not std::tolower: the toolkit sets the user's locale, which must not change header names.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string mediaTypeOf(const char* contentType) {
  if (!contentType) return {};
  std::string_view type(contentType);
  type = type.substr(0, type.find(';'));
  const auto first = type.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  type = type.substr(first, type.find_last_not_of(" \t") + 1 - first);
  return lowerCaseAscii(type);
}

}  // namespace velm
