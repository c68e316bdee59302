#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/result.hpp"

namespace velm {
// Who sent a bridge request, from what the host itself knows (never from request headers).
struct BridgeSender {
  std::string windowLabel;
  std::string webviewLabel;
  std::string pageUrl;
};
// A raw body that the transport hands on unread, for an operation to take in chunks, once, in
// order (the file write streams it to disk).
class BodyStream {
public:
  virtual ~BodyStream() = default;
  // Fills the front of `into` and says how much; 0 at the end of the body. Fails with the reason
  // when the body cannot be read.
  virtual Result<std::size_t> read(std::span<std::uint8_t> into) = 0;
};
struct BridgeRequest {
  std::string command;  // full name, e.g. "plugin:fs|write_file"
  std::string key;      // the per-run key as the request carried it
  BridgeSender sender;
  std::vector<std::pair<std::string, std::string>> headers;  // named headers, names lower-case
  std::string contentType;                                   // "application/json" or "application/octet-stream"
  std::vector<std::uint8_t> body;                            // JSON text, or raw bytes
  std::shared_ptr<BodyStream> bodyStream;                    // a raw body not read yet; `body` is empty then
};
struct BridgeAnswer {
  bool ok;
  std::string json;
};  // the result, or the error value, as JSON text
class BridgeModule {
public:
  virtual ~BridgeModule() = default;
  virtual std::string_view name() const = 0;
  // std::nullopt: the module has no such operation.
  virtual std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) = 0;

  using Answered = std::function<void(BridgeAnswer)>;
  // The form the transports use. An operation that waits on something else (the user, in a
  // dialog) returns at once and answers later, from any thread, so that it holds no worker while
  // it waits; `request` is gone by then. By default `call` runs and answers at once. false: the
  // module has no such operation.
  virtual bool callLater(std::string_view operation, const BridgeRequest& request, Answered answered) {
    auto answer = call(operation, request);
    if (!answer) return false;
    answered(std::move(*answer));
    return true;
  }
};
}  // namespace velm
