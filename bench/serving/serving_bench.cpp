// velm-bench-serving: time per request over every asset of the real table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "context/configuration.hpp"
#include "context/local_serving.hpp"

namespace {

// Built once and shared by every benchmark, so table decoding and URL building stay outside the
// timed loops. keys, urls and decoded are parallel, with one entry per record in iteration order.
struct Table {
  velm::ApplicationContext context = velm::buildApplicationContext(velm::embeddedAssetTable());
  // The cast reaches find, which AssetProvider lacks, and relies on buildApplicationContext
  // installing an EmbeddedAssetProvider. It reads context, so context must stay declared before
  // it.
  const velm::EmbeddedAssetProvider& assets = static_cast<const velm::EmbeddedAssetProvider&>(*context.assets);
  std::vector<std::string> keys;
  std::vector<std::string> urls;
  std::vector<std::vector<std::uint8_t>> decoded;
  // The sum of every decoded file's size. All three whole-table benchmarks report it as the bytes
  // of one pass.
  std::size_t decodedBytes = 0;

  Table() {
    for (const velm::StoredAsset asset : assets.iter()) {
      keys.emplace_back(asset.key);
      urls.push_back(std::string(velm::kLocalOrigin) + std::string(asset.key));
      decoded.push_back(*assets.get(asset.key));
      decodedBytes += decoded.back().size();
    }
  }
};

// A function-local static, so the first benchmark to run pays for building the table and later
// ones reuse it.
const Table& table() {
  static const Table built;
  return built;
}

// Called after the timing loop, when iterations() is final. per_request is a rate inverted, so it
// reads as time per request: 10 iterations of 200 requests in 0.5 s give 4000 per second, shown as
// 0.25 ms.
void perRequest(benchmark::State& state, std::size_t requestsPerIteration, std::size_t bytesPerIteration) {
  const auto requests = static_cast<std::int64_t>(requestsPerIteration);
  state.SetItemsProcessed(state.iterations() * requests);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytesPerIteration));
  state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations() * requests),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every asset of the table served once per iteration, by URL, through the whole serving path.
void ServeEveryAsset(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    for (const std::string& url : t.urls) {
      velm::LocalResponse response = velm::serveLocalRequest(t.context, url);
      benchmark::DoNotOptimize(response.body.data());
    }
  }
  perRequest(state, t.urls.size(), t.decodedBytes);
}
// Iterations(1) times a single pass over the table; the repeated form lets the library choose the
// count.
BENCHMARK(ServeEveryAsset)->Name("serve_every_asset/once")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ServeEveryAsset)->Name("serve_every_asset/repeated")->Unit(benchmark::kMillisecond);

void DecodeEveryAsset(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    // Decodes the stored streams straight from the records, leaving out lookup and the serving
    // path, so the gap to ServeEveryAsset is the cost spent outside decoding.
    for (const velm::StoredAsset asset : t.assets.iter()) {
      auto content = velm::decodeBrotliStream(asset.bytes);
      benchmark::DoNotOptimize(content->data());
    }
  }
  perRequest(state, t.keys.size(), t.decodedBytes);
}
BENCHMARK(DecodeEveryAsset)->Name("brotli_decode_every_asset")->Unit(benchmark::kMillisecond);

// The floor of any request: producing a fresh buffer of the file's bytes.
void CopyEveryAsset(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    for (const std::vector<std::uint8_t>& content : t.decoded) {
      // The copy is made inside the loop so that its allocation is timed, and DoNotOptimize keeps
      // it from being dropped.
      std::vector<std::uint8_t> copy(content);
      benchmark::DoNotOptimize(copy.data());
    }
  }
  perRequest(state, t.decoded.size(), t.decodedBytes);
}
BENCHMARK(CopyEveryAsset)->Name("copy_decoded_every_asset")->Unit(benchmark::kMillisecond);

void ServeOne(benchmark::State& state, const char* url) {
  const Table& t = table();
  // Holds the body size from the last iteration, which is used as the bytes of every iteration; it
  // stays zero if the loop never runs.
  std::size_t bytes = 0;
  for (auto _ : state) {
    velm::LocalResponse response = velm::serveLocalRequest(t.context, url);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  perRequest(state, 1, bytes);
}
BENCHMARK_CAPTURE(ServeOne, index_page, "velm://localhost/")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServeOne, app_js, "velm://localhost/app.js")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServeOne, worker, "velm://localhost/pdf.worker.min.mjs")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServeOne, stamp_png, "velm://localhost/assets/stamp.png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServeOne, cmap, "velm://localhost/cmaps/UniJIS-UCS2-H.bcmap")->Unit(benchmark::kMicrosecond);
// A key the table lacks, so this times whatever serveLocalRequest answers for an absent asset.
BENCHMARK_CAPTURE(ServeOne, missing_falls_back_to_index, "velm://localhost/cmaps/Nonexistent.bcmap")
    ->Unit(benchmark::kMicrosecond);

void LookupEveryKey(benchmark::State& state) {
  const Table& t = table();
  for (auto _ : state) {
    // Times only the hash lookup and key comparison; nothing is decoded or copied.
    for (const std::string& key : t.keys) benchmark::DoNotOptimize(t.assets.find(key));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.keys.size()));
  state.counters["per_lookup"] =
      benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::int64_t>(t.keys.size())),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(LookupEveryKey)->Name("lookup_every_key")->Unit(benchmark::kMicrosecond);

void LookupAbsentKey(benchmark::State& state) {
  const Table& t = table();
  // Times find rejecting a single key that is not in the table.
  for (auto _ : state) benchmark::DoNotOptimize(t.assets.find("/cmaps/Nonexistent.bcmap"));
}
BENCHMARK(LookupAbsentKey)->Name("lookup_absent_key");

}  // namespace

BENCHMARK_MAIN();
