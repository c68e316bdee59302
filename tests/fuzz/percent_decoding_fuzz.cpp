// Percent-decoding of URL text: any input, and two round trips through an encoding of the input.
#include <cstdint>
#include <string>
#include <string_view>

#include "context/percent_decoding.hpp"
#include "fuzz_support.hpp"

using velm::fuzz::check;

namespace {

constexpr std::string_view kUpperHex = "0123456789ABCDEF";
constexpr std::string_view kLowerHex = "0123456789abcdef";

void encodeByte(std::string& out, unsigned char byte, std::string_view digits) {
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velm::fuzz::textOf(data, size);

  const std::string decoded = velm::percentDecode(input);
  check(decoded.size() <= input.size(), "decoding never lengthens the text");
  if (input.find('%') == std::string_view::npos) check(decoded == input, "text without '%' stays as it is");

  // Every byte escaped, in upper- or lower-case digits as the byte's own low bit picks.
  std::string everyByte;
  for (const char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    encodeByte(everyByte, byte, (byte & 1) ? kLowerHex : kUpperHex);
  }
  check(velm::percentDecode(everyByte) == input, "every byte escaped decodes to the input");

  // Only '%' escaped: every other byte passes through as it is.
  std::string onlyPercent;
  for (const char c : input) {
    if (c == '%') {
      encodeByte(onlyPercent, '%', kUpperHex);
    } else {
      onlyPercent += c;
    }
  }
  check(velm::percentDecode(onlyPercent) == input, "escaping '%' alone decodes to the input");
  return 0;
}
