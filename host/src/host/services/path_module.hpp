#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge_module.hpp"

namespace velm {

// Text-only path helpers of the core path module; none of them touches the disk. Paths use "/".
std::string pathBasename(std::string_view path, std::string_view ext = {});
std::string pathDirname(std::string_view path);
std::string pathExtname(std::string_view path);  // without the dot; empty when there is none
bool pathIsAbsolute(std::string_view path);
std::string pathNormalize(std::string_view path);
std::string pathJoin(const std::vector<std::string>& parts);
std::string pathResolve(const std::vector<std::string>& parts, std::string_view cwd);

// The core module "path": basename, dirname, extname, is_absolute, join, normalize, resolve.
std::shared_ptr<BridgeModule> makePathModule();

}  // namespace velm
