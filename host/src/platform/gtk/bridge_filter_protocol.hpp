#pragma once

#include <cstddef>

// What the host and its web-process filter of bridge requests (web_extension/) agree on.
namespace velm {

// The filter's settings, handed to the web process at its start: the bridge's scheme and the
// per-run key.
inline constexpr const char* kBridgeFilterSettingsType = "(ss)";

// The function on the top frame's window through which the bridge script announces each of its
// requests: (key, address). The bridge script takes it away before any page script runs.
inline constexpr const char* kBridgeFilterAnnounceName = "velmBridgeAnnounce";

// Sent by the filter to the web view for each request it cancelled, with the request's path
// (still percent-encoded) cut to kBridgeFilterPathLimit bytes.
inline constexpr const char* kBridgeFilterMessage = "velm-bridge-request-cancelled";
inline constexpr std::size_t kBridgeFilterPathLimit = 1024;

// The folder beside the executable that holds the filter, and nothing else: WebKit loads every
// module it finds there.
inline constexpr const char* kBridgeFilterFolder = "web-extensions";
inline constexpr const char* kBridgeFilterLibrary = "libvelm-bridge-filter.so";

}  // namespace velm
