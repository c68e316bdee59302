// Content type of a response: the body's leading bytes first, then the path's extension.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/local_serving.hpp"

namespace velm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// True when body begins with every byte of signature, each char compared as an unsigned byte so
// signature bytes above 127 match; a body shorter than the signature never matches.
bool startsWith(const Bytes& body, std::string_view signature) {
  return body.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), body.begin(),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

// ASCII-only upper-casing: 'd' (100) becomes 'D' (68); every other byte, including those above
// 127, passes unchanged.
char upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// Skips leading tab, newline, form feed, carriage return and space, then looks for an opening
// compared without regard to ASCII case, and requires the byte right after it to be a space or
// '>'. "  <div>x" matches "<DIV", while "<pre>" fails "<P" because 'r' follows.
bool isHtmlDocument(const Bytes& body) {
  static constexpr std::array<std::string_view, 17> kOpenings = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t start = 0;
  while (start < body.size() &&
         std::string_view("\t\n\f\r ").find(static_cast<char>(body[start])) != std::string_view::npos) {
    ++start;
  }
  for (std::string_view opening : kOpenings) {
    // Needs more bytes than the opening so that the byte read after it exists: "<p" alone is
    // skipped, "<p>" passes; an all-whitespace body skips every opening.
    if (body.size() - start <= opening.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) same = upper(body[start + i]) == opening[i];
    const std::uint8_t after = body[start + opening.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

struct Signature {
  std::string_view bytes;
  std::string_view type;
};

// Common formats by their leading bytes; "text/html" by the openings above.
std::string_view sniff(const Bytes& body) {
  using namespace std::string_view_literals;
  // The sv suffix gives each signature its full length, zero bytes included; a plain literal
  // turned into a string_view would end at the first zero.
  static constexpr std::array<Signature, 10> kSignatures = {{
      {"\0asm"sv, "application/wasm"},
      {"\x89PNG\r\n\x1a\n"sv, "image/png"},
      {"\0\1\0\0\0"sv, "application/font-sfnt"},
      {"OTTO"sv, "application/font-sfnt"},
      {"wOFF"sv, "application/font-woff"},
      {"wOF2"sv, "font/woff2"},
      {"\xFF\xD8\xFF"sv, "image/jpeg"},
      {"GIF87a"sv, "image/gif"},
      {"GIF89a"sv, "image/gif"},
      {"%PDF-"sv, "application/pdf"},
  }};
  for (const Signature& signature : kSignatures) {
    if (startsWith(body, signature.bytes)) return signature.type;
  }
  return isHtmlDocument(body) ? "text/html" : "";
}

// Everything after the last dot, or the whole path when it has none, compared exactly and
// case-sensitively; any extension not listed, such as "wasm" or "CSS", gives "text/html".
std::string_view byExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::array<Signature, 16> kTypes = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const Signature& entry : kTypes) {
    if (entry.bytes == extension) return entry.type;
  }
  return "text/html";
}

}  // namespace

// The body decides first: "notes.txt" holding PNG bytes gives "image/png". Only when sniffing
// finds nothing, or for a path ending ".svg", does the extension decide, so "a.svg" is
// "image/svg+xml" whatever its body.
std::string contentTypeOf(std::string_view path, const Bytes& body) {
  if (!path.ends_with(".svg")) {
    const std::string_view sniffed = sniff(body);
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  }
  return std::string(byExtension(path));
}

}  // namespace velm
