// One request to the local origin: the file that answers it, its headers and its body.
#include "context/local_serving.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velm {
namespace {

struct Found {
  std::string key;
  std::vector<std::uint8_t> content;
};

// The first of P, P + ".html", P + "/index.html" and "index.html" that the table gives content for.
std::optional<Found> findAsset(const AssetProvider& assets, const std::string& path) {
  // Candidates in this order: path "docs" tries "docs", "docs.html", "docs/index.html", then
  // "index.html", so any path falls back to the index page when the table has one.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::string key = assetKeyOf(candidate);
    if (auto content = assets.get(key)) return Found{std::move(key), std::move(*content)};
  }
  return std::nullopt;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

LocalResponse serveLocalRequest(const ServingSettings& settings, std::string_view url) {
  const std::string path = requestPath(url);
  std::optional<Found> found = findAsset(settings.assets, path);
  // Reached only when even "index.html" is missing; the reply still carries the origin header, and
  // its body names the path asked for.
  if (!found) {
    return {500,
            {{"Access-Control-Allow-Origin", std::string(settings.origin)}, {"Content-Type", "text/plain"}},
            bytesOf("asset not found: " + path)};
  }

  LocalResponse response{200, {{"Access-Control-Allow-Origin", std::string(settings.origin)}}, {}};
  std::optional<std::string> policy;
  // Judged by the found key, not the request path, so a request answered by a ".html" key gets its
  // placeholders filled and a policy header.
  if (found->key.ends_with(".html")) {
    const std::string_view raw(reinterpret_cast<const char*>(found->content.data()), found->content.size());
    PagePolicy page = assemblePagePolicy(settings.assets, settings.policy, found->key, repairUtf8(raw));
    response.body = bytesOf(page.page);
    policy = std::move(page.header);
  } else {
    response.body = std::move(found->content);
  }
  // Uses the request path and the final body: for "docs" an HTML body sniffs as such, and
  // otherwise the dotless extension "docs" falls to "text/html".
  response.headers.emplace_back("Content-Type", contentTypeOf(path, response.body));
  if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  return response;
}

LocalResponse serveLocalRequest(const ApplicationContext& context, std::string_view url) {
  const std::optional<std::string>& policy = context.config.security.contentSecurityPolicy;
  // Without a configured policy the text is empty, so the header lists only what the page's hashes
  // and nonces add.
  const ServingSettings settings{*context.assets, policy ? std::string_view(*policy) : std::string_view(),
                                 kLocalOrigin};
  return serveLocalRequest(settings, url);
}

}  // namespace velm
