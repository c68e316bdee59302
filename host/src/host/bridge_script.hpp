#pragma once

#include <string>
#include <string_view>

namespace velm {

// The values the bridge script's template receives. The encoder is script text inserted as it
// is; the others become string literals.
struct BridgeScriptValues {
  std::string_view messageEncoder;
  std::string_view osName;
  std::string_view channelDataCommand;
  std::string_view invokeKey;
  std::string_view bridgeBase;  // where requests go: the bridge origin, or a test server's address
};

// The name the page's bridge reports for the system the host runs on: "linux" or "windows".
std::string_view operatingSystemName();

// The host's own values: our encoder, this system, the channel module's data operation, the
// bridge origin.
BridgeScriptValues defaultBridgeScriptValues(std::string_view invokeKey);

// Fills the template once; every placeholder must be present exactly once.
std::string renderBridgeScript(const BridgeScriptValues& values);

inline constexpr std::string_view kChannelDataCommand = "plugin:channel|fetch";

}  // namespace velm
