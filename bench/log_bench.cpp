#include "kavelon_base/log.hpp"

#include <benchmark/benchmark.h>

// A disabled record must cost only the level check.
static void BM_DisabledLogRecord(benchmark::State& state) {
    kavelon_log::set_max_level(kavelon_log::Level::Warn);
    int value = 42;
    for (auto _ : state) {
        LOG_DEBUG("bench", "value {}", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DisabledLogRecord);
