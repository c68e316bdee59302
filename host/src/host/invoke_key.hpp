#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "context/result.hpp"

namespace velm {

// Z85 text of bytes whose count is a multiple of 4 (four bytes, read big-endian, become five
// base-85 digits); any other length fails.
Result<std::string> z85Encode(std::span<const std::uint8_t> bytes);

// The per-run key of the bridge: 16 bytes from the system's cryptographic source as 20 Z85
// characters. Lives in memory only; never stored, logged or shown.
std::string makeInvokeKey();

}  // namespace velm
