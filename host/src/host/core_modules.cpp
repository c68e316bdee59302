/*
 * Builds the core bridge modules. Most of them are tables from operation name to a function that
 * answers at once. Several tables are empty, so their module names exist while every operation on
 * them reports that it is not found. The window table asks a WindowInspector about the window
 * named in the payload, or else the sender's window. The app table answers with the identity
 * strings copied in when the modules are made.
 */
#include "host/core_modules.hpp"

#include <functional>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"
#include "host/services/path_module.hpp"

namespace velm {
namespace {

using Operation = std::function<BridgeAnswer(const BridgeRequest&)>;

// A module whose operations are a fixed table. call finds the operation by name and runs it, or
// returns nullopt, which the default callLater turns into false.
class TableModule final : public BridgeModule {
public:
  TableModule(std::string name, std::map<std::string, Operation, std::less<>> operations)
      : name_(std::move(name)), operations_(std::move(operations)) {}
  std::string_view name() const override { return name_; }
  std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) override {
    // The transparent comparator lets the string_view be looked up without building a string.
    const auto found = operations_.find(operation);
    if (found == operations_.end()) return std::nullopt;
    return found->second(request);
  }

private:
  std::string name_;
  std::map<std::string, Operation, std::less<>> operations_;
};

// Answers no operation: the dispatcher finds the module, then reports the operation as not found.
std::shared_ptr<BridgeModule> emptyModule(std::string name) {
  return std::make_shared<TableModule>(std::move(name), std::map<std::string, Operation, std::less<>>{});
}

// The window a window operation is about: the payload's `label`, else the sender's own window.
std::string targetWindow(const BridgeRequest& request) {
  // Only a string label counts: {"label":"main"} targets "main", while {"label":5}, a missing
  // label or a payload that is not an object targets the sender's window.
  if (const auto payload = jsonPayload(request); payload && payload->is_object()) {
    if (const auto label = payload->find("label"); label != payload->end() && label->is_string())
      return label->get<std::string>();
  }
  return request.sender.windowLabel;
}

Operation windowQuery(std::shared_ptr<WindowInspector> windows,
                      std::function<nlohmann::json(const WindowFacts&)> pick) {
  return [windows = std::move(windows), pick = std::move(pick)](const BridgeRequest& request) {
    const std::string label = targetWindow(request);
    const auto facts = windows->facts(label);
    // An unknown label answers an error that names it, e.g. "window not found: main".
    if (!facts) return bridgeError("window not found: " + label);
    return bridgeResult(pick(*facts));
  };
}

}  // namespace

std::vector<std::shared_ptr<BridgeModule>> makeCoreModules(AppIdentity identity,
                                                           std::shared_ptr<WindowInspector> windows) {
  std::map<std::string, Operation, std::less<>> window{
      {"title", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.title); })},
      {"inner_size", windowQuery(windows,
                                 [](const WindowFacts& f) {
                                   // Sizes answer as {width, height}, and the positions below as
                                   // {x, y}.
                                   return nlohmann::json{{"width", f.innerWidth}, {"height", f.innerHeight}};
                                 })},
      {"scale_factor", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.scaleFactor); })},
      {"is_maximized", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.maximized); })},
      {"outer_size", windowQuery(windows,
                                 [](const WindowFacts& f) {
                                   return nlohmann::json{{"width", f.outerWidth}, {"height", f.outerHeight}};
                                 })},
      {"inner_position", windowQuery(windows,
                                     [](const WindowFacts& f) {
                                       return nlohmann::json{{"x", f.innerX}, {"y", f.innerY}};
                                     })},
      {"outer_position", windowQuery(windows,
                                     [](const WindowFacts& f) {
                                       return nlohmann::json{{"x", f.outerX}, {"y", f.outerY}};
                                     })},
      {"is_focused", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.focused); })},
      {"is_visible", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.visible); })},
      {"is_resizable", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.resizable); })},
      {"is_decorated", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.decorated); })},
      {"is_closable", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.closable); })},
      {"is_fullscreen", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.fullscreen); })},
      {"is_minimized", windowQuery(windows, [](const WindowFacts& f) { return nlohmann::json(f.minimized); })},
  };
  // Each value is copied into its lambda once, so every request answers with the identity as it
  // was when the modules were made.
  std::map<std::string, Operation, std::less<>> app{
      {"name", [name = identity.name](const BridgeRequest&) { return bridgeResult(name); }},
      {"version", [version = identity.version](const BridgeRequest&) { return bridgeResult(version); }},
      {"identifier", [id = identity.identifier](const BridgeRequest&) { return bridgeResult(id); }},
  };

  std::vector<std::shared_ptr<BridgeModule>> modules;
  // composeApplication registers the modules in the order of this list.
  modules.push_back(makePathModule());
  modules.push_back(emptyModule("event"));
  modules.push_back(std::make_shared<TableModule>("window", std::move(window)));
  modules.push_back(emptyModule("webview"));
  modules.push_back(std::make_shared<TableModule>("app", std::move(app)));
  modules.push_back(emptyModule("resources"));
  modules.push_back(emptyModule("image"));
  modules.push_back(emptyModule("menu"));
  return modules;
}

// Registers the name "channel" with an empty table, so none of its operations is answered here.
std::shared_ptr<BridgeModule> makeChannelModule() { return emptyModule("channel"); }

}  // namespace velm
