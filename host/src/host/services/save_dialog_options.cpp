/*
 * Reads a save request's JSON payload into SaveDialogOptions and derives from those options where
 * the dialog opens, which name it proposes and which extension a bare typed name gets.
 * parseSaveDialogPayload turns every failure, including exceptions from the JSON library, into one
 * invalid-arguments Failure. saveDialogLocation splits defaultPath into a folder and a file name.
 * defaultExtension takes the first filter's first extension, and withDefaultExtension appends it
 * to a chosen path that has none.
 */
#include "host/services/save_dialog_options.hpp"

#include <nlohmann/json.hpp>

#include "host/bridge_body.hpp"
#include "host/services/local_files.hpp"

namespace velm {
namespace {

Failure invalidArgs(std::string_view reason) {
  return {"invalid args `options` for command `save`: " + std::string(reason)};
}

template <typename T>
std::optional<T> optionalMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  // A member set to null counts as absent; a member of the wrong type makes get throw, which the
  // parser's catch reports.
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

// The member itself, never a copy: copying a JSON value recurses through all it holds.
const nlohmann::json* presentMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

Result<SaveDialogOptions> parseSaveDialogPayload(std::string_view payload) {
  // Text that jsonNestingWithin rejects never reaches the parser.
  if (!jsonNestingWithin(payload)) return invalidArgs(kMalformedMessageText);
  // The JSON library reports malformed text and members of the wrong type by throwing; its text
  // goes into the failure.
  try {
    // An empty payload becomes an empty object, so it fails as missing `options` rather than as
    // malformed text.
    const auto json = payload.empty() ? nlohmann::json::object() : nlohmann::json::parse(payload);
    if (!json.is_object() || !json.contains("options")) return invalidArgs("command save missing required key options");
    const auto& options = json.at("options");
    if (!options.is_object()) return invalidArgs("type must be object, but is " + std::string(options.type_name()));
    SaveDialogOptions parsed;
    parsed.title = optionalMember<std::string>(options, "title");
    parsed.defaultPath = optionalMember<std::string>(options, "defaultPath");
    parsed.canCreateDirectories = optionalMember<bool>(options, "canCreateDirectories");
    if (const auto* filters = presentMember(options, "filters")) {
      if (!filters->is_array())
        return invalidArgs("[json.exception.type_error.302] type must be array, but is " +
                           std::string(filters->type_name()));
      // Each filter needs both `name` and `extensions`; at throws when either is missing or the
      // filter is not an object, and that failure ends the whole parse.
      for (const auto& filter : *filters) {
        parsed.filters.push_back(
            FileFilter{filter.at("name").get<std::string>(), filter.at("extensions").get<std::vector<std::string>>()});
      }
    }
    return parsed;
  } catch (const nlohmann::json::exception& failure) {
    return invalidArgs(failure.what());
  }
}

SaveDialogLocation saveDialogLocation(const std::optional<std::string>& defaultPath) {
  SaveDialogLocation location;
  if (!defaultPath || defaultPath->empty()) return location;
  const std::string& path = *defaultPath;
  // An existing folder opens the dialog there with no proposed name.
  if (isExistingFolder(path)) {
    location.folder = path;
    return location;
  }
  // For "/home/a/notes.txt" the folder is "/home/a" and the name is "notes.txt"; for "docs/" the
  // folder is "docs" and there is no name.
  const auto slash = path.find_last_of(pathSeparators());
  if (slash == std::string::npos) {
    location.fileName = path;
    return location;
  }
  const std::string folder = path.substr(0, slash);
  // A folder part of "/" alone has no component and leaves the choice of folder to the system.
  if (!folder.empty()) location.folder = folder;
  if (slash + 1 < path.size()) location.fileName = path.substr(slash + 1);
  return location;
}

std::optional<std::string> defaultExtension(const SaveDialogOptions& options) {
  if (options.filters.empty() || options.filters.front().extensions.empty()) return std::nullopt;
  const auto& extension = options.filters.front().extensions.front();
  if (extension.empty()) return std::nullopt;
  return extension;
}

std::string withDefaultExtension(std::string path, const std::optional<std::string>& extension) {
  if (!extension) return path;
  const auto slash = path.find_last_of(pathSeparators());
  const auto name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  // A leading dot marks a hidden file, not an extension.
  if (name.find('.', 1) != std::string_view::npos || name.empty()) return path;
  return path + "." + *extension;
}

}  // namespace velm
