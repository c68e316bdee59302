// What the services ask of the machine's file system beyond the file write, one implementation
// per system.
#pragma once

#include <string>
#include <string_view>

#include "context/result.hpp"

namespace velm {

// The characters that separate a path's components on this system: "/", and on Windows "\" too.
std::string_view pathSeparators();

// Whether `path` names an existing folder (through links).
bool isExistingFolder(const std::string& path);

// The process's current folder.
Result<std::string> currentFolder();

}  // namespace velm
