// What the services ask of the machine's file system beyond the file write, one implementation
// per system.
#pragma once

#include <string>
#include <string_view>

#include "context/result.hpp"

namespace velm {

// The characters that separate a path's components on this system: "/", and on Windows "\" too.
std::string_view pathSeparators();

// The file path that a "file:" URL's decoded path names: the path itself, and on Windows a drive
// path ("/C:/Users/a.pdf") in the form the save dialog returns it ("C:\Users\a.pdf").
std::string fileUrlPathOnThisSystem(std::string urlPath);

// Whether `path` names an existing folder (through links).
bool isExistingFolder(const std::string& path);

// The process's current folder.
Result<std::string> currentFolder();

}  // namespace velm
