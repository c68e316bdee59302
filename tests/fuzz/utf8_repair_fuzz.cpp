// UTF-8 scanning: the host's validity check agrees with the independent one here; the lossy
// decoding's output is always valid UTF-8, valid input passes unchanged, repairing twice changes
// nothing more, and a valid prefix does not change how the rest is repaired.
#include <cstdint>
#include <string>
#include <string_view>

#include "context/text.hpp"
#include "fuzz_support.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velm::fuzz::textOf(data, size);
  const std::string repaired = velm::repairUtf8(input);

  check(velm::isValidUtf8(input) == velm::fuzz::isValidUtf8(input), "the host's validity check is right");

  check(velm::fuzz::isValidUtf8(repaired), "the repair is valid UTF-8");
  check(repaired.size() <= 3 * input.size(), "each input byte gives at most one U+FFFD");
  if (velm::fuzz::isValidUtf8(input)) check(repaired == input, "valid UTF-8 stays as it is");
  check(velm::repairUtf8(repaired) == repaired, "a repaired text needs no further repair");

  // Split the input in two at a point its first byte picks: the repaired first half, being whole
  // scalar values, ends every sequence, so the second half is repaired as if it stood alone.
  if (size > 1) {
    const std::size_t cut = data[0] % size;
    const std::string head = velm::repairUtf8(input.substr(0, cut));
    const std::string tail(input.substr(cut));
    check(velm::repairUtf8(head + tail) == head + velm::repairUtf8(tail),
          "a valid prefix leaves the repair of what follows unchanged");
  }
  return 0;
}
