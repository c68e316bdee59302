#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/permissions.hpp"
#include "host/bridge_module.hpp"

namespace velm {

// Routes bridge requests to the registered modules. Every request first passes the access step
// (per-run key, application operations, the grant table); only an admitted one reaches its module.
// Modules are registered on the main thread before the first request; after that `dispatch` only
// reads and may run on any number of worker threads at once.
class BridgeDispatcher {
public:
  BridgeDispatcher(std::string invokeKey, const GrantTable& grants);

  void registerModule(std::shared_ptr<BridgeModule> module);
  // Where a key mismatch is noted; standard error unless a test listens.
  void setMismatchNote(std::function<void(std::string_view)> note);

  // Whether the request carries the per-run key; a mismatch is noted. A transport asks this
  // before it reads a body or does anything else with what the page sent.
  bool admitsKey(const BridgeRequest& request) const;

  // Called once with the answer, or with nullopt when the request carried the wrong key (it ran
  // nothing; the transport refuses it at once, with nothing that depends on the key). Called before `dispatch` returns,
  // or later from any thread when the operation waits (an open save dialog), which holds no worker meanwhile.
  using Reply = std::function<void(std::optional<BridgeAnswer>)>;
  void dispatch(const BridgeRequest& request, Reply reply) const;
  // The same, waiting for the answer: only for callers that may block until it comes.
  std::optional<BridgeAnswer> dispatch(const BridgeRequest& request) const;
  // For a request the transport could not read whole: the same key check, then `text` as the
  // error instead of running anything on a partial body.
  std::optional<BridgeAnswer> refuse(const BridgeRequest& request, std::string_view text) const;

private:
  // The permission step: decides from what the host knows of the sender, never from headers.
  AccessDecision checkAccess(const BridgeRequest& request) const;
  void noteMismatch(const BridgeRequest& request) const;

  PermissionCheck permissions_;
  std::map<std::string, std::shared_ptr<BridgeModule>, std::less<>> modules_;
  std::function<void(std::string_view)> mismatchNote_;
};

}  // namespace velm
