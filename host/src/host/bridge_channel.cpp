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

namespace {

// Reads a message's top-level members until its key; each handler returns false to stop.
class HeadReader {
public:
  using json = nlohmann::json;
  ChannelHead head;
  bool malformed = false;    // no message, whatever follows
  bool syntaxError = false;  // no JSON where reading stopped
  bool keyFound = false;

  bool null() { return member(); }
  bool boolean(bool) { return member(); }
  bool number_integer(json::number_integer_t value) { return identifier(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return identifier(json(value)); }
  bool number_float(json::number_float_t, const std::string&) { return member(); }
  bool binary(json::binary_t&) { return member(); }
  bool string(std::string& value) {
    if (depth_ == 0) return fail();
    if (depth_ != 1) return true;
    if (name_ == "id") return identifier(json(std::move(value)));
    if (name_ == "command" || name_ == "key") {
      (name_ == "command" ? head.command : head.key) = std::move(value);
      if (name_ == "key") {
        keyFound = true;
        return false;  // enough: the key decides whether the rest is read
      }
    }
    return true;
  }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return fail();  // the message is an object
    return member() && open();
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    if (depth_ == 1) name_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    syntaxError = true;
    return false;
  }

private:
  bool identifier(json value) {
    if (depth_ == 1 && name_ == "id") head.id = std::move(value);
    return member();
  }
  // A value of a member: the command and the key must be text.
  bool member() {
    if (depth_ == 0) return fail();
    if (depth_ == 1 && (name_ == "command" || name_ == "key")) return fail();
    return true;
  }
  bool open() {
    if (depth_ == 1 && (name_ == "command" || name_ == "key")) return fail();
    if (++depth_ > kBridgeJsonDepthLimit) return fail();
    return true;
  }
  bool close() {
    if (--depth_ == 1) name_.clear();
    return true;
  }
  bool fail() {
    malformed = true;
    return false;
  }
  std::size_t depth_ = 0;
  std::string name_;
};

}  // namespace

std::optional<ChannelHead> readChannelHead(std::string_view front, bool cut) {
  HeadReader reader;
  nlohmann::json::sax_parse(front, &reader);
  if (reader.keyFound) return reader.head;
  if (reader.malformed) return std::nullopt;
  // Text cut short may hold a key further on, which counts as none (the bridge script writes it
  // first); a whole text is a message without a key, or no JSON at all.
  if (reader.syntaxError && !cut) return std::nullopt;
  return reader.head;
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
