// The executable's resources and the default window icon, checked on Windows (under wine here).
// velm-windows-tests carries the editor's resources and reads them back from itself;
// velm-windows-tests-bare (VELM_WITHOUT_RESOURCES) carries none. Each prints one line per check
// and closes with "N passed, N failed"; the exit code is 1 when any check failed.
//
// The fixtures folder beside the program holds the editor's icon.ico and manifest, the pixels of
// each of the icon's images (icon-<size>.rgba) and the fixture modules made from
// make_fixtures.mjs's bitmap icons.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/windows/default_window_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Running totals for the summary line, which wmain prints; any failure makes the exit code 1.
int passed = 0;
int failed = 0;

// Output is flushed after every line, so the checks printed so far survive if a later check
// crashes the process.
void check(bool ok, const std::string& what, const std::string& detail = {}) {
  if (ok) {
    ++passed;
    std::printf("ok - %s\n", what.c_str());
  } else {
    ++failed;
    std::printf("FAIL - %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  std::fflush(stdout);
}

// The HRESULT is printed as eight hex digits, followed by the message when there is one, for
// example "0x80004005 no icon".
std::string describe(const velm::IconError& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(error.code));
  return std::string(code) + (error.message.empty() ? "" : " " + error.message);
}

// Gives the error, or the size of the loaded icon, as the detail of a failed check.
std::string describe(const std::variant<velm::WindowIcon, velm::IconError>& result) {
  if (const auto* error = std::get_if<velm::IconError>(&result)) return "error " + describe(*error);
  const auto& icon = std::get<velm::WindowIcon>(result);
  return "an icon of " + std::to_string(icon.width) + " x " + std::to_string(icon.height);
}

#ifndef VELM_WITHOUT_RESOURCES

// Any character at or above 128 becomes '?', which is enough for the ASCII keys and values
// compared here.
std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // If the path has no backslash, npos + 1 wraps to 0 and the folder comes back empty, so fixtures
  // are looked up relative to the current directory.
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring fixture(const std::wstring& name) { return programFolder() + L"fixtures\\" + name; }

// Gives nullopt only when the file cannot be opened; an empty file gives an empty vector. The file
// is read in 64 KiB chunks until fread returns 0.
std::optional<Bytes> readFile(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return std::nullopt;
  Bytes bytes;
  std::uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// Both readers are little-endian: the bytes {0x34, 0x12} read as 0x1234. The top byte of read32 is
// shifted as unsigned so that it cannot overflow an int.
std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t read32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<std::uint32_t>(at[3]) << 24;
}

// Where two pixel buffers differ, in words.
std::string pixelDifference(const Bytes& got, const Bytes& expected) {
  if (got.size() != expected.size())
    return std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size());
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The post-increment compares the old count, so first records only the first differing index.
    // For example, index 9 is reported as pixel 2, byte 1.
    if (got[i] != expected[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " bytes differ, first at pixel " + std::to_string(first / 4) + " byte " +
         std::to_string(first % 4) + " (" + std::to_string(got[first]) + ", expected " +
         std::to_string(expected[first]) + ")";
}

// The icon of a fixture module at 32 x 32.
std::variant<velm::WindowIcon, velm::IconError> loadFixtureIcon(const std::wstring& module) {
  // The module is freed as soon as loadIconGroup returns, so the result must not depend on the
  // module staying loaded.
  HMODULE handle = LoadLibraryW(fixture(module).c_str());
  if (!handle) return velm::IconError{HRESULT_FROM_WIN32(GetLastError()), "the fixture module did not load"};
  auto result = velm::loadIconGroup(handle, 32, 32);
  FreeLibrary(handle);
  return result;
}

// --- Reading the program's own resources ---------------------------------------------------------

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Only the US English copy is looked up; a resource stored in another language alone gives nullopt
// here.
std::optional<Bytes> ownResource(LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(nullptr, type, name, kUsEnglish);
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (!data) return std::nullopt;
  return Bytes(data, data + SizeofResource(nullptr, found));
}

std::wstring resourceName(LPCWSTR name) {
  // Integer IDs become decimal text: MAKEINTRESOURCEW(32512) gives "32512", which is the form the
  // expected list in checkResourceList uses.
  return IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
}

// Every resource of the program as "type/name/language".
struct ResourceWalk {
  std::set<std::string> entries;
  std::wstring type;
  std::wstring name;
};

// Builds the key from the type and name that the outer callbacks stored just before. This works
// because each enumeration runs inside its parent's callback. Returning TRUE keeps the enumeration
// going.
BOOL CALLBACK onLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR data) {
  auto* walk = reinterpret_cast<ResourceWalk*>(data);
  walk->entries.insert(narrow(walk->type + L"/" + walk->name + L"/") + std::to_string(language));
  return TRUE;
}

// The name is stored before its languages are enumerated, so onLanguage sees the current name.
BOOL CALLBACK onName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR data) {
  reinterpret_cast<ResourceWalk*>(data)->name = resourceName(name);
  EnumResourceLanguagesW(module, type, name, onLanguage, data);
  return TRUE;
}

// Likewise, the type is stored before its names are enumerated.
BOOL CALLBACK onType(HMODULE module, LPWSTR type, LONG_PTR data) {
  reinterpret_cast<ResourceWalk*>(data)->type = resourceName(type);
  EnumResourceNamesW(module, type, onName, data);
  return TRUE;
}

std::set<std::string> resourceList() {
  ResourceWalk walk;
  EnumResourceTypesW(nullptr, onType, reinterpret_cast<LONG_PTR>(&walk));
  return walk.entries;
}

// One node of a version block: key, value and children, as the block lays them out.
struct VersionNode {
  std::wstring key;
  // A value of type 1 holds UTF-16 text, and its length field counts characters rather than bytes.
  WORD type = 0;  // 1: text
  Bytes value;
  std::vector<VersionNode> children;

  std::wstring text() const {
    std::wstring out;
    // Reads UTF-16 units up to the first zero or the end of the value; a trailing odd byte is
    // ignored.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
      const wchar_t c = static_cast<wchar_t>(read16(&value[i]));
      if (c == 0) break;
      out += c;
    }
    return out;
  }
};

std::size_t align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// Reads the node at `at`; nullopt when it does not fit in `available` bytes.
std::optional<VersionNode> parseVersionNode(const std::uint8_t* at, std::size_t available) {
  // Each node starts with three 16-bit fields: its total length including children, the value
  // length, and the type.
  if (available < 6) return std::nullopt;
  const std::size_t length = read16(at);
  const std::size_t valueLength = read16(at + 2);
  VersionNode node;
  node.type = read16(at + 4);
  // A length smaller than the header, or one running past the parent's remaining bytes, rejects
  // the node and the whole block with it.
  if (length < 6 || length > available) return std::nullopt;
  std::size_t offset = 6;
  while (true) {
    // The key must end in a zero character inside the node; a key that runs to the end gives
    // nullopt.
    if (offset + 2 > length) return std::nullopt;
    const wchar_t c = static_cast<wchar_t>(read16(at + offset));
    offset += 2;
    if (c == 0) break;
    node.key += c;
  }
  // The key is padded to 4 bytes. For example, "VS_VERSION_INFO" is 15 characters plus a zero,
  // which is 32 bytes, so offset 38 becomes 40.
  offset = align4(offset);
  // For a text node with valueLength 5, 10 bytes are taken; binary values count bytes as they are.
  const std::size_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
  if (offset + valueBytes > length) return std::nullopt;
  node.value.assign(at + offset, at + offset + valueBytes);
  offset = align4(offset + valueBytes);
  while (offset < length) {
    auto child = parseVersionNode(at + offset, length - offset);
    if (!child) return std::nullopt;
    // Moves on by the child's own length field, aligned to 4, for example from 7 to 8 and from 9
    // to 12. The child's parse has already checked that this length fits.
    offset = align4(offset + read16(at + offset));
    node.children.push_back(std::move(*child));
  }
  return node;
}

// The entries are compared as a set, so any extra resource, missing one or other language fails.
// The detail lists everything found.
void checkResourceList() {
  const std::set<std::string> expected = {
      "3/1/1033",      "3/2/1033", "3/3/1033", "3/4/1033", "3/5/1033", "3/6/1033",  // the six images
      "14/32512/1033",                                                              // the icon group
      "16/1/1033",                                                                  // the version block
      "24/1/1033",                                                                  // the manifest
  };
  const auto found = resourceList();
  std::string listed;
  for (const auto& entry : found) listed += entry + " ";
  check(found == expected,
        "the program carries exactly the version block, the icon group and its six images, "
        "and the manifest, all in language 1033",
        listed);
}

void checkVersionBlock() {
  // The version block is found as version resource 1 in US English.
  const auto block = ownResource(RT_VERSION, MAKEINTRESOURCEW(1));
  check(block.has_value(), "version block 1 exists");
  if (!block) return;
  const auto root = parseVersionNode(block->data(), block->size());
  check(root && root->key == L"VS_VERSION_INFO", "the version block parses");
  if (!root) return;

  VS_FIXEDFILEINFO fixed{};
  // The value must be exactly the size of VS_FIXEDFILEINFO, 52 bytes. Otherwise fixed stays all
  // zero and every check below fails instead of reading stray bytes.
  const bool fixedFits = root->value.size() == sizeof fixed;
  if (fixedFits) std::memcpy(&fixed, root->value.data(), sizeof fixed);
  check(fixedFits && fixed.dwSignature == 0xFEEF04BD, "the fixed information is there");
  // The high word of MS is the major version and the low word the minor; LS holds build and
  // revision in the same way. So 0x00000003 and 0x00010000 read as 0.3 and 1.0, giving 0.3.1.0.
  check(fixed.dwFileVersionMS == 0x00000003 && fixed.dwFileVersionLS == 0x00010000, "the file version is 0.3.1.0");
  check(fixed.dwProductVersionMS == 0x00000003 && fixed.dwProductVersionLS == 0x00010000,
        "the product version is 0.3.1.0");
  check(fixed.dwFileFlagsMask == 0x3F && fixed.dwFileFlags == 0, "flags mask 0x3F, no flags");
  check(fixed.dwFileOS == VOS_NT_WINDOWS32, "the operating system is VOS_NT_WINDOWS32");
  check(fixed.dwFileType == VFT_APP && fixed.dwFileSubtype == 0, "an application, subtype 0");
  check(fixed.dwFileDateMS == 0 && fixed.dwFileDateLS == 0, "the file date is 0");

  const std::vector<std::pair<std::wstring, std::wstring>> expectedStrings = {
      {L"CompanyName", L"quillbarrow"},    {L"FileDescription", L"VELM Inkwarden"}, {L"FileVersion", L"0.3.1"},
      {L"ProductName", L"VELM Inkwarden"}, {L"ProductVersion", L"0.3.1"},
  };
  // The child keys are compared as a list, so their order matters as well as their presence.
  std::vector<std::wstring> blocks;
  for (const auto& child : root->children) blocks.push_back(child.key);
  check(blocks == std::vector<std::wstring>{L"StringFileInfo", L"VarFileInfo"},
        "the block holds the string information and the translation list");
  for (const auto& child : root->children) {
    if (child.key == L"StringFileInfo") {
      // When the table is missing the check fails, and continue skips reading strings from it.
      check(child.children.size() == 1 && child.children[0].key == L"000004b0", "one string table, \"000004b0\"");
      if (child.children.empty()) continue;
      std::vector<std::pair<std::wstring, std::wstring>> strings;
      for (const auto& entry : child.children[0].children) strings.emplace_back(entry.key, entry.text());
      std::string listed;
      for (const auto& [key, value] : strings) listed += narrow(key) + "=\"" + narrow(value) + "\" ";
      check(strings == expectedStrings, "exactly the five strings, in order", listed);
    }
    if (child.key == L"VarFileInfo") {
      const bool one = child.children.size() == 1 && child.children[0].key == L"Translation";
      // The list holds two little-endian 16-bit words, the language and then the code page: bytes
      // 00 00 B0 04.
      check(one && child.children[0].value == Bytes{0x00, 0x00, 0xB0, 0x04},
            "the translation list is language 0x0000, code page 0x04B0");
    }
  }
  // The configuration the host is built from says the same.
  check(velm::kProductName == "VELM Inkwarden" && velm::kVersionText == "0.3.1",
        "the configuration's product name and version are those of the block");

  // What the file's properties show, through the system's own reader.
  wchar_t path[MAX_PATH];
  // This reads the same data through the system's version API rather than the parser above. When
  // the size comes back 0 or the read fails, every query gives "(none)".
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  Bytes info(size);
  const bool read = size > 0 && GetFileVersionInfoW(path, 0, size, info.data());
  auto query = [&](const wchar_t* key) -> std::wstring {
    void* value = nullptr;
    UINT length = 0;
    if (!read || !VerQueryValueW(info.data(), key, &value, &length) || !value) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
  };
  check(query(L"\\StringFileInfo\\000004b0\\ProductName") == L"VELM Inkwarden" &&
            query(L"\\StringFileInfo\\000004b0\\CompanyName") == L"quillbarrow" &&
            query(L"\\StringFileInfo\\000004b0\\ProductVersion") == L"0.3.1",
        "the file's properties show VELM Inkwarden by quillbarrow, version 0.3.1",
        narrow(query(L"\\StringFileInfo\\000004b0\\ProductName")));
}

// The group's layout is a 6-byte header (0, 1, count) followed by 14 bytes per entry. Each entry
// holds width, height, colour count and a reserved byte, then planes at offset 4, bit count at 6,
// image size at 8 and the icon ID at 12.
void checkIconGroup() {
  const auto group = ownResource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  check(group.has_value(), "icon group 32512 exists");
  if (!group) return;
  const Bytes& g = *group;
  check(g.size() == 6 + 6 * 14 && read16(&g[0]) == 0 && read16(&g[2]) == 1 && read16(&g[4]) == 6,
        "the group lists six icons");
  // Entries are only read when all six fit, so a short group stops here after its failed check.
  if (g.size() != 6 + 6 * 14) return;

  const auto ico = readFile(fixture(L"icon.ico"));
  check(ico.has_value(), "host/icons/icon.ico is in the fixtures");
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    const std::uint8_t* entry = &g[6 + i * 14];
    const std::string name = "group entry " + std::to_string(i + 1) + " (" + std::to_string(sizes[i]) + " pixels)";
    // The size fields are one byte, so a 256-pixel image is written as 0.
    const int written = sizes[i] == 256 ? 0 : sizes[i];
    check(entry[0] == written && entry[1] == written && entry[2] == 0 && read16(entry + 4) == 1 &&
              read16(entry + 6) == 32 && read16(entry + 12) == i + 1,
          name + ": its size, 1 plane, 32 bits, icon " + std::to_string(i + 1));
    const auto image = ownResource(RT_ICON, MAKEINTRESOURCEW(i + 1));
    bool same = false;
    // Entries in the .ico file are 16 bytes, with the image size at offset 8 and its file offset
    // at 12. The image must match those bytes exactly.
    if (image && ico && ico->size() >= 6 + 6 * 16) {
      const std::uint8_t* source = &(*ico)[6 + i * 16];
      const std::uint32_t length = read32(source + 8);
      const std::uint32_t offset = read32(source + 12);
      // The sum is taken in 64 bits, so a large offset plus length cannot wrap around and pass the
      // bound.
      same = offset + std::uint64_t{length} <= ico->size() && image->size() == length &&
             std::equal(image->begin(), image->end(), ico->begin() + offset);
    }
    // The image must start with the 8-byte PNG signature. The group entry's size at offset 8 must
    // also equal the image's real size.
    const bool png = image && image->size() > 8 && std::memcmp(image->data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    check(same && png && read32(entry + 8) == image->size(),
          name + ": icon " + std::to_string(i + 1) + " is the icon file's PNG image, unchanged");
  }
}

void checkManifest() {
  // The check wants both presence and the exact size; the detail shows the size found, or
  // "missing".
  const auto manifest = ownResource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  check(manifest.has_value() && manifest->size() == 334, "manifest 1 is 334 bytes",
        manifest ? std::to_string(manifest->size()) : "missing");
  if (!manifest) return;
  // Comparing the two optionals compares presence and then every byte, so a missing fixture file
  // fails too.
  check(manifest == readFile(fixture(L"velm-inkwarden.manifest")), "the manifest is the source file, unchanged");
  const std::string text(manifest->begin(), manifest->end());
  auto count = [&](const std::string& part) {
    std::size_t n = 0;
    // The search resumes one byte after each match, so overlapping occurrences are counted as
    // well.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  check(count("manifestVersion=\"1.0\"") == 1 && count("<dependency>") == 1 && count("<assemblyIdentity") == 1,
        "an assembly manifest 1.0 with one dependency");
  check(count("type=\"win32\"") == 1 && count("name=\"Microsoft.Windows.Common-Controls\"") == 1 &&
            count("version=\"6.0.0.0\"") == 1 && count("processorArchitecture=\"*\"") == 1 &&
            count("language=\"*\"") == 1 && count("publicKeyToken=\"6595b64144ccf1df\"") == 1,
        "the dependency is common controls 6.0.0.0 with Microsoft's public key token");
  // Any one of these words anywhere in the text makes the check fail.
  bool declaresMore = false;
  for (const char* other : {"trustInfo", "requestedExecutionLevel", "dpiAware", "compatibility", "supportedOS",
                            "<application", "<file", "windowsSettings"})
    declaresMore = declaresMore || count(other) > 0;
  check(!declaresMore, "no execution level, display scaling or supported systems");
}

void checkImageHeader() {
  const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew is the offset of the NT headers from the module's base, which
  // GetModuleHandleW(nullptr) gives for this program.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  check(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64, "a 64-bit program");
  check(nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI && nt->OptionalHeader.MajorSubsystemVersion == 6 &&
            nt->OptionalHeader.MinorSubsystemVersion == 0,
        "for the windowed subsystem, version 6.0",
        std::to_string(nt->OptionalHeader.MajorSubsystemVersion) + "." +
            std::to_string(nt->OptionalHeader.MinorSubsystemVersion));
}

// --- The default window icon ---------------------------------------------------------------------

int answerFor(int index, int cx, int cy) { return index == SM_CXICON ? cx : index == SM_CYICON ? cy : 0; }
int WINAPI metricsZero(int) { return 0; }
int WINAPI metricsNegative(int) { return -7; }
int WINAPI metrics48(int index) { return answerFor(index, 48, 48); }
int WINAPI metrics256(int index) { return answerFor(index, 256, 256); }
int WINAPI metricsWidthOnly(int index) { return answerFor(index, 48, 0); }

// Fails with "no icon" or a missing fixture first; otherwise both sides must be size x size and
// identical byte for byte.
void checkIconFromImage(const std::optional<velm::WindowIcon>& icon, std::uint32_t size, const std::string& what) {
  const auto expected = readFile(fixture(L"icon-" + std::to_wstring(size) + L".rgba"));
  if (!icon) return check(false, what, "no icon");
  if (!expected) return check(false, what, "no icon-" + std::to_string(size) + ".rgba");
  const std::string difference = pixelDifference(icon->rgba, *expected);
  check(icon->width == size && icon->height == size && difference.empty(), what,
        std::to_string(icon->width) + " x " + std::to_string(icon->height) + "; " + difference);
}

void checkDefaultWindowIcon() {
  const auto icon = velm::loadDefaultWindowIcon();
  // The icon size is checked here, since the expected 4096 bytes are 32 x 32 x 4.
  check(GetSystemMetrics(SM_CXICON) == 32 && GetSystemMetrics(SM_CYICON) == 32, "the system's icon size is 32 x 32");
  check(icon && icon->rgba.size() == 4096, "the default window icon is 4096 bytes",
        icon ? std::to_string(icon->rgba.size()) : "none");
  checkIconFromImage(icon, 32, "the default window icon is the 32-pixel image, with its own alpha");
  if (icon) {
    bool partial = false;
    // Looks at every fourth byte, the alpha, for a value strictly between 0 and 255.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4)
      partial = partial || (icon->rgba[i] > 0 && icon->rgba[i] < 255);
    check(partial, "its alpha is the image's own, not one rebuilt from the mask");
  }

  // Both 0 and a negative size fall back to the 32-pixel image.
  for (auto [metrics, name] : {std::pair{&metricsZero, "0"}, std::pair{&metricsNegative, "-7"}})
    checkIconFromImage(velm::loadDefaultWindowIcon(metrics), 32,
                       std::string("a system icon size of ") + name + " gives the 32-pixel image at 32 x 32");
  // With width 48 and height 0, only the height falls back to 32, so the buffer is 48 x 32 x 4 =
  // 6144 bytes.
  const auto wide = velm::loadDefaultWindowIcon(metricsWidthOnly);
  check(wide && wide->width == 48 && wide->height == 32 && wide->rgba.size() == 48 * 32 * 4,
        "a height of 0 alone becomes 32: the icon is 48 x 32");
  checkIconFromImage(velm::loadDefaultWindowIcon(metrics48), 48, "at 48 x 48 the 48-pixel image, unchanged");
  checkIconFromImage(velm::loadDefaultWindowIcon(metrics256), 256, "at 256 x 256 the 256-pixel image, unchanged");
}

// The fixture pictures of make_fixtures.mjs.
bool maskTransparent(int x, int y) { return x < y; }
// Only pixel (5, 7) of the one-alpha fixture has a non-zero alpha, 0x80; every other pixel keeps
// 0.
std::uint8_t fixtureAlpha(int x, int y, bool oneAlpha) { return oneAlpha && x == 5 && y == 7 ? 0x80 : 0; }

// Each fixture DLL is loaded at 32 x 32. The first two differ only in whether any alpha byte is
// non-zero, which decides whether the mask supplies the alpha.
void checkBitmapIcons() {
  for (bool oneAlpha : {false, true}) {
    const auto result = loadFixtureIcon(oneAlpha ? L"velm-fixture-one-alpha.dll" : L"velm-fixture-alpha-zero.dll");
    const auto* icon = std::get_if<velm::WindowIcon>(&result);
    const std::string what = oneAlpha ? "an image with one non-zero alpha byte keeps all its alpha bytes, 0 or not"
                                      : "an image whose alpha is all 0 takes it from the mask: 255 where it is black";
    if (!icon || icon->width != 32 || icon->height != 32 || icon->rgba.size() != 4096) {
      check(false, what, describe(result));
      continue;
    }
    Bytes expected;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // In the mask case, pixel (3, 2) is opaque because 3 < 2 is false. It is expected as {200,
        // 16, 24, 255}.
        const std::uint8_t alpha = oneAlpha ? fixtureAlpha(x, y, true) : (maskTransparent(x, y) ? 0 : 255);
        expected.insert(expected.end(),
                        {200, static_cast<std::uint8_t>(8 * y), static_cast<std::uint8_t>(8 * x), alpha});
      }
    }
    const std::string difference = pixelDifference(icon->rgba, expected);
    check(difference.empty(), what + ", and its colours turn into red, green, blue", difference);
  }

  // A monochrome group is rejected with that exact message; a group under another ID gives any
  // error.
  const auto monochrome = loadFixtureIcon(L"velm-fixture-monochrome.dll");
  const auto* error = std::get_if<velm::IconError>(&monochrome);
  check(error && error->message == "monochrome icons are not supported", "a monochrome icon group gives none",
        describe(monochrome));
  const auto other = loadFixtureIcon(L"velm-fixture-other-group.dll");
  check(std::holds_alternative<velm::IconError>(other), "a module whose icon group is not 32512 gives none",
        describe(other));
}

void checkReadBitmapPixels() {
  // Rows as CreateBitmap takes them, top-down; the fourth bytes stay 0 in a device bitmap.
  const std::uint8_t bits[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  // 2 x 2 at 32 bits is 16 bytes; the result must come back in the same top-down order.
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, bits);
  auto read = velm::readBitmapPixels(bitmap, 2, 2);
  const auto* pixels = std::get_if<Bytes>(&read);
  check(pixels && *pixels == Bytes(bits, bits + sizeof bits), "readBitmapPixels reads the rows top-down",
        pixels ? pixelDifference(*pixels, Bytes(bits, bits + sizeof bits)) : describe(std::get<velm::IconError>(read)));
  DeleteObject(bitmap);

  // A handle that names no bitmap copies no line.
  HBITMAP gone = CreateBitmap(2, 2, 1, 32, bits);
  // The handle is deleted before reading, so readBitmapPixels gets a handle that names nothing.
  DeleteObject(gone);
  auto unread = velm::readBitmapPixels(gone, 2, 2);
  const auto* error = std::get_if<velm::IconError>(&unread);
  // Any system error code passes; E_FAIL passes only with the exact scan-line message.
  check(error && (error->code != E_FAIL || error->message == "GetDIBits copied 0 of 2 scan lines"),
        "a bitmap that cannot be read gives the system's error or \"GetDIBits copied 0 of 2 scan lines\"",
        error ? describe(*error) : "pixels");
}

// Every path gives back what it opened: the process's GDI and USER object counts stay where they were.
void checkHandlesReleased() {
  // The counts are taken before the loop. When the system reports 0 for both, they say nothing, so
  // the check is skipped.
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  if (gdi == 0 && user == 0) {
    std::printf("# the system reports no GDI or USER object counts; handle release is not measured\n");
    return;
  }
  // Twenty rounds of the default icon, a mask-alpha module and a rejected module. Any object left
  // open on any of these paths changes the counts.
  for (int i = 0; i < 20; ++i) {
    velm::loadDefaultWindowIcon();
    loadFixtureIcon(L"velm-fixture-alpha-zero.dll");
    loadFixtureIcon(L"velm-fixture-monochrome.dll");
  }
  check(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) == gdi &&
            GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) == user,
        "loading releases every icon, bitmap and device context it opened");
}

#endif

}  // namespace

int wmain() {
#ifdef VELM_WITHOUT_RESOURCES
  check(!FindResourceW(nullptr, MAKEINTRESOURCEW(32512), RT_GROUP_ICON), "this program has no icon group 32512");
  check(!velm::loadDefaultWindowIcon().has_value(), "a program without icon group 32512 has no default window icon");
  // In the build without resources, loading its own module must give an error rather than some
  // other icon.
  const auto own = velm::loadIconGroup(GetModuleHandleW(nullptr), 32, 32);
  check(std::holds_alternative<velm::IconError>(own), "and the system's own application icon is not taken instead",
        describe(own));
#else
  checkResourceList();
  checkVersionBlock();
  checkIconGroup();
  checkManifest();
  checkImageHeader();
  checkDefaultWindowIcon();
  checkBitmapIcons();
  checkReadBitmapPixels();
  checkHandlesReleased();
#endif
  std::printf("%d passed, %d failed\n", passed, failed);
  // The exit code is 0 only when no check failed, as the summary line reports.
  return failed == 0 ? 0 : 1;
}
