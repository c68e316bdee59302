#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/configuration.hpp"
#include "host/bridge_module.hpp"

namespace velm {

BridgeAnswer bridgeResult(const nlohmann::json& value);
// An error answer whose value is the text as a JSON string, as every refusal and service
// failure reaches the page.
BridgeAnswer bridgeError(std::string_view text);

// A bridge answer as the transport sends it: always status 200; the marker header says which
// of result or error the JSON body holds, and the cross-origin headers let the local page read it.
struct BridgeHttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
// `pageOrigin`: the origin of the page as the web view addresses it.
BridgeHttpAnswer toHttpAnswer(const BridgeAnswer& answer, std::string_view pageOrigin = kLocalOrigin);

// The answer to a cross-origin preflight of a bridge request: it names what the page may send.
BridgeHttpAnswer bridgePreflightAnswer(std::string_view pageOrigin = kLocalOrigin);

inline constexpr std::string_view kAnswerHeader = "Velm-Answer";
inline constexpr std::string_view kInvokeKeyHeader = "Velm-Invoke-Key";

}  // namespace velm
