/*
 * Looks up the code's text through the standard library's system category.
 */
#include "context/system_error.hpp"

#include <system_error>

namespace velm {

std::string systemErrorMessage(int code) { return std::system_category().message(code); }

}  // namespace velm
