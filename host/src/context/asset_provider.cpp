/*
 * Serves files from a build-time table of brotli-compressed records. find places a key through the
 * perfect-hash map and confirms it against the stored key. get combines find with
 * decodeBrotliStream and turns any failure into an empty answer. iter walks the records in index
 * order, and cspHashes joins the global script hashes with the page's entry from a second
 * perfect-hash map. Keys and hash texts come back as views into the table's own data; only decoded
 * content is placed in new buffers.
 */
#include "context/asset_provider.hpp"

#include <brotli/decode.h>

#include <cstring>
#include <string>
#include <utility>

#include "context/perfect_hash.hpp"

namespace velm {
namespace {

std::string_view keyOf(const char* key, std::uint64_t length) { return {key, static_cast<std::size_t>(length)}; }

std::string byteCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

Failure decoderFailure(const BrotliDecoderState* decoder) {
  const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(decoder);
  const std::string name = BrotliDecoderErrorString(code);  // "PADDING_1" and the like
  // The format errors are the codes from -1 down to -16; the rest are the decoder's own trouble,
  // such as running out of memory.
  const bool corrupt =
      code <= BROTLI_DECODER_ERROR_FORMAT_EXUBERANT_NIBBLE && code >= BROTLI_DECODER_ERROR_FORMAT_DISTANCE;
  return {(corrupt ? "the brotli stream is corrupt (" : "the brotli decoder failed (") + name + ")"};
}

}  // namespace

StoredAsset StoredAssetRange::Iterator::operator*() const {
  return {keyOf(at_->key, at_->keyLength),
          std::span<const std::uint8_t>(at_->data, static_cast<std::size_t>(at_->dataLength))};
}

Result<std::vector<std::uint8_t>> decodeBrotliStream(std::span<const std::uint8_t> stream) {
  struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return Failure{"the brotli decoder could not be created"};
  if (stream.empty()) return Failure{"the brotli stream is empty"};

  // Starts with a buffer as large as the stream, at least 64 bytes, and doubles it whenever the
  // decoder asks for room. A 100-byte stream that expands to 350 bytes goes through buffers of
  // 100, 200 and 400 bytes, then is trimmed to 350.
  std::vector<std::uint8_t> out(stream.size() < 64 ? 64 : stream.size());
  std::size_t availableIn = stream.size();
  const std::uint8_t* nextIn = stream.data();
  std::size_t produced = 0;
  while (true) {
    std::size_t availableOut = out.size() - produced;
    std::uint8_t* nextOut = out.data() + produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    // produced is taken from nextOut before any resize, and nextOut is rebuilt from it on the next
    // pass, because growing the vector may move its storage.
    produced = static_cast<std::size_t>(nextOut - out.data());
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left over after the final block are refused rather than ignored.
        if (availableIn != 0) return Failure{byteCount(availableIn) + " follow the brotli stream's last block"};
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      // All of the input was handed over in the first call, so a request for more input means the
      // stream ends early.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return Failure{"the brotli stream is cut short: it ends after " + byteCount(stream.size()) +
                       ", before its last block"};
      case BROTLI_DECODER_RESULT_ERROR:
        return decoderFailure(decoder.get());
    }
  }
}

const AssetRecord* EmbeddedAssetProvider::find(std::string_view key) const noexcept {
  const auto slot = perfectHashSlot(table_.assetKey, table_.assetDisplacements, table_.assetDisplacementCount,
                                    table_.recordCount, key);
  if (!slot) return nullptr;
  const AssetRecord& record = table_.records[*slot];
  // A slot only tells where the key would sit. An absent key can land on another record's slot, so
  // the stored key decides.
  return keyOf(record.key, record.keyLength) == key ? &record : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::get(std::string_view key) const {
  const AssetRecord* record = find(key);
  if (record == nullptr) return std::nullopt;
  // A damaged record answers nothing, as an absent one does: serving has no other answer for either.
  Result<std::vector<std::uint8_t>> content =
      decodeBrotliStream({record->data, static_cast<std::size_t>(record->dataLength)});
  // The failure text is dropped here; decodeBrotliStream keeps it for callers that need the
  // reason.
  if (!content) return std::nullopt;
  return std::move(content).value();
}

StoredAssetRange EmbeddedAssetProvider::iter() const {
  return {table_.records, static_cast<std::size_t>(table_.recordCount)};
}

std::vector<CspHash> EmbeddedAssetProvider::cspHashes(std::string_view pageKey) const {
  std::vector<CspHash> hashes;
  const auto add = [&hashes](const CspHashEntry* entries, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      hashes.push_back({entries[i].kind, keyOf(entries[i].text, entries[i].textLength)});
    }
  };
  // Global hashes go first, so their order is the same whichever page is asked for. The page's
  // entry is then checked by key, as in find.
  add(table_.scriptHashes, table_.scriptHashCount);
  const auto slot = perfectHashSlot(table_.pageKey, table_.pageDisplacements, table_.pageDisplacementCount,
                                    table_.pageCount, pageKey);
  if (slot) {
    const PageHashes& page = table_.pages[*slot];
    if (keyOf(page.key, page.keyLength) == pageKey) add(page.hashes, page.hashCount);
  }
  return hashes;
}

}  // namespace velm
