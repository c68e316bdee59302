#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/bridge_module.hpp"

namespace velm {

// A message of the web view's message channel: JSON text {command, key, headers, payload}, where
// the payload is the request body (bytes as a list of numbers).
struct ChannelMessage {
  std::string command;
  std::string key;
  nlohmann::json fields;  // the whole message, read for its headers and payload once the key is known
};

// nullopt for text that is no such message: not JSON, nested deeper than the bridge sends, not an
// object, or a command or key that is not text. The page writes these messages, so a field of the
// wrong type is refused, never read as its type; an absent one is empty (an absent key is a wrong
// key).
std::optional<ChannelMessage> parseChannelMessage(std::string_view text);

// The command and key of a message, read from the front of its text: reading stops at the key,
// so what follows it (the payload, which may be large) is not read before the key has been
// checked. The bridge script writes the command and the key first.
struct ChannelHead {
  std::string command;  // empty when the key comes first
  std::string key;      // empty when the text holds none within what was read
  // The message's "id" when it comes before the key and is a whole number or a text (a channel
  // whose answers come back as messages matches them by it); null otherwise.
  nlohmann::json id;
};
// Only this much of a message is read for its head; a key that comes later counts as none.
inline constexpr std::size_t kChannelHeadLimit = 64 * 1024;
// `front` is the message's text, or its first kChannelHeadLimit characters (`cut`: there is more).
// nullopt for text that is no message: not a JSON object, a command or key that is not text, or
// nesting deeper than the bridge sends before the key.
std::optional<ChannelHead> readChannelHead(std::string_view front, bool cut);

// The named headers (pairs of texts; names lower-case) and the payload as the JSON body of
// `request`, for a message whose key has been checked.
void fillChannelRequest(const ChannelMessage& message, BridgeRequest& request);

}  // namespace velm
