#include <string>

#include <gtest/gtest.h>

#include "host/bridge_script.hpp"
#include "host/invoke_key.hpp"
#include "system_facts.hpp"

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(BridgeScript, HoldsTheKeyOnceAndEveryValueAsALiteral) {
  const std::string key = velm::makeInvokeKey();
  const std::string script = velm::renderBridgeScript(velm::defaultBridgeScriptValues(key));
  EXPECT_EQ(occurrences(script, key), 1u);
  EXPECT_EQ(occurrences(script, "\"" + key + "\""), 1u);
  EXPECT_NE(script.find("\"velm-ipc://localhost\""), std::string::npos);
  EXPECT_NE(script.find("\"" + expectedSystemName() + "\""), std::string::npos);
  EXPECT_NE(script.find("\"plugin:channel|fetch\""), std::string::npos);
  EXPECT_NE(script.find("application/octet-stream"), std::string::npos);  // the encoder went in
  std::string rest = script;  // the only name of that form left is the global the script defines
  for (auto at = rest.find("__VELM_BRIDGE__"); at != std::string::npos; at = rest.find("__VELM_BRIDGE__"))
    rest.erase(at, 15);
  EXPECT_EQ(rest.find("__VELM_"), std::string::npos);
}

TEST(BridgeScript, TakesAnyBaseAddressAsASafeLiteral) {
  // A test server hands the same script to a browser with its own address; quotes, backslashes
  // and line separators in a value must not end the literal.
  velm::BridgeScriptValues values = velm::defaultBridgeScriptValues("k");
  values.bridgeBase = "http://127.0.0.1:8080/\"x\\\u2028";
  const std::string script = velm::renderBridgeScript(values);
  EXPECT_NE(script.find(R"("http://127.0.0.1:8080/\"x\\\u2028")"), std::string::npos);
}

}  // namespace
