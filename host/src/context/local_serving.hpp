// Answers requests to the application's local origin from the asset table: which file answers a
// path, its content type, and the page's content-security policy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/asset_provider.hpp"
#include "context/configuration.hpp"
#include "context/text.hpp"

namespace velm {

struct LocalResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// What a response depends on besides the URL. The product serves under kLocalOrigin with the
// configured policy; the loopback test server passes its own origin and the policy built for it.
struct ServingSettings {
  const AssetProvider& assets;
  std::string_view policy;  // the configured policy text
  std::string_view origin;  // scheme and host, no path: the Access-Control-Allow-Origin value
};

// Any request, whatever its method and headers: only the URL is read.
LocalResponse serveLocalRequest(const ServingSettings& settings, std::string_view url);
// The same under the context's configured policy and the local origin.
LocalResponse serveLocalRequest(const ApplicationContext& context, std::string_view url);

// Placeholders a page may carry where a nonce belongs; each occurrence gets a fresh number.
inline constexpr std::string_view kScriptNoncePlaceholder = "{velm-script-nonce}";
inline constexpr std::string_view kStyleNoncePlaceholder = "{velm-style-nonce}";

struct PagePolicy {
  std::string header;  // the Content-Security-Policy value
  std::string page;    // the page text with its placeholders filled
};

PagePolicy assemblePagePolicy(const AssetProvider& assets, std::string_view policy, std::string_view pageKey,
                              std::string_view pageText);

// The steps of serving, exposed for their tests.
std::string requestPath(std::string_view url);  // "" and "/" give "index.html"
std::string assetKeyOf(std::string_view path);  // "/" + cleaned segments
std::string contentTypeOf(std::string_view path, const std::vector<std::uint8_t>& body);

}  // namespace velm
