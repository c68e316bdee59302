#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/result.hpp"

namespace velm {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::vector<FileFilter> filters;
  std::optional<bool> canCreateDirectories;
};

// Reads the `options` argument from the JSON payload of a save request; fails with the
// invalid-arguments text.
Result<SaveDialogOptions> parseSaveDialogPayload(std::string_view payload);

// Where the dialog opens and which name it proposes, from `defaultPath`.
struct SaveDialogLocation {
  std::optional<std::string> folder;
  std::optional<std::string> fileName;
};
SaveDialogLocation saveDialogLocation(const std::optional<std::string>& defaultPath);

// The extension the dialog appends to a typed name without one: the first filter's first.
std::optional<std::string> defaultExtension(const SaveDialogOptions& options);

// `path` with ".<extension>" appended when its file name has no extension of its own.
std::string withDefaultExtension(std::string path, const std::optional<std::string>& extension);

}  // namespace velm
