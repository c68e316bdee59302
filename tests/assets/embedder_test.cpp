// The embedder as the build runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct EmbedRun {
  int status;
  std::string errors;
};

// The embedder runs through the shell, with its stderr sent to a file beside the output, and the
// test waits for it to finish. A run ended by a signal reports status -1, so no exit code can be
// mistaken for it.
EmbedRun embed(const fs::path& input, const fs::path& output) {
  const fs::path errors = output.string() + ".stderr";
  const std::string command = std::string(VELM_EMBEDDER) + " '" + input.string() + "' '" + output.string() +
                              "' fixtureAssetTable 2>'" + errors.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// If the file cannot be opened, nothing is streamed and the result is an empty string, so a
// missing output shows up as a mismatch, not an exception.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Embedder : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is named after the process id; removing it first clears anything left by an
    // earlier run that had the same id.
    work_ = fs::temp_directory_path() / ("velm-embedder-" + std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(work_); }
  fs::path work_;
};

TEST_F(Embedder, WritesTheSameTableForTheSameFolder) {
  const fs::path first = work_ / "first";
  const fs::path second = work_ / "second";
  ASSERT_EQ(embed(VELM_FIXTURE_DIR, first).status, 0);
  ASSERT_EQ(embed(VELM_FIXTURE_DIR, second).status, 0);
  // The stream bytes must be identical across two runs over the same folder, so the build output
  // does not change between builds.
  EXPECT_EQ(read(first / "streams.bin"), read(second / "streams.bin"));
  const std::string table = read(first / "table.cpp");
  EXPECT_NE(table.find("\"/sub/deeper/notes.txt\""), std::string::npos);
  EXPECT_NE(table.find(".incbin"), std::string::npos);
}

TEST_F(Embedder, RefusesAMissingFolderAndKeepsThePreviousTable) {
  const fs::path output = work_ / "table";
  ASSERT_EQ(embed(VELM_FIXTURE_DIR, output).status, 0);
  const std::string before = read(output / "table.cpp");

  const EmbedRun run = embed(work_ / "no-such-folder", output);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("not a folder"), std::string::npos) << run.errors;
  // The failed run must leave table.cpp byte for byte as it was, so a bad input never destroys a
  // good table.
  EXPECT_EQ(read(output / "table.cpp"), before);
}

}  // namespace
