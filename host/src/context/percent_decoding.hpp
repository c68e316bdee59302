// Percent-decoding of URL text, shared by the local origin's request paths and the file write's
// "file:" targets.
#pragma once

#include <string>
#include <string_view>

namespace velm {

// Each "%" with two hexadecimal digits becomes that byte; any other "%" stays as it is. The
// result is raw bytes: whether they must form UTF-8 is the caller's rule.
std::string percentDecode(std::string_view text);

}  // namespace velm
