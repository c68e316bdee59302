// A message of the web view's message channel as a page script can post it, read as the GTK
// transport reads it. Input: the message text.
//
// A message read gives text fields, never deeper than the bridge sends; its request carries
// only pairs of texts as headers, names lower-case, and the payload as JSON text equal to the
// payload sent. Any command and key written into a message by the page's own encoder come back
// as they were, from the whole message and from its head.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/local_serving.hpp"
#include "fuzz_support.hpp"
#include "host/bridge_body.hpp"
#include "host/bridge_channel.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velm::fuzz::textOf(data, size);

  if (const auto message = velm::parseChannelMessage(text)) {
    check(velm::jsonNestingWithin(text), "a message read nests no deeper than the bridge sends");
    velm::BridgeRequest request;
    velm::fillChannelRequest(*message, request);
    check(request.contentType == "application/json", "a channel request's body is JSON");
    for (const auto& [name, value] : request.headers)
      check(velm::lowerCaseAscii(name) == name, "header names are lower-case");
    const auto payload = velm::jsonPayload(request);
    check(payload.has_value(), "the body is JSON the bridge reads");
    const auto sent = message->fields.find("payload");
    check(sent == message->fields.end() ? payload->is_null() : *payload == *sent,
          "the body is the payload sent, or null without one");
    [[maybe_unused]] const auto bytes = velm::decodeBodyBytes(request);
  }

  // What the bridge script sends: the input, as UTF-8 text, split into a command and a key.
  const std::string valid = velm::repairUtf8(text);
  const std::size_t cut = valid.find('\n');
  const std::string command = valid.substr(0, cut);
  const std::string key = cut == std::string::npos ? std::string() : valid.substr(cut + 1);
  const nlohmann::json sent = {{"command", command},
                               {"key", key},
                               {"headers", nlohmann::json::array()},
                               {"payload", {{"options", {{"title", command}}}}}};
  const auto read = velm::parseChannelMessage(sent.dump());
  check(read && read->command == command && read->key == key, "the command and key sent are read as sent");
  const auto head = velm::readChannelHead(sent.dump(), false);
  check(head && head->command == command && head->key == key, "the head of what the bridge sends is as sent");

  // The head of any text, whole or cut, is read without a fault.
  [[maybe_unused]] const auto wholeHead = velm::readChannelHead(text, false);
  [[maybe_unused]] const auto cutHead = velm::readChannelHead(text, true);
  return 0;
}
