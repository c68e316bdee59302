#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <string>

#include "context/fatal_stop.hpp"
#include "context/random.hpp"

namespace velm {

void fillFromSystemRandom(std::span<std::uint8_t> bytes) {
  // The system's preferred generator, in pieces of what one call takes.
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data() + filled, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) fatalStop("system random source: BCryptGenRandom failed with status " + std::to_string(status));
    filled += piece;
  }
}

}  // namespace velm
