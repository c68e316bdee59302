/*
 * Encodes bytes as Z85 text and builds the bridge key from 16 system-random bytes, clearing the
 * raw bytes once they are encoded.
 */
#include "host/invoke_key.hpp"

#include <array>
#include <cstring>

#include "context/random.hpp"

namespace velm {
namespace {
constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

Result<std::string> z85Encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return Failure{"Z85 input length must be a multiple of 4"};
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // The first byte is the highest, so 00 00 00 55 gives the value 85 and the digits "00010".
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char digits[5];
    // Digits fill from the last, so the most significant comes first; 85^5 exceeds 2^32, so five
    // digits hold any group.
    for (int d = 4; d >= 0; --d) {
      digits[d] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(digits, 5);
  }
  return text;
}

std::string makeInvokeKey() {
  std::array<std::uint8_t, 16> bytes{};
  fillFromSystemRandom(bytes);
  std::string key = z85Encode(bytes).value();  // 16 bytes: always whole groups
  // The raw bytes are zeroed so they do not stay in memory once the key exists.
  std::memset(bytes.data(), 0, bytes.size());
  return key;
}

}  // namespace velm
