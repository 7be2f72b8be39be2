// What each Convert operation costs. Convert makes a new NSDateFormatter for every date
// conversion; the formatter layer keeps the ICU formatters, so a conversion costs a format or
// a parse, not the making of an ICU formatter. The last two benchmarks make a fresh ICU
// formatter per call, for contrast.

#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "model/Convert.h"

namespace {

const NSDate kInstant = NSDate::dateWithTimeIntervalSince1970(1488720130.4);
const std::string kText = "2017-03-05 14:22:10+0100";

void useBerlin() { ::setenv("TZ", "Europe/Berlin", 1); }

void BM_timeToString(benchmark::State& state) {
    useBerlin();
    for (auto _ : state) benchmark::DoNotOptimize(Convert::timeToString(kInstant));
}
BENCHMARK(BM_timeToString);

void BM_stringToTime(benchmark::State& state) {
    useBerlin();
    for (auto _ : state) benchmark::DoNotOptimize(Convert::stringToTime(kText));
}
BENCHMARK(BM_stringToTime);

void BM_boolToString(benchmark::State& state) {
    bool flag = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Convert::boolToString(flag));
        flag = !flag;
    }
}
BENCHMARK(BM_boolToString);

void BM_stringToBool(benchmark::State& state) {
    const std::string texts[] = {"true", "False", "tRUE", "Sample Purchased Item"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Convert::stringToBool(texts[i++ % 4]));
}
BENCHMARK(BM_stringToBool);

// A zone change between conversions: the layer notices it and re-detects the zone.
void BM_timeToStringAcrossZoneChanges(benchmark::State& state) {
    const char* zones[] = {"Europe/Berlin", "Asia/Kolkata"};
    std::size_t i = 0;
    for (auto _ : state) {
        ::setenv("TZ", zones[i++ % 2], 1);
        benchmark::DoNotOptimize(Convert::timeToString(kInstant));
    }
    useBerlin();
}
BENCHMARK(BM_timeToStringAcrossZoneChanges);

std::unique_ptr<icu::SimpleDateFormat> freshFormatter() {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString(Convert::dateFormat), icu::Locale::getDefault(), status);
    formatter->adoptTimeZone(icu::TimeZone::createDefault());
    formatter->setLenient(false);
    return formatter;
}

void BM_freshICUFormatterFormat(benchmark::State& state) {
    useBerlin();
    for (auto _ : state) {
        icu::UnicodeString out;
        freshFormatter()->format(1488720130000.0, out);
        std::string text;
        benchmark::DoNotOptimize(out.toUTF8String(text));
    }
}
BENCHMARK(BM_freshICUFormatterFormat);

void BM_freshICUFormatterParse(benchmark::State& state) {
    useBerlin();
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(kText);
    for (auto _ : state) {
        icu::ParsePosition position(0);
        benchmark::DoNotOptimize(freshFormatter()->parse(text, position));
    }
}
BENCHMARK(BM_freshICUFormatterParse);

}  // namespace
