// The table built from the real desktop-dist/: the same files, and the folders the page and the
// renderer rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "context/asset_provider.hpp"
#include "table_files.hpp"

namespace {

using velm::testing::sha256Source;

// Checks the generated table against the files on disk. The folder is read once per suite, while
// each test builds its own provider over the same embedded table.
class DistTable : public ::testing::Test {
protected:
  // Ownership stays with the suite: the map is created once here and deleted in TearDownTestSuite,
  // so every test compares against the same snapshot of the folder.
  static void SetUpTestSuite() { files_ = new velm::testing::FileMap(velm::testing::filesUnder(VELM_DIST_DIR)); }
  static void TearDownTestSuite() { delete files_; }
  static const velm::testing::FileMap& files() { return *files_; }
  velm::EmbeddedAssetProvider assets_{velm::embeddedAssetTable()};

private:
  static inline velm::testing::FileMap* files_ = nullptr;
};

TEST_F(DistTable, HoldsEveryFileOfTheFolderWithItsContent) {
  std::set<std::string> keys;
  // Comparing sets means missing and extra keys both show up in one failure message; the contents
  // are compared only after the key sets match.
  for (const velm::StoredAsset asset : assets_.iter()) keys.insert(std::string(asset.key));
  std::set<std::string> onDisk;
  for (const auto& [key, content] : files()) onDisk.insert(key);
  ASSERT_EQ(keys, onDisk) << "desktop-dist/ changed after the table was built";
  for (const auto& [key, content] : files()) {
    // get returns an optional, so a key whose stream fails to decode compares unequal here instead
    // of throwing.
    EXPECT_EQ(assets_.get(key), content) << key;
  }
}

TEST_F(DistTable, HoldsThePageAndTheRenderersFiles) {
  const auto index = assets_.get("/index.html");
  ASSERT_TRUE(index.has_value());
  // The decoded page has to start with the doctype, which shows the stored bytes decompress to the
  // page itself and not to some other file.
  EXPECT_TRUE(std::string(index->begin(), index->end()).starts_with("<!DOCTYPE html>"));

  for (const char* key :
       {"/app.js", "/style.css", "/pdf.worker.min.mjs", "/assets/stamp.png", "/PDFJS-LICENSE", "/PDF-LIB-LICENSE",
        "/cmaps/LICENSE", "/cmaps/78-H.bcmap", "/wasm/openjpeg.wasm", "/wasm/jbig2.wasm", "/wasm/qcms_bg.wasm",
        "/standard_fonts/FoxitSerif.pfb", "/standard_fonts/LiberationSans-Regular.ttf"}) {
    // find returns the record pointer without decoding, so this only proves the key is stored, not
    // that its stream is intact.
    EXPECT_NE(assets_.find(key), nullptr) << key;
  }
  // An empty extension matches every file, so countIn with "" counts everything under the folder.
  const auto countIn = [&](std::string_view folder, std::string_view extension) {
    return std::count_if(files().begin(), files().end(), [&](const auto& file) {
      return file.first.starts_with(folder) && file.first.ends_with(extension);
    });
  };
  EXPECT_EQ(countIn("/cmaps/", ".bcmap"), 168);
  // One more than the .bcmap count: /cmaps/LICENSE, asserted above, is the single file there that
  // is not a .bcmap.
  EXPECT_EQ(countIn("/cmaps/", ""), 169);

  // Every folder but cmaps/, by name: a file the build step drops or adds shows here.
  std::set<std::string> named;
  // Keys are taken from the table, not the disk; the first test already made the two sets equal.
  for (const velm::StoredAsset asset : assets_.iter()) {
    if (!asset.key.starts_with("/cmaps/")) named.insert(std::string(asset.key));
  }
  const std::set<std::string> expected = {"/index.html",
                                          "/app.js",
                                          "/startup.js",
                                          "/style.css",
                                          "/pdf.worker.min.mjs",
                                          "/PDFJS-LICENSE",
                                          "/PDF-LIB-LICENSE",
                                          "/assets/stamp.png",
                                          "/assets/icons/icon16.png",
                                          "/assets/icons/icon32.png",
                                          "/assets/icons/icon48.png",
                                          "/assets/icons/icon128.png",
                                          "/standard_fonts/FoxitDingbats.pfb",
                                          "/standard_fonts/FoxitFixed.pfb",
                                          "/standard_fonts/FoxitFixedBold.pfb",
                                          "/standard_fonts/FoxitFixedBoldItalic.pfb",
                                          "/standard_fonts/FoxitFixedItalic.pfb",
                                          "/standard_fonts/FoxitSerif.pfb",
                                          "/standard_fonts/FoxitSerifBold.pfb",
                                          "/standard_fonts/FoxitSerifBoldItalic.pfb",
                                          "/standard_fonts/FoxitSerifItalic.pfb",
                                          "/standard_fonts/FoxitSymbol.pfb",
                                          "/standard_fonts/LiberationSans-Bold.ttf",
                                          "/standard_fonts/LiberationSans-BoldItalic.ttf",
                                          "/standard_fonts/LiberationSans-Italic.ttf",
                                          "/standard_fonts/LiberationSans-Regular.ttf",
                                          "/standard_fonts/LICENSE_FOXIT",
                                          "/standard_fonts/LICENSE_LIBERATION",
                                          "/wasm/openjpeg.wasm",
                                          "/wasm/openjpeg_nowasm_fallback.js",
                                          "/wasm/jbig2.wasm",
                                          "/wasm/jbig2_nowasm_fallback.js",
                                          "/wasm/qcms_bg.wasm",
                                          "/wasm/quickjs-eval.wasm",
                                          "/wasm/quickjs-eval.js",
                                          "/wasm/LICENSE_JBIG2",
                                          "/wasm/LICENSE_OPENJPEG",
                                          "/wasm/LICENSE_PDFJS_JBIG2",
                                          "/wasm/LICENSE_PDFJS_OPENJPEG",
                                          "/wasm/LICENSE_PDFJS_QCMS",
                                          "/wasm/LICENSE_QCMS"};
  EXPECT_EQ(named, expected);
}

// Every stream is written with a 22-bit window, which it declares in its first bits (RFC 7932,
// 9.1): "1", then 5 in the next three.
TEST_F(DistTable, EveryStreamDeclaresA22BitWindow) {
  for (const velm::StoredAsset asset : assets_.iter()) {
    ASSERT_FALSE(asset.bytes.empty()) << asset.key;
    // Brotli reads bits from the low end, so 0x0b (binary 1011) gives a first bit of 1 and then 5
    // in bits 1 to 3; the upper four bits belong to the rest of the header and are masked off.
    EXPECT_EQ(asset.bytes[0] & 0x0f, 0x0b) << asset.key;
  }
}

TEST_F(DistTable, ScriptHashesAreTheDigestsOfItsScriptFiles) {
  std::multiset<std::string> expected;
  for (const auto& [key, content] : files()) {
    // A multiset keeps two scripts with identical content as two entries, so the count of listed
    // hashes has to match the file count exactly.
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.insert(sha256Source(content));
  }
  std::multiset<std::string> listed;
  for (const velm::CspHash& hash : assets_.cspHashes("/index.html")) listed.insert(std::string(hash.text));
  EXPECT_EQ(listed, expected);
  // A page with no entry of its own gets the same list as /index.html.
  EXPECT_EQ(assets_.cspHashes("/nothing.html"), assets_.cspHashes("/index.html"));
}

}  // namespace
