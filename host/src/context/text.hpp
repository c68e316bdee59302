// Small text helpers shared by the whole host. Every classification here is ASCII and
// locale-free: the toolkit sets the user's locale at start-up, and that must never change how a
// header, a path or a JSON text is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr bool isAsciiLowerHex(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Space, tab, line feed, vertical tab, form feed and carriage return: what isspace names in the C locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// ASCII letters lowered, everything else kept: header names as the transports store them.
std::string lowerCaseAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without the characters of `set` at either end.
std::string_view trimAscii(std::string_view text, std::string_view set = kAsciiSpace);

// Every piece between separators (any character of `separators`), empty ones included: "a//b"
// gives "a", "", "b" and "" gives one empty piece.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separators);

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does: an
// overlong form, a surrogate, a code point past U+10FFFF, a stray or cut-short byte.
// `invalidLength` then gets the length of the maximal ill-formed subsequence there (at least 1).
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at, std::size_t* invalidLength = nullptr);
bool isValidUtf8(std::string_view bytes);
// Lossy decoding: every maximal ill-formed subsequence becomes one U+FFFD.
std::string repairUtf8(std::string_view bytes);

// Equal length and content, compared without an early exit so the time says nothing of a secret.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace velm
