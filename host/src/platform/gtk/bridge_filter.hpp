#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace velm {

// Where the web-process filter of bridge requests lies for the executable `executable`: its
// folder beside the executable, or the reason it cannot be used (missing, a folder or library
// that someone other than the owner of the program or root could change, or a library that does
// not load).
struct BridgeFilterPlace {
  std::string folder;
  std::string problem;  // empty when the folder can be used
};
BridgeFilterPlace findBridgeFilter(const std::string& executable);

// Has every web process of `webContext` load the filter with the per-run key, so that bridge
// requests without that key are cancelled before they leave the web process (the host still
// checks every key itself). Without the filter the host works as before; standard error says so
// once. Whether the filter is in place.
bool installBridgeFilter(WebKitWebContext* webContext, std::string_view invokeKey);

}  // namespace velm
