#include "host/bridge_channel.hpp"

#include "host/bridge_body.hpp"

namespace velm {

std::optional<ChannelMessage> parseChannelMessage(std::string_view text) {
  // Nesting is counted before the text is parsed; a deep value would recurse when read back.
  if (!jsonNestingWithin(text)) return std::nullopt;
  ChannelMessage message;
  message.fields = nlohmann::json::parse(text, nullptr, false);
  if (!message.fields.is_object()) return std::nullopt;
  const auto textField = [&message](const char* name, std::string& into) {
    const auto found = message.fields.find(name);
    if (found == message.fields.end()) return true;
    if (!found->is_string()) return false;
    into = found->get<std::string>();
    return true;
  };
  if (!textField("command", message.command) || !textField("key", message.key)) return std::nullopt;
  return message;
}

void fillChannelRequest(const ChannelMessage& message, BridgeRequest& request) {
  const auto& fields = message.fields;
  if (const auto headers = fields.find("headers"); headers != fields.end() && headers->is_array()) {
    for (const auto& pair : *headers)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        request.headers.emplace_back(lowerCaseAscii(pair[0].get<std::string>()), pair[1].get<std::string>());
  }
  request.contentType = "application/json";
  const auto payload = fields.find("payload");
  const std::string body = payload != fields.end() ? payload->dump() : std::string("null");
  request.body.assign(body.begin(), body.end());
}

}  // namespace velm
