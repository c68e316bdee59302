/*
 * ASCII-only text helpers and a UTF-8 checker: utf8SequenceAt checks one sequence against the
 * well-formed byte ranges. isValidUtf8 and repairUtf8 both walk a text by the lengths it returns,
 * stopping or substituting U+FFFD where it returns 0.
 */
#include "context/text.hpp"

namespace velm {

std::string lowerCaseAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = lowerAscii(c);
  return lower;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimAscii(std::string_view text, std::string_view set) {
  const std::size_t first = text.find_first_not_of(set);
  // A text made only of `set` characters, or an empty one, gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::vector<std::string_view> splitOn(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    // Each separator starts a new piece, so "a/" gives "a" and then an empty piece.
    start = end + 1;
  }
}

// `at` must index a byte of `bytes`; both callers here keep it below size().
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at, std::size_t* invalidLength) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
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
  // Valid counts the lead and each continuation byte that fits, and it stops at the end of the
  // text; only the first continuation byte has the narrowed range.
  std::size_t valid = length == 0 ? 0 : 1;
  while (valid > 0 && valid < length && at + valid < bytes.size()) {
    const unsigned char next = byte(at + valid);
    const unsigned char min = valid == 1 ? low : 0x80;
    const unsigned char max = valid == 1 ? high : 0xBF;
    if (next < min || next > max) break;
    ++valid;
  }
  if (length != 0 && valid == length) return length;
  // E0 80 gives 1, since 80 is below A0, so 80 is then read on its own as a stray byte. E2 82 cut
  // short at the end gives 2, and a stray lead such as C0 gives 1.
  if (invalidLength) *invalidLength = valid == 0 ? 1 : valid;
  return 0;
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8SequenceAt(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string repairUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t invalid = 0;
    if (const std::size_t length = utf8SequenceAt(bytes, i, &invalid)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      i += invalid;
    }
  }
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Every byte pair is ORed into one accumulator whatever came before, so the loop runs the full
  // length on any content.
  for (std::size_t i = 0; i < a.size(); ++i) difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

}  // namespace velm
