#include "host/services/file_write.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "host/bridge_body.hpp"
#include "host/services/local_files.hpp"

namespace velm {
namespace {

constexpr std::string_view kTraversalText =
    "safe path: cannot traverse directory, rewrite the path without the use of `../`";

// Any of the system's separators counts: on Windows "..\\" walks up as well as "../".
bool hasParentComponent(std::string_view path) {
  const std::string_view separators = pathSeparators();
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find_first_of(separators, start);
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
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
  return fileUrlPathOnThisSystem(percentDecode(rest));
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

Result<std::optional<WriteOptions>> parseWriteOptions(const std::optional<std::string>& headerText) {
  if (!headerText) return std::optional<WriteOptions>();
  const auto text = trimAscii(*headerText);
  if (text.empty() || text == "null" || text == "undefined") return std::optional<WriteOptions>();
  // The JSON library reports a malformed text or a value of the wrong type by throwing; its text
  // is the failure's.
  try {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) {
      return Failure{"invalid type: expected an object of write options, found " + std::string(json.type_name())};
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
    return std::optional<WriteOptions>(parsed);
  } catch (const nlohmann::json::exception& error) {
    return Failure{error.what()};
  }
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
  return [&stream, expected](ContentSink& sink, const WriteFailure& failWrite) -> Result<void> {
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t total = 0;
    for (;;) {
      const auto got = stream.read(chunk);
      if (!got) return Failure{"failed to read the request body: " + got.error()};
      if (*got == 0) break;
      if (const int failed = sink.write(std::span(chunk).first(*got)); failed != 0) return failWrite(failed);
      total += *got;
    }
    if (expected && total != *expected)
      return Failure{"failed to read the request body: it ended after " + std::to_string(total) + " of " +
                     std::to_string(*expected) + " bytes"};
    return {};
  };
}

}  // namespace

Result<void> writeFileRequest(const BridgeRequest& request, AllowedPaths& allowed) {
  // The path header, percent-decoded, as UTF-8 text.
  const auto pathHeader = requestHeader(request, "path");
  if (!pathHeader) return Failure{"missing file path"};
  std::string decoded = percentDecode(*pathHeader);
  if (!isValidUtf8(decoded)) return Failure{"path is not a valid UTF-8"};

  // A path or a URL; no walking up out of a folder in either.
  const auto target = classifyTarget(std::move(decoded));
  std::optional<std::string> urlPath;
  if (const auto* url = std::get_if<TargetUrl>(&target)) {
    urlPath = fileUrlPath(*url);
    if (urlPath && hasParentComponent(*urlPath)) return Failure{std::string(kTraversalText)};
  } else if (hasParentComponent(std::get<TargetPath>(target).path)) {
    return Failure{std::string(kTraversalText)};
  }

  // Options and body are settled before anything on disk is touched. A raw body needs no
  // settling: it is written as it comes, and only once every check below has passed.
  const auto options = parseWriteOptions(requestHeader(request, "options"));
  if (!options) return options.failure();
  std::vector<std::uint8_t> listed;
  const bool raw = request.contentType == "application/octet-stream";
  if (!raw) {
    auto body = decodeBodyBytes(request);
    if (!body) return body.failure();
    listed = std::move(*body);
  }

  // The file a URL names.
  std::string path;
  if (std::holds_alternative<TargetUrl>(target)) {
    if (!urlPath) return Failure{"URL is not a valid path"};
    path = std::move(*urlPath);
  } else {
    path = std::get<TargetPath>(target).path;
  }

  // Only what the save dialog returned in this run, and only while it names what it named then.
  auto chosen = allowed.chosen(path);
  if (!chosen) return Failure{"forbidden path: " + path};

  const ContentFeed feed = !raw                 ? bytesFeed(listed)
                           : request.bodyStream ? streamFeed(*request.bodyStream, declaredLength(request))
                                                : bytesFeed(request.body);
  auto written = replaceFileContents(path, feed, options->value_or(WriteOptions{}), &*chosen);
  if (written) allowed.update(path, *chosen);
  return written;
}

}  // namespace velm
