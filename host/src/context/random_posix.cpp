/*
 * Fills a buffer from getrandom, calling again until every byte is set since a call may return
 * fewer; an interrupted call is retried and any other failure stops the process with the system's
 * error text.
 */
#include "context/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "context/fatal_stop.hpp"

namespace velm {

void fillFromSystemRandom(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatalStop("system random source: " + std::system_category().message(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace velm
