#include "host/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "context/configuration.hpp"
#include "context/fatal_stop.hpp"

namespace velm {
namespace scripts {
extern const std::string_view bridge_template;
extern const std::string_view message_encoder;
}  // namespace scripts

namespace {
// A JSON string is a valid script string literal once U+2028 and U+2029 are escaped, which
// ASCII-only output does.
std::string scriptLiteral(std::string_view text) { return nlohmann::json(std::string(text)).dump(-1, ' ', true); }

void fill(std::string& text, std::string_view placeholder, std::string_view value) {
  const auto at = text.find(placeholder);
  if (at == std::string::npos || text.find(placeholder, at + 1) != std::string::npos)
    fatalStop("bridge template must hold " + std::string(placeholder) + " exactly once");  // a fault of the build
  text.replace(at, placeholder.size(), value);
}
}  // namespace

BridgeScriptValues defaultBridgeScriptValues(std::string_view invokeKey) {
  return {scripts::message_encoder, operatingSystemName(), kChannelDataCommand, invokeKey, kBridgeOrigin};
}

std::string renderBridgeScript(const BridgeScriptValues& values) {
  std::string text(scripts::bridge_template);
  // The encoder goes last so that its own text is never searched for placeholders.
  fill(text, "__VELM_OS_NAME__", scriptLiteral(values.osName));
  fill(text, "__VELM_CHANNEL_DATA_COMMAND__", scriptLiteral(values.channelDataCommand));
  fill(text, "__VELM_INVOKE_KEY__", scriptLiteral(values.invokeKey));
  fill(text, "__VELM_BRIDGE_BASE__", scriptLiteral(values.bridgeBase));
  fill(text, "__VELM_MESSAGE_ENCODER__", values.messageEncoder);
  return text;
}

}  // namespace velm
