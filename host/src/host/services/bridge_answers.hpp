#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/bridge_module.hpp"

namespace velm {

// The services answer failures as plain JSON strings, so the page receives the text itself.
inline BridgeAnswer okAnswer(const nlohmann::json& result) { return {true, result.dump()}; }
inline BridgeAnswer errorAnswer(std::string_view text) {
  return {false, nlohmann::json(std::string(text)).dump()};
}

}  // namespace velm
