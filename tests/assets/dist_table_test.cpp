// The table built from the real desktop-dist/: the same files, and the folders the page and the
// renderer rely on.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <string>

#include "context/asset_provider.hpp"
#include "table_files.hpp"

namespace {

std::string sha256Source(const std::vector<std::uint8_t>& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64];
  const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(written)) + "'";
}

class DistTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { files_ = new velm::testing::FileMap(velm::testing::filesUnder(VELM_DIST_DIR)); }
  static void TearDownTestSuite() { delete files_; }
  static const velm::testing::FileMap& files() { return *files_; }
  velm::EmbeddedAssetProvider assets_{velm::embeddedAssetTable()};

 private:
  static inline velm::testing::FileMap* files_ = nullptr;
};

TEST_F(DistTable, HoldsEveryFileOfTheFolderWithItsContent) {
  std::set<std::string> keys;
  for (const velm::StoredAsset asset : assets_.iter()) keys.insert(std::string(asset.key));
  std::set<std::string> onDisk;
  for (const auto& [key, content] : files()) onDisk.insert(key);
  ASSERT_EQ(keys, onDisk) << "desktop-dist/ changed after the table was built";
  for (const auto& [key, content] : files()) {
    EXPECT_EQ(assets_.get(key), content) << key;
  }
}

TEST_F(DistTable, HoldsThePageAndTheRenderersFiles) {
  const auto index = assets_.get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(std::string(index->begin(), index->end()).starts_with("<!DOCTYPE html>"));

  for (const char* key : {"/app.js", "/style.css", "/pdf.worker.min.mjs", "/assets/stamp.png", "/PDFJS-LICENSE",
                          "/PDF-LIB-LICENSE", "/cmaps/LICENSE", "/cmaps/78-H.bcmap", "/wasm/openjpeg.wasm",
                          "/wasm/jbig2.wasm", "/wasm/qcms_bg.wasm", "/standard_fonts/FoxitSerif.pfb",
                          "/standard_fonts/LiberationSans-Regular.ttf"}) {
    EXPECT_NE(assets_.find(key), nullptr) << key;
  }
  const auto countIn = [&](std::string_view folder, std::string_view extension) {
    return std::count_if(files().begin(), files().end(), [&](const auto& file) {
      return file.first.starts_with(folder) && file.first.ends_with(extension);
    });
  };
  EXPECT_EQ(countIn("/cmaps/", ".bcmap"), 168);
  EXPECT_EQ(countIn("/cmaps/", ""), 169);
  EXPECT_EQ(countIn("/standard_fonts/", ""), 16);
  EXPECT_EQ(countIn("/wasm/", ""), 13);
}

TEST_F(DistTable, ScriptHashesAreTheDigestsOfItsScriptFiles) {
  std::multiset<std::string> expected;
  for (const auto& [key, content] : files()) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.insert(sha256Source(content));
  }
  std::multiset<std::string> listed;
  for (const velm::CspHash& hash : assets_.cspHashes("/index.html")) listed.insert(std::string(hash.text));
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(assets_.cspHashes("/nothing.html"), assets_.cspHashes("/index.html"));
}

}  // namespace
