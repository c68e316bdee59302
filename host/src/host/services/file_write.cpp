#include "host/services/file_write.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "host/bridge_body.hpp"

namespace velm {
namespace {

constexpr std::string_view kTraversalText =
    "safe path: cannot traverse directory, rewrite the path without the use of `../`";

bool hasParentComponent(std::string_view path) {
  const auto segments = splitOn(path, "/");
  return std::find(segments.begin(), segments.end(), "..") != segments.end();
}

// "file:" URLs name a local file: an empty host or "localhost", then the path.
std::optional<std::string> fileUrlPath(const TargetUrl& url) {
  if (lowerCaseAscii(url.scheme) != "file") return std::nullopt;
  std::string_view rest = url.rest;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return percentDecode(rest);
}

}  // namespace

WriteTarget classifyTarget(std::string text) {
  std::size_t i = 0;
  if (!text.empty() && isAsciiAlpha(text[0])) {
    i = 1;
    while (i < text.size() && (isAsciiAlnum(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) ++i;
    if (i > 1 && i + 1 < text.size() && text[i] == ':' && text[i + 1] == '/') {
      return TargetUrl{text.substr(0, i), text.substr(i + 1)};
    }
  }
  return TargetPath{std::move(text)};
}

std::optional<std::string> parseWriteOptions(const std::optional<std::string>& headerText,
                                             std::optional<WriteOptions>& options) {
  options.reset();
  if (!headerText) return std::nullopt;
  const auto text = trimAscii(*headerText);
  if (text.empty() || text == "null" || text == "undefined") return std::nullopt;
  try {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) {
      return "invalid type: expected an object of write options, found " +
             std::string(json.type_name());
    }
    WriteOptions parsed;
    const auto flag = [&json](const char* name, bool& out) {
      if (const auto it = json.find(name); it != json.end() && !it->is_null()) out = it->get<bool>();
    };
    flag("append", parsed.append);
    flag("create", parsed.create);
    flag("createNew", parsed.createNew);
    if (const auto it = json.find("mode"); it != json.end() && !it->is_null()) {
      parsed.mode = it->get<std::uint32_t>();
    }
    options = parsed;
    return std::nullopt;
  } catch (const nlohmann::json::exception& error) {
    return std::string(error.what());
  }
}

std::optional<std::string> decodeWriteBody(const BridgeRequest& request,
                                           std::vector<std::uint8_t>& bytes) {
  auto decoded = decodeBodyBytes(request);
  if (!decoded.ok()) return std::move(decoded.error);
  bytes = std::move(decoded.bytes);
  return std::nullopt;
}

namespace {

// The size the request declares for its body, when it does.
std::optional<std::uint64_t> declaredLength(const BridgeRequest& request) {
  const auto header = requestHeader(request, "content-length");
  if (!header || header->empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : *header) {
    if (!isAsciiDigit(c)) return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

// The raw body taken from its stream in chunks, each written as it comes: the host never holds
// the whole file. A body that fails or ends short of its declared length fails the write.
ContentFeed streamFeed(BodyStream& stream, std::optional<std::uint64_t> expected) {
  return [&stream, expected](int fd, const std::function<std::string(int)>& failWrite) -> std::optional<std::string> {
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t total = 0;
    for (;;) {
      std::string error;
      const auto got = stream.read(chunk, error);
      if (!got) return "failed to read the request body: " + error;
      if (*got == 0) break;
      if (const int failed = writeAll(fd, std::span(chunk).first(*got)); failed != 0) return failWrite(failed);
      total += *got;
    }
    if (expected && total != *expected)
      return "failed to read the request body: it ended after " + std::to_string(total) + " of " +
             std::to_string(*expected) + " bytes";
    return std::nullopt;
  };
}

ContentFeed bytesFeed(std::span<const std::uint8_t> bytes) {
  return [bytes](int fd, const std::function<std::string(int)>& failWrite) -> std::optional<std::string> {
    if (const int failed = writeAll(fd, bytes); failed != 0) return failWrite(failed);
    return std::nullopt;
  };
}

}  // namespace

std::optional<std::string> writeFileRequest(const BridgeRequest& request, AllowedPaths& allowed) {
  // The path header, percent-decoded, as UTF-8 text.
  const auto pathHeader = requestHeader(request, "path");
  if (!pathHeader) return std::string("missing file path");
  std::string decoded = percentDecode(*pathHeader);
  if (!isValidUtf8(decoded)) return std::string("path is not a valid UTF-8");

  // A path or a URL; no walking up out of a folder in either.
  const auto target = classifyTarget(std::move(decoded));
  std::optional<std::string> urlPath;
  if (const auto* url = std::get_if<TargetUrl>(&target)) {
    urlPath = fileUrlPath(*url);
    if (urlPath && hasParentComponent(*urlPath)) return std::string(kTraversalText);
  } else if (hasParentComponent(std::get<TargetPath>(target).path)) {
    return std::string(kTraversalText);
  }

  // Options and body are settled before anything on disk is touched. A raw body needs no
  // settling: it is written as it comes, and only once every check below has passed.
  std::optional<WriteOptions> options;
  if (auto failure = parseWriteOptions(requestHeader(request, "options"), options)) return failure;
  std::vector<std::uint8_t> listed;
  const bool raw = request.contentType == "application/octet-stream";
  if (!raw) {
    if (auto failure = decodeWriteBody(request, listed)) return failure;
  }

  // The file a URL names.
  std::string path;
  if (std::holds_alternative<TargetUrl>(target)) {
    if (!urlPath) return std::string("URL is not a valid path");
    path = std::move(*urlPath);
  } else {
    path = std::get<TargetPath>(target).path;
  }

  // Only what the save dialog returned in this run, and only while it names what it named then.
  auto chosen = allowed.chosen(path);
  if (!chosen) return "forbidden path: " + path;

  const ContentFeed feed = !raw                ? bytesFeed(listed)
                           : request.bodyStream ? streamFeed(*request.bodyStream, declaredLength(request))
                                                : bytesFeed(request.body);
  auto failure = replaceFileContents(path, feed, options.value_or(WriteOptions{}), &*chosen);
  if (!failure) allowed.update(path, *chosen);
  return failure;
}

}  // namespace velm
