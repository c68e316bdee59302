#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velm {
// Who sent a bridge request, from what the host itself knows (never from request headers).
struct BridgeSender { std::string windowLabel; std::string webviewLabel; std::string pageUrl; };
struct BridgeRequest {
  std::string command;                                       // full name, e.g. "plugin:fs|write_file"
  std::string key;                                           // the per-run key as the request carried it
  BridgeSender sender;
  std::vector<std::pair<std::string, std::string>> headers;  // named headers, names lower-case
  std::string contentType;                                   // "application/json" or "application/octet-stream"
  std::vector<std::uint8_t> body;                            // JSON text, or raw bytes
};
struct BridgeAnswer { bool ok; std::string json; };          // the result, or the error value, as JSON text
class BridgeModule {
public:
  virtual ~BridgeModule() = default;
  virtual std::string_view name() const = 0;
  // std::nullopt: the module has no such operation.
  virtual std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) = 0;
};
}
