// Lossy UTF-8 decoding: every maximal ill-formed subsequence becomes one U+FFFD.
#include <string>
#include <string_view>

#include "context/local_serving.hpp"

namespace velm {

// Walks the bytes once. ASCII is copied, and a lead byte sets the sequence length and the allowed
// range of its first continuation byte. The longest valid prefix decides how many bytes one U+FFFD
// replaces.
std::string repairUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  // Reserving the input size fits valid input exactly, but each replacement is 3 bytes and can
  // outgrow it.
  out.reserve(bytes.size());
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    }
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const unsigned char next = byte(i + valid);
      const unsigned char min = valid == 1 ? low : 0x80;
      const unsigned char max = valid == 1 ? high : 0xBF;
      if (next < min || next > max) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // F0 90 41 gives valid 2, so F0 90 become one U+FFFD and 41 is copied next. A byte that
      // leads nothing, such as 80 or C0, advances by 1.
      i += valid == 0 ? 1 : valid;
    }
  }
  return out;
}

}  // namespace velm
