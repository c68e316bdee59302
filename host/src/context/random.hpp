// The system's cryptographic random source, for the per-run key and the pages' nonces.
#pragma once

#include <cstdint>
#include <span>

namespace velm {

// Fills every byte, across interruptions. The source failing is a fatal stop: nothing the host
// makes from it (the bridge key, a page's nonces) may fall back to something guessable.
void fillFromSystemRandom(std::span<std::uint8_t> bytes);

}  // namespace velm
