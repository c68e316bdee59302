#include "loopback_handler.hpp"

#include <memory>

#include "context/configuration.hpp"
#include "context/local_serving.hpp"

namespace velm::loopback {

LoopbackSite siteFor(const AssetProvider& assets, unsigned port) {
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  std::string policy = contentSecurityPolicy("http", origin);
  return {assets, std::move(origin), std::move(policy)};
}

void handleRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto& site = *static_cast<const LoopbackSite*>(data);
  // The URI string is owned here and freed with g_free when the handler returns.
  const std::unique_ptr<char, decltype(&g_free)> url(g_uri_to_string(soup_server_message_get_uri(message)), &g_free);
  const LocalResponse response = serveLocalRequest(ServingSettings{site.assets, site.policy, site.origin}, url.get());

  // The local origin ignores ranges; without this the server library would answer 206.
  soup_message_headers_remove(soup_server_message_get_request_headers(message), "Range");
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, response.body.data(),
                           response.body.size());
}

}  // namespace velm::loopback
