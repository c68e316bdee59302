// The content-security policy of a served page: the configured directives, extended by the
// table's hashes and by a fresh nonce for every placeholder the page carries.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/local_serving.hpp"
#include "context/random.hpp"
#include "context/text.hpp"

namespace velm {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Directives keep their configured order; a name given twice keeps the later sources.
std::vector<Directive> parsePolicy(std::string_view policy) {
  // Splits on ';', trims each piece and skips empty ones, then splits on spaces dropping empty
  // words; the first word is the name. "script-src a; img-src b; script-src c" yields script-src
  // c, then img-src b: the repeat keeps its first position.
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const std::size_t semicolon = policy.find(';');
    const std::string_view piece = trimAscii(policy.substr(0, semicolon));
    policy = semicolon == std::string_view::npos ? std::string_view() : policy.substr(semicolon + 1);
    if (piece.empty()) continue;
    std::vector<std::string> words;
    for (const std::string_view word : splitOn(piece, " "))
      if (!word.empty()) words.emplace_back(word);
    Directive directive{words.front(), {words.begin() + 1, words.end()}};
    bool replaced = false;
    for (Directive& existing : directives) {
      if (existing.name == directive.name) {
        existing.sources = std::move(directive.sources);
        replaced = true;
      }
    }
    if (!replaced) directives.push_back(std::move(directive));
  }
  return directives;
}

// Eight bytes from the system source read as one number; its decimal text, at most twenty digits,
// becomes a nonce.
std::uint64_t randomNumber() {
  std::uint64_t value = 0;
  fillFromSystemRandom({reinterpret_cast<std::uint8_t*>(&value), sizeof value});
  return value;
}

// Replaces every placeholder with its own fresh number; returns the numbers in page order.
std::vector<std::string> fillPlaceholders(std::string& page, std::string_view placeholder) {
  std::vector<std::string> numbers;
  // Each search resumes after the number just written. "x{velm-script-nonce}y{velm-script-nonce}"
  // gets two separate numbers, returned in that order.
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    numbers.push_back(std::to_string(randomNumber()));
    page.replace(at, placeholder.size(), numbers.back());
    at += numbers.back().size();
  }
  return numbers;
}

void extend(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
            const std::vector<std::string_view>& hashes) {
  // With nothing to add the directives stay untouched, so a page without placeholders or hashes
  // gets no new directive.
  if (nonces.empty() && hashes.empty()) return;
  Directive* directive = nullptr;
  for (Directive& existing : directives) {
    if (existing.name == name) directive = &existing;
  }
  // A missing directive is appended at the end; either way 'self' is added once if absent, then
  // one 'nonce-N' per number, then the hashes as given.
  if (directive == nullptr) directive = &directives.emplace_back(Directive{std::string(name), {}});
  std::vector<std::string>& sources = directive->sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (std::string_view hash : hashes) sources.emplace_back(hash);
}

}  // namespace

PagePolicy assemblePagePolicy(const AssetProvider& assets, std::string_view policy, std::string_view pageKey,
                              std::string_view pageText) {
  std::vector<Directive> directives = parsePolicy(policy);
  std::vector<std::string_view> scriptHashes;
  std::vector<std::string_view> styleHashes;
  // Kept for the whole call because the two lists below hold views of its texts.
  const std::vector<CspHash> hashes = assets.cspHashes(pageKey);
  for (const CspHash& hash : hashes) {
    (hash.kind == CspHashKind::Script ? scriptHashes : styleHashes).push_back(hash.text);
  }

  PagePolicy result{{}, std::string(pageText)};
  // Example: policy "default-src 'self'" and one script placeholder whose number is 42 give the
  // header "default-src 'self'; script-src 'self' 'nonce-42'".
  const std::vector<std::string> scriptNonces = fillPlaceholders(result.page, kScriptNoncePlaceholder);
  extend(directives, "script-src", scriptNonces, scriptHashes);
  const std::vector<std::string> styleNonces = fillPlaceholders(result.page, kStyleNoncePlaceholder);
  extend(directives, "style-src", styleNonces, styleHashes);

  // Directives are joined by "; ", each written as its name and then its sources, one space before
  // each; a directive with no sources is its name alone.
  for (const Directive& directive : directives) {
    if (!result.header.empty()) result.header += "; ";
    result.header += directive.name;
    for (const std::string& source : directive.sources) result.header.append(" ").append(source);
  }
  return result;
}

}  // namespace velm
