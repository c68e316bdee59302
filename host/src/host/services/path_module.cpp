/*
 * Serves the path module: path helpers on "/"-separated text, and a table mapping each operation
 * to a handler that reads its JSON arguments. call finds the handler, reads the payload, runs it
 * and turns a failed result or a JSON type error into the bridge's error text. resolve is the only
 * operation that reads the current folder.
 */
#include "host/services/path_module.hpp"

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"
#include "host/services/local_files.hpp"

namespace velm {
namespace {

// Trailing slashes are dropped down to one character, so "/" and "///" give "/" and "a/b//" gives
// "a/b".
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string pathBasename(std::string_view path, std::string_view ext) {
  path = withoutTrailingSlashes(path);
  // The root has no name, so "/" and "//" give empty text.
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The suffix goes only when a name remains: "b.txt" with ".txt" gives "b", but ".txt" with
  // ".txt" stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string pathDirname(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const auto slash = path.rfind('/');
  // A path without a slash lies in the current folder: "a.txt" gives ".".
  if (slash == std::string_view::npos) return ".";
  // Slashes before the last name go too ("a//b" gives "a"); an empty folder means the name sat
  // under the root, so "/a" gives "/".
  const auto folder = withoutTrailingSlashes(path.substr(0, slash));
  return folder.empty() ? "/" : std::string(folder);
}

std::string pathExtname(std::string_view path) {
  const std::string name = pathBasename(path);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".bashrc" gives "", and "a.tar.gz" gives
  // "gz", without the dot.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool pathIsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string pathNormalize(std::string_view path) {
  const bool absolute = pathIsAbsolute(path);
  std::vector<std::string_view> parts;
  for (const std::string_view part : splitOn(path, "/")) {
    // ".." drops the last kept part unless that is itself ".."; a relative path keeps an unmatched
    // "..", so "../a/../.." gives "../..", while "/.." gives "/".
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);  // above the root there is nothing to leave
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // An empty relative result is the current folder: "a/.." gives ".".
  return out.empty() ? "." : out;
}

std::string pathJoin(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Empty parts add no slash, and an absolute part does not start over: {"a", "", "/b"} joins to
    // "a//b", which normalizes to "a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return pathNormalize(joined);
}

std::string pathResolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // An absolute part starts over and a relative one is appended: cwd "/home" with {"x", "/tmp",
    // "y"} gives "/tmp/y".
    resolved = pathIsAbsolute(part) ? part : resolved + "/" + part;
  }
  return pathNormalize(resolved);
}

namespace {

// The request's arguments: a missing one fails with the invalid-arguments text.
Result<const nlohmann::json*> member(const nlohmann::json& args, const char* key, std::string_view op) {
  // A payload that is not an object fails like a missing key, so the text names the key the
  // operation needed.
  if (!args.is_object() || !args.contains(key)) {
    const std::string name(op);
    return Failure{"invalid args `" + std::string(key) + "` for command `" + name + "`: command " + name +
                   " missing required key " + key};
  }
  return &args.at(key);
}
Result<std::string> text(const nlohmann::json& args, const char* key, std::string_view op) {
  const auto found = member(args, key, op);
  if (!found) return found.failure();
  // get throws when the value is not a string; call turns that into the invalid-args text.
  return (*found)->get<std::string>();
}
Result<std::vector<std::string>> texts(const nlohmann::json& args, const char* key, std::string_view op) {
  const auto found = member(args, key, op);
  if (!found) return found.failure();
  return (*found)->get<std::vector<std::string>>();
}
// An operation that reads one path and hands it to a text helper.
template <class Helper>
auto onPath(Helper helper) {
  return [helper](const nlohmann::json& args, std::string_view op) -> Result<nlohmann::json> {
    const auto path = text(args, "path", op);
    if (!path) return path.failure();
    return nlohmann::json(helper(*path));
  };
}

class PathModule final : public BridgeModule {
public:
  std::string_view name() const override { return "path"; }

  std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) override {
    using Handler = std::function<Result<nlohmann::json>(const nlohmann::json&, std::string_view)>;
    // The table is built on the first call and shared by all later ones; std::less<> lets the
    // operation's string_view look it up without a copy.
    static const std::map<std::string, Handler, std::less<>> handlers{
        {"basename",
         [](const nlohmann::json& args, std::string_view op) -> Result<nlohmann::json> {
           const auto path = text(args, "path", op);
           if (!path) return path.failure();
           // ext is optional: a missing or null one strips nothing.
           const auto ext =
               args.contains("ext") && !args["ext"].is_null() ? args["ext"].get<std::string>() : std::string();
           return nlohmann::json(pathBasename(*path, ext));
         }},
        {"dirname", onPath(pathDirname)},
        {"extname", onPath(pathExtname)},
        {"is_absolute", onPath(pathIsAbsolute)},
        {"normalize", onPath(pathNormalize)},
        {"join",
         [](const nlohmann::json& args, std::string_view op) -> Result<nlohmann::json> {
           const auto paths = texts(args, "paths", op);
           if (!paths) return paths.failure();
           return nlohmann::json(pathJoin(*paths));
         }},
        {"resolve",
         [](const nlohmann::json& args, std::string_view op) -> Result<nlohmann::json> {
           const auto paths = texts(args, "paths", op);
           if (!paths) return paths.failure();
           const auto folder = currentFolder();
           if (!folder) return folder.failure();
           return nlohmann::json(pathResolve(*paths, *folder));
         }},
    };
    const auto handler = handlers.find(operation);
    if (handler == handlers.end()) return std::nullopt;
    // A payload that yields no JSON becomes an empty object, so every handler then fails on its
    // missing key.
    const auto args = jsonPayload(request).value_or(nlohmann::json::object());
    // The JSON library reports an argument of the wrong type by throwing.
    try {
      const auto answer = handler->second(args, operation);
      return answer ? bridgeResult(*answer) : bridgeError(answer.error());
    } catch (const nlohmann::json::exception& failure) {
      return bridgeError("invalid args for command `" + std::string(operation) + "`: " + failure.what());
    }
  }
};

}  // namespace

std::shared_ptr<BridgeModule> makePathModule() { return std::make_shared<PathModule>(); }

}  // namespace velm
