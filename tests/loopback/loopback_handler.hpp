// Request handling of the loopback test server, kept in one place so the bridge can join it.
#pragma once

#include <libsoup/soup.h>

#include <string>

#include "context/asset_provider.hpp"

namespace velm::loopback {

// What every request is answered with: the embedded table under the policy built for the
// server's own origin ("http://127.0.0.1:PORT").
struct LoopbackSite {
  const AssetProvider& assets;
  std::string origin;
  std::string policy;
};

LoopbackSite siteFor(const AssetProvider& assets, unsigned port);

// SoupServerCallback; user data is the LoopbackSite.
void handleRequest(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query, gpointer site);

}  // namespace velm::loopback
