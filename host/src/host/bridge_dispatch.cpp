#include "host/bridge_dispatch.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"
#include "host/bridge_script.hpp"

namespace velm {

BridgeDispatcher::BridgeDispatcher(std::string invokeKey, const GrantTable& grants)
    : permissions_(grants, std::move(invokeKey), std::string(kChannelDataCommand)),
      mismatchNote_(
          [](std::string_view text) { std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data()); }) {}

void BridgeDispatcher::registerModule(std::shared_ptr<BridgeModule> module) {
  const std::string name(module->name());
  modules_[name] = std::move(module);
}

void BridgeDispatcher::setMismatchNote(std::function<void(std::string_view)> note) { mismatchNote_ = std::move(note); }

AccessDecision BridgeDispatcher::checkAccess(const BridgeRequest& request) const {
  return permissions_.check(AccessRequest{request.command, request.key, request.sender.windowLabel,
                                          request.sender.webviewLabel, request.sender.pageUrl});
}

bool BridgeDispatcher::admitsKey(const BridgeRequest& request) const {
  if (permissions_.keyMatches(request.key)) return true;
  noteMismatch(request);
  return false;
}

void BridgeDispatcher::noteMismatch(const BridgeRequest& request) const {
  // Neither key is written: the note must not become a way to read the key.
  mismatchNote_("bridge request for " + request.command + " ignored: its invoke key does not match");
}

std::optional<BridgeAnswer> BridgeDispatcher::refuse(const BridgeRequest& request, std::string_view text) const {
  if (checkAccess(request).outcome == AccessDecision::Outcome::wrongKey) {
    noteMismatch(request);
    return std::nullopt;
  }
  return bridgeError(text);
}

void BridgeDispatcher::dispatch(const BridgeRequest& request, Reply reply) const {
  const AccessDecision access = checkAccess(request);
  // No module sees JSON nested deeper than the bridge sends: reading it back would recurse.
  if (access.outcome != AccessDecision::Outcome::wrongKey && request.contentType == "application/json" &&
      !jsonNestingWithin(std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size())))
    return reply(bridgeError(kMalformedMessageText));
  switch (access.outcome) {
    case AccessDecision::Outcome::wrongKey:
      noteMismatch(request);
      return reply(std::nullopt);
    case AccessDecision::Outcome::refused:
      return reply(bridgeError(access.error));
    case AccessDecision::Outcome::admitted:
      break;
  }
  const auto module = modules_.find(access.module);
  if (module == modules_.end()) return reply(bridgeError(moduleNotFoundText(access.module)));
  // Exactly one reply, also when the operation fails after it has answered.
  auto answeredOnce = std::make_shared<std::atomic<bool>>(false);
  const auto answer = [reply, answeredOnce](BridgeAnswer value) {
    if (!answeredOnce->exchange(true)) reply(std::move(value));
  };
  // Operations report their failures as results; what a library still throws (the JSON library on
  // a value of the wrong type, an allocation) answers with its text instead of ending the host.
  try {
    if (module->second->callLater(access.operation, request, answer)) return;
  } catch (const std::exception& failure) {
    return answer(bridgeError(failure.what()));
  }
  answer(bridgeError(operationNotFoundText(access.operation)));
}

std::optional<BridgeAnswer> BridgeDispatcher::dispatch(const BridgeRequest& request) const {
  auto outcome = std::make_shared<std::promise<std::optional<BridgeAnswer>>>();
  auto answer = outcome->get_future();
  dispatch(request, [outcome](std::optional<BridgeAnswer> value) { outcome->set_value(std::move(value)); });
  return answer.get();
}

}  // namespace velm
