// File-write requests as the page's bridge sends them, and the fixture of a file the dialog
// returned; shared by the file write's portable tests and those of each system.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/services/file_write.hpp"
#include "temp_folder.hpp"

namespace velm {

// What the page's bridge does to the path: every byte but the unreserved marks as %XX.
inline std::string encodeComponent(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The "file:" URL of a local path: "file:///tmp/a.pdf", "file:///C:/Users/a.pdf".
inline std::string fileUrlOf(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return "file://" + std::string(path.front() == '/' ? "" : "/") + path;
}

inline BridgeRequest rawWrite(const std::string& encodedPath, std::string_view bytes,
                              std::string options = "undefined") {
  BridgeRequest request;
  request.command = "plugin:fs|write_file";
  request.sender = {"main", "main", "velm://localhost/index.html"};
  request.headers = {{"path", encodedPath}, {"options", std::move(options)}};
  request.contentType = "application/octet-stream";
  request.body.assign(bytes.begin(), bytes.end());
  return request;
}

inline BridgeRequest jsonWrite(const std::string& encodedPath, std::string_view json) {
  auto request = rawWrite(encodedPath, json);
  request.contentType = "application/json";
  return request;
}

// The write of `bytes` to `path` as the page sends it: "ok" or the failure's text.
inline std::string pageWrites(const std::string& path, std::string_view bytes, AllowedPaths& allowed) {
  const auto written = writeFileRequest(rawWrite(encodeComponent(path), bytes), allowed);
  return written ? "ok" : written.error();
}

// A file with old contents that the dialog returned.
struct WriteFixture : ::testing::Test {
  TempFolder folder;
  std::string target = folder.file("doc.pdf");
  AllowedPaths allowed;
  void SetUp() override {
    writeText(target, "old contents");
    allowed.add(target);
  }
};

// Everything in a folder tree, file by file with its content, to see that a refused write
// changed nothing there.
inline std::map<std::string, std::string> treeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto name = utf8Of(std::filesystem::relative(entry.path(), root));
    found[name] = entry.is_regular_file() ? readText(utf8Of(entry.path())) : "(folder)";
  }
  return found;
}

// Each system's own test file gives these.
//
// A symbolic link at `link` to `target`; false, with the reason in `why`, where the system
// cannot make one here.
bool makeSymbolicLink(const std::string& target, const std::string& link, std::string& why);
bool removeSymbolicLink(const std::string& link, std::string& why);
// Removes a file or a link, when there is one.
bool removeEntry(const std::string& path, std::string& why);
// Holds a file open as a running replacement holds its temporary file, until the result goes.
std::shared_ptr<void> holdAsAReplacementDoes(const std::string& path);

// The system's error codes behind two failures of the portable table: the write into a folder
// that does not exist, and the write to a path that names a folder.
extern const int kMissingFolderError;
extern const int kTargetIsAFolderError;

}  // namespace velm
