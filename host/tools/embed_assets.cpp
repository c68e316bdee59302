// Build step: turns every file of a folder into the embedded asset table.
//
//   velm-embed-assets <folder> <output folder> <function name>
//
// Writes <output folder>/streams.bin (every key's brotli stream, back to back), table.cpp (the
// records, the script hashes, both perfect-hash maps and the descriptor function, with the streams
// pulled into read-only data by .incbin) and, last, a stamp file.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/perfect_hash.hpp"
#include "perfect_hash_builder.hpp"

namespace fs = std::filesystem;

namespace {

struct InputFile {
  std::string key;  // "/" + path inside the folder
  fs::path path;
  std::vector<std::uint8_t> stream;
  std::size_t streamOffset = 0;
};

bool endsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& content, const fs::path& path) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, content.size(), content.data(), &size, out.data()) !=
      BROTLI_TRUE) {
    throw std::runtime_error("brotli could not compress " + path.string());
  }
  out.resize(size);
  return out;
}

std::string scriptHash(const std::vector<std::uint8_t>& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(content.data(), content.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digestLength));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length)) + "'";
}

// A C++ string literal for any bytes; octal escapes cannot swallow the next character's digits.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The streams' path goes into an assembler string inside a C++ literal; keep it plain.
std::string assemblerPath(const fs::path& path) {
  const std::string text = path.string();
  if (text.find_first_of("\"\\\n") != std::string::npos) {
    throw std::runtime_error("output path must not hold quotes, backslashes or line breaks: " + text);
  }
  return text;
}

velm::tools::PerfectHashLayout layoutFor(const std::vector<std::string>& keys, const char* what) {
  auto layout = velm::tools::buildPerfectHash(keys);
  if (!layout) throw std::runtime_error(std::string("no perfect hash found for the ") + what);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto slot = velm::perfectHashSlot(layout->key, layout->displacements.data(), layout->displacements.size(),
                                            keys.size(), keys[i]);
    if (!slot || *slot != layout->slotOf[i]) throw std::runtime_error("perfect hash does not verify");
  }
  return *layout;
}

std::string displacementList(const std::string& name, const std::vector<velm::Displacement>& list) {
  std::ostringstream out;
  if (list.empty()) return "";
  out << "constexpr Displacement " << name << "[] = {";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out << (i % 8 == 0 ? "\n   " : "") << " {" << list[i].d1 << "u, " << list[i].d2 << "u},";
  }
  out << "\n};\n\n";
  return out.str();
}

void writeAtomically(const fs::path& path, const std::string& content) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

void embed(const fs::path& folder, const fs::path& outputFolder, const std::string& function) {
  if (!fs::is_directory(folder)) throw std::runtime_error("not a folder: " + folder.string());
  std::vector<InputFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(folder);
    files.push_back({"/" + relative.generic_string(), entry.path(), {}, 0});
  }
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.key < b.key; });

  std::string streams;
  std::vector<std::string> scriptHashes;
  std::vector<std::string> pageKeys;
  std::vector<std::string> keys;
  for (InputFile& file : files) {
    const std::vector<std::uint8_t> content = readFile(file.path);
    file.stream = compress(content, file.path);
    file.streamOffset = streams.size();
    streams.append(file.stream.begin(), file.stream.end());
    if (endsWith(file.key, ".js") || endsWith(file.key, ".mjs")) scriptHashes.push_back(scriptHash(content));
    if (endsWith(file.key, ".html")) pageKeys.push_back(file.key);
    keys.push_back(file.key);
  }

  const auto assets = layoutFor(keys, "asset map");
  const auto pages = layoutFor(pageKeys, "page-hash map");
  std::vector<const InputFile*> bySlot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) bySlot[assets.slotOf[i]] = &files[i];
  std::vector<const std::string*> pageBySlot(pageKeys.size());
  for (std::size_t i = 0; i < pageKeys.size(); ++i) pageBySlot[pages.slotOf[i]] = &pageKeys[i];

  fs::create_directories(outputFolder);
  const fs::path streamsPath = fs::absolute(outputFolder / "streams.bin");
  const std::string blob = "velm_asset_streams_" + function;

  std::ostringstream out;
  out << "// Generated by velm-embed-assets from " << folder.generic_string() << "; do not edit.\n"
      << "#include <cstdint>\n\n#include \"context/asset_provider.hpp\"\n\n"
      // ELF marks the symbol hidden and returns to the section before; COFF (the Windows build) has
      // neither, and the compiler names the section of whatever follows.
      << "#if defined(_WIN32)\n"
      << "__asm__(\".section .rdata,\\\"dr\\\"\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl " << blob << "\\n\"\n"
      << "        \"" << blob << ":\\n\"\n"
      << "        \".incbin \\\"" << assemblerPath(streamsPath) << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"  // keeps the symbol valid when there are no streams
      << "        \".text\\n\");\n"
      << "#else\n"
      << "__asm__(\".section .rodata,\\\"a\\\",@progbits\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl " << blob << "\\n\"\n"
      << "        \".hidden " << blob << "\\n\"\n"
      << "        \"" << blob << ":\\n\"\n"
      << "        \".incbin \\\"" << assemblerPath(streamsPath) << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"  // keeps the symbol valid when there are no streams
      << "        \".previous\\n\");\n"
      << "#endif\n\n"
      << "extern \"C\" const std::uint8_t " << blob << "[];\n\n"
      << "namespace velm {\nnamespace {\n\n";

  out << displacementList("assetDisplacements", assets.displacements);
  if (!files.empty()) {
    out << "constexpr AssetRecord records[] = {\n";
    for (const InputFile* file : bySlot) {
      out << "    {" << literal(file->key) << ", " << file->key.size() << "u, " << blob << " + " << file->streamOffset
          << ", " << file->stream.size() << "u},\n";
    }
    out << "};\n\n";
  }
  if (!scriptHashes.empty()) {
    out << "constexpr CspHashEntry scriptHashes[] = {\n";
    for (const std::string& hash : scriptHashes) {
      out << "    {CspHashKind::Script, " << literal(hash) << ", " << hash.size() << "u},\n";
    }
    out << "};\n\n";
  }
  out << displacementList("pageDisplacements", pages.displacements);
  if (!pageKeys.empty()) {
    // No page of ours carries inline script or style, so each page's own list is empty.
    out << "constexpr PageHashes pages[] = {\n";
    for (const std::string* key : pageBySlot)
      out << "    {" << literal(*key) << ", " << key->size() << "u, nullptr, 0u},\n";
    out << "};\n\n";
  }
  const auto orNull = [](bool present, const char* name) {
    return present ? std::string(name) : std::string("nullptr");
  };
  out << "}  // namespace\n\n"
      << "const AssetTableDescriptor& " << function << "() noexcept {\n"
      << "  static constexpr AssetTableDescriptor table{\n"
      << "      " << orNull(!assets.displacements.empty(), "assetDisplacements") << ", " << assets.displacements.size()
      << "u,\n"
      << "      " << orNull(!files.empty(), "records") << ", " << files.size() << "u,\n"
      << "      0x" << std::hex << assets.key << std::dec << "ull,\n"
      << "      " << orNull(!scriptHashes.empty(), "scriptHashes") << ", " << scriptHashes.size() << "u,\n"
      << "      " << orNull(!pages.displacements.empty(), "pageDisplacements") << ", " << pages.displacements.size()
      << "u,\n"
      << "      " << orNull(!pageKeys.empty(), "pages") << ", " << pageKeys.size() << "u,\n"
      << "      0x" << std::hex << pages.key << std::dec << "ull,\n"
      << "  };\n  return table;\n}\n\n}  // namespace velm\n";

  writeAtomically(streamsPath, streams);
  writeAtomically(outputFolder / "table.cpp", out.str());
  writeAtomically(outputFolder / "stamp",
                  std::to_string(files.size()) + " files, " + std::to_string(streams.size()) + " stream bytes\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: velm-embed-assets <folder> <output folder> <function name>\n";
    return 2;
  }
  try {
    embed(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::cerr << "velm-embed-assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
