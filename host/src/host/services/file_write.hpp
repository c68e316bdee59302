#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/percent_decoding.hpp"
#include "host/bridge_module.hpp"
#include "host/services/allowed_paths.hpp"
#include "host/services/replace_file.hpp"

namespace velm {

// The target as the request names it: a file path, or a URL ("scheme:/…" with a scheme of two
// characters or more, so that a drive letter stays a path).
struct TargetPath {
  std::string path;
};
struct TargetUrl {
  std::string scheme;
  std::string rest;
};
using WriteTarget = std::variant<TargetPath, TargetUrl>;
WriteTarget classifyTarget(std::string text);

// The file-system service's file write: header `path`, header `options`, the body as raw bytes
// (in memory or still in its stream) or a JSON byte list. Everything the request says is checked
// before a byte is written; a raw body is streamed into the temporary file without a copy of the
// whole. Succeeds once the file holds the bytes.
Result<void> writeFileRequest(const BridgeRequest& request, AllowedPaths& allowed);

// The `options` header's write options: none for a missing, empty, "null" or "undefined" one.
Result<std::optional<WriteOptions>> parseWriteOptions(const std::optional<std::string>& header);

}  // namespace velm
