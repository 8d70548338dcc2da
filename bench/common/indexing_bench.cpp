// Order keys of growing length: every operation is one pass over the digits,
// so the time per key grows linearly with its length, up to the cap.

#include "app/common/indexing.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A key of `length` characters whose fraction is all top digits: the walk
// that finds a key after it has to pass every one of them.
std::string longKey(std::size_t length) { return "a0" + std::string(length - 3, 'z') + "1"; }

void BM_KeyAfterALongKey(benchmark::State& state) {
    const std::string key = longKey(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(brisel::indexing().generateKeyBetween(key, std::string("a1")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KeyAfterALongKey)->RangeMultiplier(4)->Range(16, brisel::kMaxOrderKeyLength)->Complexity();

void BM_KeyBetweenTwoLongKeys(benchmark::State& state) {
    const std::string high = longKey(static_cast<std::size_t>(state.range(0)));
    const std::string low = high.substr(0, high.size() - 1) + "0" + "V";
    for (auto _ : state) {
        benchmark::DoNotOptimize(brisel::indexing().generateKeyBetween(low, high));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KeyBetweenTwoLongKeys)
    ->RangeMultiplier(4)
    ->Range(16, brisel::kMaxOrderKeyLength - 1)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
