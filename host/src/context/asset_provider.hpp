// The embedded asset table (generated at build time from desktop-dist/) and the provider that
// hands its files out by key, decompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/result.hpp"

namespace velm {

// One file: its key ("/" + path inside the folder) and its brotli stream.
struct AssetRecord {
  const char* key;
  std::uint64_t keyLength;
  const std::uint8_t* data;
  std::uint64_t dataLength;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

enum class CspHashKind : std::uint64_t { Script = 0, Style = 1 };

// A policy source such as "'sha256-…='" (53 characters).
struct CspHashEntry {
  CspHashKind kind;
  const char* text;
  std::uint64_t textLength;
};

struct PageHashes {
  const char* key;
  std::uint64_t keyLength;
  const CspHashEntry* hashes;
  std::uint64_t hashCount;
};

// Names the generated data; every value is fixed at build time. Both maps are perfect-hash maps
// (hash-and-displace over SipHash-1-3): entry i sits at the index the lookup gives its key.
struct AssetTableDescriptor {
  const Displacement* assetDisplacements;
  std::uint64_t assetDisplacementCount;
  const AssetRecord* records;
  std::uint64_t recordCount;
  std::uint64_t assetKey;
  const CspHashEntry* scriptHashes;
  std::uint64_t scriptHashCount;
  const Displacement* pageDisplacements;
  std::uint64_t pageDisplacementCount;
  const PageHashes* pages;
  std::uint64_t pageCount;
  std::uint64_t pageKey;
};

// The table generated from desktop-dist/ (target velm_assets_dist).
const AssetTableDescriptor& embeddedAssetTable() noexcept;

struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> bytes;  // the brotli stream as stored, not the file's content
};

// Every record in index order; size() is the exact number of records not yet visited.
class StoredAssetRange {
public:
  class Iterator {
  public:
    using difference_type = std::ptrdiff_t;
    using value_type = StoredAsset;
    Iterator() = default;
    explicit Iterator(const AssetRecord* at) : at_(at) {}
    StoredAsset operator*() const;
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }

  private:
    const AssetRecord* at_ = nullptr;
  };

  StoredAssetRange(const AssetRecord* first, std::size_t count) : first_(first), count_(count) {}
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(first_ + count_); }
  std::size_t size() const { return count_; }

private:
  const AssetRecord* first_;
  std::size_t count_;
};

struct CspHash {
  CspHashKind kind;
  std::string_view text;
  friend bool operator==(const CspHash&, const CspHash&) = default;
};

// The four operations through which the application reaches its assets. All are safe to call from
// several threads at once.
class AssetProvider {
public:
  virtual ~AssetProvider() = default;
  // Called once when the application starts running; has nothing to prepare.
  virtual void setup() = 0;
  // The file's content in a new buffer, decoded on every call; nothing for an absent key or a
  // stream that is damaged or cut short.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  virtual StoredAssetRange iter() const = 0;
  // Every global script hash in list order, then the page's own entries (none for a key the
  // page-hash map lacks).
  virtual std::vector<CspHash> cspHashes(std::string_view pageKey) const = 0;
};

// The provider over a generated table; keeps its own copy of the descriptor.
class EmbeddedAssetProvider final : public AssetProvider {
public:
  explicit EmbeddedAssetProvider(const AssetTableDescriptor& table) : table_(table) {}
  void setup() override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
  StoredAssetRange iter() const override;
  std::vector<CspHash> cspHashes(std::string_view pageKey) const override;

  // The record stored under the key, or null; no allocation.
  const AssetRecord* find(std::string_view key) const noexcept;

private:
  AssetTableDescriptor table_;
};

// Decodes one complete brotli stream; a failure that says why when the stream is empty, damaged, cut
// short or followed by more bytes.
Result<std::vector<std::uint8_t>> decodeBrotliStream(std::span<const std::uint8_t> stream);

}  // namespace velm
