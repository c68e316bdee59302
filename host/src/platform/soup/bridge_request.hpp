// Bridge requests as they arrive through libsoup: the web view's custom scheme and the loopback
// test server both hand over a path and libsoup's message headers.
#pragma once

#include <string_view>

#include <libsoup/soup.h>

#include "host/bridge_module.hpp"

namespace velm {

// The request named by `sentPath`, the part of the path after the bridge's base still
// percent-encoded as the client sent it ("/plugin%3Aapp%7Cname"): the command is that text
// decoded once, without its leading "/". From `headers` (none: null) it takes every header with
// its name lower-cased, the key and the media type. The body is left to the caller.
BridgeRequest bridgeRequestFrom(std::string_view sentPath, BridgeSender sender, SoupMessageHeaders* headers);

}  // namespace velm
