#pragma once

#include <cstddef>

// What the host and its web-process filter of bridge requests (web_extension/) agree on.
namespace velm {

// The name of the web view's message channel of the bridge (window.webkit.messageHandlers.NAME).
inline constexpr const char* kMessageChannelName = "velmBridge";

// The filter's settings, handed to the web process at its start: the bridge's scheme and the
// per-run key.
inline constexpr const char* kBridgeFilterSettingsType = "(ss)";

// The function on the top frame's window through which the bridge script announces each of its
// requests: (key, address). The bridge script takes it away before any page script runs.
inline constexpr const char* kBridgeFilterAnnounceName = "velmBridgeAnnounce";

// The message channel goes through the filter: the page posts to the filter's channel (in place of
// a message handler of the UI process, which would take any text whole), and only a message with
// the per-run key goes on to the web view, as this message whose parameter is its text. The reply
// carries (true, the answer as JSON {answer, value}) or (false, the error text).
inline constexpr const char* kBridgeChannelMessage = "velm-bridge-channel";
inline constexpr const char* kBridgeChannelReplyType = "(bs)";

// Sent by the filter to the web view for each request or message it refused for its key, with the request's path
// (still percent-encoded) or the message's command, cut to kBridgeFilterPathLimit bytes, and
// whether it came over the channel: "(sb)".
inline constexpr const char* kBridgeFilterMessage = "velm-bridge-request-cancelled";
inline constexpr const char* kBridgeFilterMessageType = "(sb)";
inline constexpr std::size_t kBridgeFilterPathLimit = 1024;

// The folder beside the executable that holds the filter, and nothing else: WebKit loads every
// module it finds there.
inline constexpr const char* kBridgeFilterFolder = "web-extensions";
inline constexpr const char* kBridgeFilterLibrary = "libvelm-bridge-filter.so";

}  // namespace velm
