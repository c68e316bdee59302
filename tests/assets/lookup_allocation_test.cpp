// The perfect-hash lookup runs on every request and must not touch the heap. This binary counts
// the allocations of the calling thread to show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "context/asset_provider.hpp"
#include "table_files.hpp"

namespace {
thread_local std::size_t allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace velm {
const AssetTableDescriptor& fixtureAssetTable() noexcept;
}

namespace {

TEST(PerfectHashLookup, AllocatesNothingForPresentOrAbsentKeys) {
  const velm::EmbeddedAssetProvider assets(velm::fixtureAssetTable());
  std::vector<std::string> keys;
  for (const auto& [key, content] : velm::testing::filesUnder(VELM_FIXTURE_DIR)) keys.push_back(key);
  keys.insert(keys.end(), {"/nothing.html", "index.html", "", "/a-key-longer-than-any-small-string-buffer.html"});

  const std::size_t before = allocations;
  std::size_t found = 0;
  for (const std::string& key : keys) found += assets.find(key) != nullptr ? 1 : 0;
  EXPECT_EQ(allocations - before, 0u);
  EXPECT_EQ(found, keys.size() - 4);
}

}  // namespace
