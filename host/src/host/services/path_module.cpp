#include "host/services/path_module.hpp"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>
#include <map>

#include <nlohmann/json.hpp>

#include "host/bridge_answer.hpp"
#include "context/text.hpp"
#include "host/bridge_body.hpp"

namespace velm {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string pathBasename(std::string_view path, std::string_view ext) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string pathDirname(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const auto folder = withoutTrailingSlashes(path.substr(0, slash));
  return folder.empty() ? "/" : std::string(folder);
}

std::string pathExtname(std::string_view path) {
  const std::string name = pathBasename(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool pathIsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string pathNormalize(std::string_view path) {
  const bool absolute = pathIsAbsolute(path);
  std::vector<std::string_view> parts;
  for (const std::string_view part : splitOn(path, "/")) {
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
  return out.empty() ? "." : out;
}

std::string pathJoin(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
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
    resolved = pathIsAbsolute(part) ? part : resolved + "/" + part;
  }
  return pathNormalize(resolved);
}

namespace {

class PathModule final : public BridgeModule {
public:
  std::string_view name() const override { return "path"; }

  std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) override {
    using Handler = std::function<nlohmann::json(const nlohmann::json&, std::string_view)>;
    static const std::map<std::string, Handler, std::less<>> handlers{
        {"basename", [](const nlohmann::json& args, std::string_view op) {
           const auto ext = args.contains("ext") && !args["ext"].is_null() ? args["ext"].get<std::string>()
                                                                            : std::string();
           return nlohmann::json(pathBasename(text(args, "path", op), ext));
         }},
        {"dirname", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathDirname(text(args, "path", op)));
         }},
        {"extname", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathExtname(text(args, "path", op)));
         }},
        {"is_absolute", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathIsAbsolute(text(args, "path", op)));
         }},
        {"normalize", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathNormalize(text(args, "path", op)));
         }},
        {"join", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathJoin(texts(args, "paths", op)));
         }},
        {"resolve", [](const nlohmann::json& args, std::string_view op) {
           return nlohmann::json(pathResolve(texts(args, "paths", op), currentFolder()));
         }},
    };
    const auto handler = handlers.find(operation);
    if (handler == handlers.end()) return std::nullopt;
    const auto args = jsonPayload(request).value_or(nlohmann::json::object());
    try {
      return bridgeResult(handler->second(args, operation));
    } catch (const Refusal& failure) {
      return bridgeError(failure.text);
    } catch (const nlohmann::json::exception& failure) {
      return bridgeError("invalid args for command `" + std::string(operation) + "`: " + failure.what());
    }
  }

private:
  struct Refusal {
    std::string text;
  };

  static const nlohmann::json& member(const nlohmann::json& args, const char* key, std::string_view op) {
    if (!args.is_object() || !args.contains(key)) {
      const std::string name(op);
      throw Refusal{"invalid args `" + std::string(key) + "` for command `" + name + "`: command " +
                          name + " missing required key " + key};
    }
    return args.at(key);
  }
  static std::string text(const nlohmann::json& args, const char* key, std::string_view op) {
    return member(args, key, op).get<std::string>();
  }
  static std::vector<std::string> texts(const nlohmann::json& args, const char* key, std::string_view op) {
    return member(args, key, op).get<std::vector<std::string>>();
  }
  static std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) throw Refusal{"cannot read the current folder: " + std::system_category().message(errno)};
      buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
  }
};

}  // namespace

std::shared_ptr<BridgeModule> makePathModule() { return std::make_shared<PathModule>(); }

}  // namespace velm
