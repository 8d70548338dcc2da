// Time to generate one colour scheme from a seed (aim: under 1 ms).

#include "app/color/color_scheme.h"
#include "app/color/harmonize.h"

#include <benchmark/benchmark.h>

namespace {

using namespace brisel;

void BM_GenerateScheme(benchmark::State& state) {
    const auto variant = static_cast<SchemeVariant>(state.range(0));
    std::uint32_t seed = 0xFF795548u;
    for (auto _ : state) {
        // A new seed every time, so no palette cache helps.
        seed = 0xFF000000u | ((seed * 1664525u + 1013904223u) & 0xFFFFFFu);
        benchmark::DoNotOptimize(color::generateColorScheme(seed, Brightness::light, variant));
    }
    state.SetLabel(std::string(EnumTraits<SchemeVariant>::names[static_cast<std::size_t>(state.range(0))]));
}
BENCHMARK(BM_GenerateScheme)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

void BM_Harmonize(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(color::harmonize(0xFFB3261E, 0xFF03A9F4));
}
BENCHMARK(BM_Harmonize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
