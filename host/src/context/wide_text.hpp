// UTF-8 text to and from the UTF-16 of Windows' wide-character calls. Only the Windows build has
// an implementation; every Win32 call that takes or gives text goes through these.
#pragma once

#include <string>
#include <string_view>

namespace velm {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace velm
