// The file write on Windows: a file that another program holds, a read-only file, ".." with
// either separator, and links and junctions in the chosen file's or its folder's place; and
// what the portable tests ask of the system.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "context/system_error.hpp"
#include "context/wide_text.hpp"
#include "outcome.hpp"
#include "write_requests.hpp"

namespace velm {
namespace {

// Wine runs these tests here; it says so through an export of its own.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The path as the host system under wine names it.
std::string unixPathOf(const std::string& path) {
  using Lookup = char*(__cdecl*)(const wchar_t*);
  const auto lookup = reinterpret_cast<Lookup>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!lookup) return {};
  char* named = lookup(widen(path).c_str());
  if (!named) return {};
  std::string unix(named);
  HeapFree(GetProcessHeap(), 0, named);
  return unix;
}

// Quoted for the host system's shell.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A command of the host system's shell under wine, which starts Unix programs as well as Windows
// ones but does not wait for them: the command leaves a mark that it is done, and the mark is
// waited for.
bool hostCommand(const std::string& command, const std::vector<std::string>& paths, std::string& why) {
  std::string script = command;
  for (const auto& path : paths) {
    const std::string unix = unixPathOf(path);
    if (unix.empty()) {
      why = "no host path for " + path;
      return false;
    }
    script += " " + quoted(unix);
  }
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  const std::string mark = narrow(temporary) + "velm-host-command-" + std::to_string(GetCurrentProcessId()) + ".done";
  script = "(" + script + ") 2>/dev/null; echo $? > " + quoted(unixPathOf(mark));
  std::wstring line = L"Z:\\bin\\sh -c \"" + widen(script) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    why = "the host's shell did not start: " + systemErrorMessage(static_cast<int>(GetLastError()));
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int waited = 0; waited < 1000; ++waited) {
    const std::string status = readText(mark);
    if (!status.empty() && status.back() == '\n') {
      DeleteFileW(widen(mark).c_str());
      if (status == "0\n") return true;
      why = "the host's command \"" + script + "\" ended with " + status;
      return false;
    }
    Sleep(10);
  }
  why = "the host's command \"" + script + "\" did not end";
  return false;
}

}  // namespace

const int kMissingFolderError = ERROR_FILE_NOT_FOUND;
const int kTargetIsAFolderError = ERROR_ACCESS_DENIED;

// Wine's CreateSymbolicLinkW reports success and makes nothing; under wine the link is the host
// system's own, which wine shows as a reparse point.
bool makeSymbolicLink(const std::string& target, const std::string& link, std::string& why) {
  if (underWine()) return hostCommand("ln -s", {target, link}, why);
  const DWORD attributes = GetFileAttributesW(widen(target).c_str());
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                                                                        : 0);
  if (CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(), flags) &&
      GetFileAttributesW(widen(link).c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  why = systemErrorMessage(static_cast<int>(GetLastError()));
  return false;
}

bool removeSymbolicLink(const std::string& link, std::string& why) {
  if (underWine()) return hostCommand("rm", {link}, why);
  const std::wstring wide = widen(link);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return true;
  why = systemErrorMessage(static_cast<int>(GetLastError()));
  return false;
}

// Wine deletes what a host link points to, not the link; its links are removed by the host.
bool removeEntry(const std::string& path, std::string& why) {
  if (underWine()) return hostCommand("rm -f", {path}, why);
  if (DeleteFileW(widen(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  why = systemErrorMessage(static_cast<int>(GetLastError()));
  return false;
}

std::shared_ptr<void> holdAsAReplacementDoes(const std::string& path) {
  const HANDLE held = CreateFileW(widen(path).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(held, [](void* handle) { CloseHandle(handle); });
}

namespace {

// Another program that holds a file open with the share mode given, until it goes.
class HeldByAnotherProgram {
public:
  HeldByAnotherProgram(const std::string& path, DWORD share) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherited, 0) || !CreatePipe(&output_, &childOutput, &inherited, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring program = besideThisProgram(L"velm-file-holder.exe");
    std::wstring line = L"\"" + program + L"\" \"" + widen(path) + L"\" " + std::to_wstring(share);
    const bool started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) return;
    char said[64] = {};
    DWORD read = 0;
    ReadFile(output_, said, sizeof said - 1, &read, nullptr);
    held_ = std::strncmp(said, "held", 4) == 0;
  }
  ~HeldByAnotherProgram() {
    if (input_) CloseHandle(input_);  // the holder lets go when its input ends
    if (process_.hProcess) {
      WaitForSingleObject(process_.hProcess, 30000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (output_) CloseHandle(output_);
  }
  HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
  HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;
  bool held() const { return held_; }

private:
  static std::wstring besideThisProgram(const wchar_t* name) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
  }
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

std::string failedToOpen(const std::string& path, DWORD error) {
  return "failed to open file at path: " + path + " with error: " + systemErrorMessage(static_cast<int>(error));
}

using FileWriteOnWindows = WriteFixture;

// What another program or the file's own attributes forbid fails with the system's text; the old
// file stays whole and no temporary file is left. Let go, the same write succeeds.
TEST_F(FileWriteOnWindows, AFileThatCannotBeReplacedNowIsRefusedAndKept) {
  struct Case {
    const char* what;
    DWORD share;  // the share mode another program holds the file with; none: read-only instead
    DWORD error;
  };
  const Case cases[] = {
      {"held open without any sharing", 0, ERROR_SHARING_VIOLATION},
      {"held open for reading and writing without write sharing", FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
      {"held open with read and write sharing but not delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE,
       ERROR_ACCESS_DENIED},
      {"read-only", MAXDWORD, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(target, "old contents");
    {
      std::unique_ptr<HeldByAnotherProgram> holder;
      if (c.share == MAXDWORD) {
        ASSERT_TRUE(SetFileAttributesW(widen(target).c_str(), FILE_ATTRIBUTE_READONLY));
      } else {
        holder = std::make_unique<HeldByAnotherProgram>(target, c.share);
        ASSERT_TRUE(holder->held());
      }
      EXPECT_EQ(pageWrites(target, "stamped", allowed), failedToOpen(target, c.error));
      EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
    }
    SetFileAttributesW(widen(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readText(target), "old contents");
    EXPECT_EQ(pageWrites(target, "stamped", allowed), "ok");
    EXPECT_EQ(readText(target), "stamped");
  }
}

TEST_F(FileWriteOnWindows, AParentFolderIsRefusedWithEitherSeparator) {
  const std::string refused = "safe path: cannot traverse directory, rewrite the path without the use of `../`";
  for (const std::string& path :
       {folder.file("x\\..\\doc.pdf"), folder.file("x/..\\doc.pdf"), folder.file("x\\../doc.pdf"),
        folder.file("..\\doc.pdf"), std::string("..\\doc.pdf"), fileUrlOf(folder.file("x")) + "/..%5Cdoc.pdf"}) {
    SCOPED_TRACE(path);
    allowed.add(path);
    EXPECT_EQ(pageWrites(path, "stamped", allowed), refused);
  }
  EXPECT_EQ(readText(target), "old contents");
  // Two dots inside a name are no parent folder.
  const std::string dotted = folder.file("doc..pdf");
  allowed.add(dotted);
  EXPECT_EQ(pageWrites(dotted, "stamped", allowed), "ok");
  EXPECT_EQ(readText(dotted), "stamped");
}

// A junction made as the system's own tools make one: a folder with a mount-point reparse point.
DWORD makeJunction(const std::string& junction, const std::string& target) {
  if (!CreateDirectoryW(widen(junction).c_str(), nullptr)) return GetLastError();
  const HANDLE folder = CreateFileW(widen(junction).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return GetLastError();
  const std::wstring substitute = L"\\??\\" + widen(target);
  const std::wstring print = widen(target);
  const auto substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const auto printBytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  // Tag, data length, reserved; then the mount point's offsets and lengths; then both names, each
  // ended by a null character.
  std::vector<std::uint8_t> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2);
  const auto put16 = [&buffer](std::size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
  const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, static_cast<USHORT>(buffer.size() - 8));
  put16(8, 0);
  put16(10, substituteBytes);
  put16(12, static_cast<USHORT>(substituteBytes + 2));
  put16(14, printBytes);
  std::memcpy(&buffer[16], substitute.data(), substituteBytes);
  std::memcpy(&buffer[16 + substituteBytes + 2], print.data(), printBytes);
  DWORD returned = 0;
  const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr);
  const DWORD error = made ? 0 : GetLastError();
  CloseHandle(folder);
  if (!made) RemoveDirectoryW(widen(junction).c_str());
  return error;
}

TEST(FileWriteFoldersOnWindows, AFolderSwappedForAJunctionIsRefused) {
  TempFolder folder;
  std::filesystem::create_directories(pathOf(folder.file("docs")));
  std::filesystem::create_directories(pathOf(folder.file("elsewhere")));
  const std::string path = folder.file("docs\\doc.pdf");
  writeText(path, "chosen contents");
  writeText(folder.file("elsewhere\\doc.pdf"), "someone else's file");
  AllowedPaths allowed;
  allowed.add(path);
  std::filesystem::rename(pathOf(folder.file("docs")), pathOf(folder.file("docs.moved")));
  if (const DWORD error = makeJunction(folder.file("docs"), folder.file("elsewhere")); error != 0)
    GTEST_SKIP() << "no junction can be made here: " << systemErrorMessage(static_cast<int>(error)) << " (" << error
                 << ")";
  EXPECT_EQ(pageWrites(path, "stamped", allowed), "forbidden path: " + path);
  EXPECT_EQ(readText(folder.file("elsewhere\\doc.pdf")), "someone else's file");
}

}  // namespace
}  // namespace velm
