#include "host/bridge_answer.hpp"

#include "context/configuration.hpp"

namespace velm {

BridgeAnswer bridgeResult(const nlohmann::json& value) { return {true, value.dump()}; }

BridgeAnswer bridgeError(std::string_view text) {
  // Replacement characters keep a failure text with broken UTF-8 (a path, say) answerable.
  return {false, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

namespace {
// The page (velm://localhost) and the bridge (velm-ipc://localhost) are two origins to the web
// view, so the page reads only the answer headers named as exposed: without that, the marker
// reads as missing (seen with WebKitGTK 2.50.6).
void addCrossOriginHeaders(BridgeHttpAnswer& http, std::string_view pageOrigin) {
  http.headers.emplace_back("Access-Control-Allow-Origin", std::string(pageOrigin));
  http.headers.emplace_back("Access-Control-Expose-Headers", std::string(kAnswerHeader));
}
}  // namespace

BridgeHttpAnswer toHttpAnswer(const BridgeAnswer& answer, std::string_view pageOrigin) {
  BridgeHttpAnswer http;
  http.headers.emplace_back("Content-Type", "application/json");
  http.headers.emplace_back(std::string(kAnswerHeader), answer.ok ? "ok" : "error");
  addCrossOriginHeaders(http, pageOrigin);
  http.body = answer.json;
  return http;
}

BridgeHttpAnswer bridgePreflightAnswer(std::string_view pageOrigin) {
  BridgeHttpAnswer http;
  http.status = 204;
  addCrossOriginHeaders(http, pageOrigin);
  http.headers.emplace_back("Access-Control-Allow-Methods", "POST");
  http.headers.emplace_back("Access-Control-Allow-Headers", "*");
  http.headers.emplace_back("Access-Control-Max-Age", "600");
  return http;
}

}  // namespace velm
