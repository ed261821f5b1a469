/*
 * Times text lookup, formatting with named arguments and plain number formatting, each in a case
 * of its own. The current language is shared by the whole process: the lookup case switches to
 * English and leaves Lang::Ru selected, and the other cases set none, so running them alone may
 * measure another language than running them after it.
 */
#include "kavelon_i18n/i18n.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

// The interface looks texts up for every widget of every frame.
static void BM_Tr(benchmark::State& state) {
    i18n::set_current_lang(i18n::Lang::En);
    std::uint16_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::tr(i18n::Key{id}));
        // Visits the keys in turn and wraps before KEY_COUNT, so no id out of range is looked up.
        // The sum is computed as int and cannot overflow before the comparison.
        id = static_cast<std::uint16_t>(id + 1 == i18n::KEY_COUNT ? 0 : id + 1);
    }
    i18n::set_current_lang(i18n::Lang::Ru);
}
BENCHMARK(BM_Tr);

static void BM_TrFormatOneInt(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::tr_format(i18n::Key{900}, {{"arg0", i18n::Arg::integer(123456)}}));
    }
}
BENCHMARK(BM_TrFormatOneInt);

// A status line with a text, a count and a decimal value.
static void BM_TrFormatMixed(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::tr_format(
            i18n::Key{880}, {{"arg0", i18n::Arg::integer(3)},
                             {"arg1", i18n::Arg::integer(41)},
                             {"arg2", i18n::Arg::integer(4)},
                             {"arg3", i18n::Arg::decimal(0.8734, 2)}}));
    }
}
BENCHMARK(BM_TrFormatMixed);

static void BM_TrFormatText(benchmark::State& state) {
    const std::string name = "IMG_20240611_183015.jpg";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            i18n::tr_format(i18n::Key{22}, {{"arg0", i18n::Arg::text(name)}, {"error", i18n::Arg::text("denied")}}));
    }
}
BENCHMARK(BM_TrFormatText);

static void BM_FormatInt(benchmark::State& state) {
    std::int64_t value = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::format_int(value));
        // A changing value keeps the call from being measured on one constant input.
        ++value;
    }
}
BENCHMARK(BM_FormatInt);

static void BM_FormatDecimal(benchmark::State& state) {
    double value = 12.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::format_decimal(value, 2));
        value += 0.001;
    }
}
BENCHMARK(BM_FormatDecimal);
