#pragma once

#include <string>

#include "context/result.hpp"

// A result as a test compares it: "ok", or the failure's own text.
inline std::string outcome(const velm::Result<void>& result) { return result ? "ok" : result.error(); }
