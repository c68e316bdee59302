/*
 * Checks the table that the embedder builds from the fixture folder against the fixture files on
 * disk: exact key lookup through the perfect hash, decoding of each stored brotli stream, the
 * order in which records are iterated, the CSP hash lists, and that damaged streams are refused.
 * DamagedTable copies the fixture descriptor so a test can alter one record without touching the
 * shared static table. Every test reads the same fixture files through fixtureFiles, which caches
 * them on first use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "context/asset_provider.hpp"
#include "context/perfect_hash.hpp"
#include "table_files.hpp"

namespace velm {
// The generated table file defines this function; the declaration lets the tests link to it
// without a header.
const AssetTableDescriptor& fixtureAssetTable() noexcept;
}

namespace {

using velm::EmbeddedAssetProvider;

// A function-local static, built on first call and shared by all tests and threads afterwards; its
// initialization is thread-safe under C++11.
const velm::testing::FileMap& fixtureFiles() {
  static const velm::testing::FileMap files = velm::testing::filesUnder(VELM_FIXTURE_DIR);
  return files;
}

TEST(FixtureTable, EveryFileFindsItsOwnRecordAndDecodesToItsContent) {
  const velm::AssetTableDescriptor& table = velm::fixtureAssetTable();
  EmbeddedAssetProvider assets(table);
  // One record per file: every file in the folder, including the empty one, takes exactly one
  // slot.
  ASSERT_EQ(table.recordCount, fixtureFiles().size());
  // There is one displacement for every five records, rounded up: 12 records would give (12 + 4) /
  // 5 = 3.
  EXPECT_EQ(table.assetDisplacementCount, (table.recordCount + 4) / 5);
  for (const auto& [key, content] : fixtureFiles()) {
    SCOPED_TRACE(key);
    const velm::AssetRecord* record = assets.find(key);
    ASSERT_NE(record, nullptr);
    // The stored key must be the same bytes as the lookup key, which shows that find compared keys
    // and did not just accept the slot it hashed to.
    EXPECT_EQ(std::string(record->key, record->keyLength), key);
    const auto decoded = assets.get(key);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, content);
  }
  // The empty file is present, with empty content: not the same as absent.
  EXPECT_EQ(assets.get("/empty.txt"), std::vector<std::uint8_t>());
}

TEST(FixtureTable, RefusesKeysThatAreNotStoredExactly) {
  EmbeddedAssetProvider assets(velm::fixtureAssetTable());
  // Each of these differs from a stored key only by case, a slash, a suffix or being a folder;
  // lookup is an exact byte match with no normalisation.
  for (const char* key : {"index.html", "/Index.html", "/index.html/", "/index.htm", "//index.html", "/sub", "/sub/",
                          "/nothing.html", ""}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(assets.find(key), nullptr);
    EXPECT_FALSE(assets.get(key).has_value());
  }
}

// Every slot of the map is taken, so an absent key always lands on some other file's record and
// only the key comparison refuses it.
TEST(FixtureTable, AnAbsentKeyLandingOnAnOccupiedSlotIsRefused) {
  const velm::AssetTableDescriptor& table = velm::fixtureAssetTable();
  // The same hash inputs that lookup uses, called directly to see which record the absent key
  // lands on.
  const auto slot = velm::perfectHashSlot(table.assetKey, table.assetDisplacements, table.assetDisplacementCount,
                                          table.recordCount, "/nothing.html");
  ASSERT_TRUE(slot.has_value());
  const velm::AssetRecord& occupant = table.records[*slot];
  // The slot belongs to a real file, so the nullptr below can only come from the key comparison.
  EXPECT_TRUE(fixtureFiles().contains(std::string(occupant.key, occupant.keyLength)));
  EXPECT_EQ(EmbeddedAssetProvider(table).find("/nothing.html"), nullptr);
}

TEST(FixtureTable, IterYieldsEveryRecordWithItsStoredStream) {
  const velm::AssetTableDescriptor& table = velm::fixtureAssetTable();
  EmbeddedAssetProvider assets(table);
  const velm::StoredAssetRange range = assets.iter();
  EXPECT_EQ(range.size(), fixtureFiles().size());
  // The range's iterators support subtraction, and the distance between them agrees with size().
  EXPECT_EQ(static_cast<std::size_t>(range.end() - range.begin()), range.size());

  std::set<std::string> seen;
  std::size_t index = 0;
  // Iteration follows the order of the records array, so a running index pairs each yielded asset
  // with its record.
  for (const velm::StoredAsset asset : range) {
    const velm::AssetRecord& record = table.records[index++];
    EXPECT_EQ(asset.key, std::string_view(record.key, record.keyLength));
    EXPECT_EQ(asset.bytes.size(), record.dataLength);
    // The stream is decoded directly, without the provider, so a failure here reports the
    // decoder's own message.
    const auto decoded = velm::decodeBrotliStream(asset.bytes);
    ASSERT_TRUE(decoded) << asset.key << ": " << decoded.error();
    EXPECT_EQ(*decoded, fixtureFiles().at(std::string(asset.key)));
    seen.insert(std::string(asset.key));
  }
  EXPECT_EQ(seen.size(), fixtureFiles().size());

  // Stored lengths, not file lengths: far shorter for repetitive text, never empty for an empty file.
  const auto storedLength = [&](std::string_view key) {
    const auto it = std::find_if(range.begin(), range.end(), [&](const velm::StoredAsset& a) { return a.key == key; });
    // A missing key gives 0, which makes the first check below pass vacuously and the second fail.
    return it == range.end() ? std::size_t{0} : (*it).bytes.size();
  };
  // The stored stream must be under a twentieth of the file: for a 20,000-byte file, fewer than
  // 1,000 bytes.
  EXPECT_LT(storedLength("/sub/repeated.txt") * 20, fixtureFiles().at("/sub/repeated.txt").size());
  // Even empty content gets a non-empty brotli stream, because the stream still has to mark its
  // end.
  EXPECT_GT(storedLength("/empty.txt"), 0u);
}

TEST(FixtureTable, CspHashesListTheScriptHashesThenThePagesOwn) {
  EmbeddedAssetProvider assets(velm::fixtureAssetTable());
  const std::vector<velm::CspHash> forIndex = assets.cspHashes("/index.html");
  // One entry for each .js and .mjs file, in the table's list order, which the embedder fills in
  // key order: /app.js, then /sub/worker.mjs.
  const velm::AssetTableDescriptor& listed = velm::fixtureAssetTable();
  ASSERT_EQ(listed.scriptHashCount, 2u);
  const std::string sources[] = {velm::testing::sha256Source(fixtureFiles().at("/app.js")),
                                 velm::testing::sha256Source(fixtureFiles().at("/sub/worker.mjs"))};
  const std::vector<velm::CspHash> expected = {{velm::CspHashKind::Script, sources[0]},
                                               {velm::CspHashKind::Script, sources[1]}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::string_view(listed.scriptHashes[i].text, listed.scriptHashes[i].textLength), sources[i]);
  }
  EXPECT_EQ(forIndex, expected);
  // Every entry has the same fixed length, since it is derived from a fixed-size digest.
  EXPECT_EQ(sources[0].size(), 53u);
  EXPECT_EQ(assets.cspHashes("/nothing.html"), forIndex);
  EXPECT_EQ(assets.cspHashes("/pages/second.html"), forIndex);
  EXPECT_EQ(assets.cspHashes("index.html"), forIndex);

  const velm::AssetTableDescriptor& table = velm::fixtureAssetTable();
  EXPECT_EQ(table.pageCount, 2u);
  // There are two pages with their own entries, and one displacement for them, by the same
  // one-per-five rule as the assets.
  EXPECT_EQ(table.pageDisplacementCount, 1u);
}

// A copy of the fixture's records with one stream damaged.
struct DamagedTable {
  std::vector<velm::AssetRecord> records;
  std::vector<std::uint8_t> bytes;
  velm::AssetTableDescriptor table;

  // It copies the descriptor and the record array, then gives only the named record its own byte
  // copy and points it there. A DamagedTable must not be copied or moved, because table.records
  // and record.data point into its own vectors.
  explicit DamagedTable(std::string_view key) : table(velm::fixtureAssetTable()) {
    records.assign(table.records, table.records + table.recordCount);
    for (velm::AssetRecord& record : records) {
      if (std::string_view(record.key, record.keyLength) == key) {
        bytes.assign(record.data, record.data + record.dataLength);
        record.data = bytes.data();
      }
    }
    table.records = records.data();
  }
  // The key must be in the table; otherwise the end iterator would be dereferenced.
  velm::AssetRecord& record(std::string_view key) {
    return *std::find_if(records.begin(), records.end(),
                         [&](const velm::AssetRecord& r) { return std::string_view(r.key, r.keyLength) == key; });
  }
};

TEST(FixtureTable, ADamagedOrCutShortStreamGivesNothing) {
  for (std::string_view key : {"/index.html", "/sub/repeated.txt", "/sub/deeper/noise.bin"}) {
    SCOPED_TRACE(key);
    {
      DamagedTable cut(key);
      // Losing one byte takes away the end of the last block; halving the length and filling with
      // 0xff below cover a deeper cut and corrupt content.
      cut.record(key).dataLength -= 1;
      EXPECT_FALSE(EmbeddedAssetProvider(cut.table).get(key).has_value());
    }
    {
      DamagedTable cut(key);
      cut.record(key).dataLength /= 2;
      EXPECT_FALSE(EmbeddedAssetProvider(cut.table).get(key).has_value());
    }
    {
      DamagedTable garbled(key);
      std::fill(garbled.bytes.begin(), garbled.bytes.end(), std::uint8_t{0xff});
      EXPECT_FALSE(EmbeddedAssetProvider(garbled.table).get(key).has_value());
    }
    // The other records of the same table still decode.
    DamagedTable cut(key);
    // A zero length on one record must not affect lookup or decoding of any other record in the
    // same table.
    cut.record(key).dataLength = 0;
    EXPECT_EQ(EmbeddedAssetProvider(cut.table).get("/style.css"), fixtureFiles().at("/style.css"));
  }
}

TEST(BrotliStream, SaysWhyAStreamDoesNotDecode) {
  const velm::AssetRecord& record = *EmbeddedAssetProvider(velm::fixtureAssetTable()).find("/style.css");
  const std::vector<std::uint8_t> whole(record.data, record.data + record.dataLength);
  ASSERT_TRUE(velm::decodeBrotliStream(whole));
  const auto cut = [&](std::size_t length) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + length); };
  std::vector<std::uint8_t> followed = whole;
  followed.insert(followed.end(), {0, 0});
  const std::string cutLength = std::to_string(whole.size() - 1);
  // The expected messages give exact byte counts, with the singular "byte" for a length of 1, and
  // name the decoder's own error code for corrupt input.
  const struct {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::string failure;
  } cases[] = {
      {"empty", {}, "the brotli stream is empty"},
      {"last byte cut", cut(whole.size() - 1),
       "the brotli stream is cut short: it ends after " + cutLength + " bytes, before its last block"},
      {"only the first byte", cut(1), "the brotli stream is cut short: it ends after 1 byte, before its last block"},
      {"bytes after the last block", followed, "2 bytes follow the brotli stream's last block"},
      {"all bits set", std::vector<std::uint8_t>(whole.size(), 0xff), "the brotli stream is corrupt (PADDING_2)"},
  };
  for (const auto& c : cases) {
    const auto decoded = velm::decodeBrotliStream(c.stream);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error(), c.failure) << c.name;
  }
}

// Eight threads each decode every file 50 times through one provider. Each thread writes only its
// own slot in failures, so the counters need no lock, and the vector is read only after every
// join.
TEST(FixtureTable, ConcurrentGetsEachDecodeTheirOwnBuffer) {
  EmbeddedAssetProvider assets(velm::fixtureAssetTable());
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (const auto& [key, content] : fixtureFiles()) {
          if (assets.get(key) != content) ++failures[t];
        }
        // Two is the fixture's script count, one for /app.js and one for /sub/worker.mjs.
        if (assets.cspHashes("/index.html").size() != 2) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
