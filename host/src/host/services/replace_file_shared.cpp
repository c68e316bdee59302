/*
 * Builds the failure texts, the temporary names and the in-memory content feed that the platform
 * writers share. temporaryNameOf makes a name of one fixed shape and isTemporaryNameOf accepts
 * only that shape, so stale-file clean-up matches just names a replacement could have made. The
 * byte overload of replaceFileContents wraps its bytes in bytesFeed and hands them to the feed
 * overload.
 */
#include "host/services/replace_file.hpp"

#include <cstdio>

#include "context/text.hpp"

namespace velm {
namespace {

// The temporary name adds a dot and a suffix; a long name is shortened (at a character boundary)
// so that the temporary file stays within the file system's name limit.
std::string temporaryStem(std::string name) {
  constexpr std::size_t kLongest = 200;
  if (name.size() <= kLongest) return name;
  // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands at the first byte of a
  // character; if byte 200 continues a character that starts at 199, the name keeps 199 bytes.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
  name.resize(cut);
  return name;
}

}  // namespace

Failure openFailure(const std::string& path, const std::string& systemText) {
  return {"failed to open file at path: " + path + " with error: " + systemText};
}

Failure writeFailure(const std::string& path, const std::string& systemText) {
  return {"failed to write bytes to file at path: " + path + " with error: " + systemText};
}

Failure forbiddenPath(const std::string& path) { return {"forbidden path: " + path}; }

bool isTemporaryNameOf(std::string_view name, std::string_view target) {
  const std::string stem = "." + temporaryStem(std::string(target)) + ".";
  constexpr std::string_view kEnd = ".tmp";
  // A stem of s bytes needs a name of exactly s + 12 bytes; for the target "a.txt", the stem
  // ".a.txt." has 7 bytes, so the name must have 19.
  if (name.size() != stem.size() + 8 + kEnd.size() || name.substr(0, stem.size()) != stem) return false;
  if (name.substr(stem.size() + 8) != kEnd) return false;
  for (const char c : name.substr(stem.size(), 8))
    if (!isAsciiLowerHex(c)) return false;
  return true;
}

std::string temporaryNameOf(std::string_view target, std::uint32_t suffix) {
  char digits[16];
  // %08x pads to eight lowercase digits, so 255 becomes "000000ff", the shape isTemporaryNameOf
  // checks for.
  std::snprintf(digits, sizeof digits, "%08x.tmp", static_cast<unsigned>(suffix));
  return "." + temporaryStem(std::string(target)) + "." + digits;
}

ContentFeed bytesFeed(std::span<const std::uint8_t> bytes) {
  // The span is captured as a view, so the bytes must stay alive as long as the feed is used.
  return [bytes](ContentSink& sink, const WriteFailure& failWrite) -> Result<void> {
    if (const int error = sink.write(bytes); error != 0) return failWrite(error);
    return {};
  };
}

Result<void> replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                                 const WriteOptions& options, ChosenFile* chosen) {
  return replaceFileContents(path, bytesFeed(bytes), options, chosen);
}

}  // namespace velm
