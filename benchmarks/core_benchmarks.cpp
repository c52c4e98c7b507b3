/*
 * Times an instant with microseconds going to ISO 8601 text and back, formatting and parsing
 * counted together.
 */
#include "core/instant.h"

#include <benchmark/benchmark.h>

static void InstantIsoRoundTrip(benchmark::State& state)
{
    const auto instant = orvu::Instant::fromMicroseconds(1'700'000'000'123'456);
    for (auto _ : state) {
        auto text = instant.toIso8601();
        benchmark::DoNotOptimize(orvu::Instant::parseIso8601(text));
    }
}
BENCHMARK(InstantIsoRoundTrip);

BENCHMARK_MAIN();
