// NSDateFormatter: ICU patterns in the process's current locale, calendar and time zone,
// which these tests change between calls within one process.

#include "platform/foundation/NSDateFormatter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives 24 characters for a four-digit year: 10 for the date, 1 space, 8 for the time and 5 for
// the offset, as in "+0000".
constexpr const char* kPattern = "yyyy-MM-dd HH:mm:ssZ";

// Null removes the variable, while "" sets it to an empty value; the tests use both, since they
// are different inputs to the formatter.
void setVariable(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

// Seconds and milliseconds are added with their signs, so at(-1, -600) lies 1.6 seconds before
// 1970.
NSDate at(long long seconds, int millis = 0) {
    return NSDate(NSDate::Clock::time_point(std::chrono::seconds(seconds) +
                                            std::chrono::milliseconds(millis)));
}

// A formatter with its pattern set, the way callers make one.
struct Formatter : NSDateFormatter {
    explicit Formatter(const char* pattern) { setDateFormat(pattern); }
};

// Every case starts from one known setting: UTC and the POSIX locale.
class DateFormatterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The environment belongs to the whole process and nothing puts it back after a test, so
        // each case must set all four variables again. LC_ALL and LC_TIME are removed because
        // either would override LANG.
        setVariable("TZ", "UTC");
        setVariable("LC_ALL", nullptr);
        setVariable("LC_TIME", nullptr);
        setVariable("LANG", "C");
    }
};

// 5 March 2017 13:22:10 UTC, and the hour around Berlin's spring change (26 March 2017,
// 01:00 UTC).
constexpr long long kExample = 1488720130;
// The first second of summer time. One second earlier the clock shows 01:59:59+0100, and here it
// shows 03:00:00+0200.
constexpr long long kBerlinSpring = 1490490000;

// A row is used twice: as something to write, and through its tz alone as a zone to read in.
struct ZoneCase {
    const char* tz;
    long long instant;
    const char* text;
};

// Covers both sides of a clock change, offsets that are not whole hours, instants before 1970 and
// several spellings of TZ. Adding 122 days to 5 March gives 5 July, when Berlin is two hours ahead
// instead of one.
const ZoneCase kZoneCases[] = {
    {"UTC", kExample, "2017-03-05 13:22:10+0000"},
    {"Europe/Berlin", kExample, "2017-03-05 14:22:10+0100"},
    {"Europe/Berlin", kExample + 122 * 86400, "2017-07-05 15:22:10+0200"},
    {"Europe/Berlin", kBerlinSpring - 1, "2017-03-26 01:59:59+0100"},
    {"Europe/Berlin", kBerlinSpring, "2017-03-26 03:00:00+0200"},
    {"Asia/Kolkata", kExample, "2017-03-05 18:52:10+0530"},
    {"America/St_Johns", kExample, "2017-03-05 09:52:10-0330"},
    {":Europe/Berlin", kExample, "2017-03-05 14:22:10+0100"},
    // A POSIX rule text that ICU cannot name keeps the C library's standard offset.
    {"CET-1CEST,M3.5.0,M10.5.0/3", kExample, "2017-03-05 14:22:10+0100"},
    {"", kExample, "2017-03-05 13:22:10+0000"},
    {"UTC", -1, "1969-12-31 23:59:59+0000"},
    {"UTC", -2208988800LL, "1900-01-01 00:00:00+0000"},
    {"UTC", 7258118399LL, "2199-12-31 23:59:59+0000"},
};

TEST_F(DateFormatterTest, WritesEachZoneWithItsOffsetAndReadsBackInEveryZone) {
    for (const ZoneCase& c : kZoneCases) {
        SCOPED_TRACE(std::string("written in TZ=") + c.tz);
        setVariable("TZ", c.tz);
        const std::string text = Formatter(kPattern).stringFromDate(at(c.instant));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 24u);

        // Every text is read under every zone, 13 times 13 reads. The offset in the text fixes the
        // instant, so the reader's own zone must not shift it: 18:52:10+0530 is 13:22:10 UTC
        // wherever it is read.
        for (const ZoneCase& reader : kZoneCases) {
            SCOPED_TRACE(std::string("read in TZ=") + reader.tz);
            setVariable("TZ", reader.tz);
            EXPECT_EQ(Formatter(kPattern).dateFromString(c.text), at(c.instant));
        }
    }
}

TEST_F(DateFormatterTest, FollowsZoneChangesBetweenCallsOnOneFormatter) {
    Formatter f(kPattern);
    // Asia/Kolkata comes back after UTC, so a zone kept from an earlier call would show up as a
    // wrong text in either direction.
    const std::pair<const char*, const char*> sequence[] = {
        {"Asia/Kolkata", "2017-03-05 18:52:10+0530"},
        {"UTC", "2017-03-05 13:22:10+0000"},
        {"Asia/Kolkata", "2017-03-05 18:52:10+0530"},
        {nullptr, "2017-03-05 13:22:10+0000"},  // unset: the host's zone, UTC here
        {"America/St_Johns", "2017-03-05 09:52:10-0330"},
    };
    for (const auto& [tz, text] : sequence) {
        setVariable("TZ", tz);
        EXPECT_EQ(f.stringFromDate(at(kExample)), text) << (tz ? tz : "(unset)");
    }
}

TEST_F(DateFormatterTest, WritesWholeSecondsRoundingDown) {
    // The rows before 1970 tell rounding down from cutting off the fraction: -0.1 s must become -1
    // (23:59:59) and -1.6 s must become -2 (23:59:58), where cutting off would give 0 and -1.
    const struct {
        long long seconds;
        int millis;
        const char* text;
    } cases[] = {
        {kExample, 0, "2017-03-05 13:22:10+0000"},   {kExample, 400, "2017-03-05 13:22:10+0000"},
        {kExample, 900, "2017-03-05 13:22:10+0000"}, {kExample, 999, "2017-03-05 13:22:10+0000"},
        {0, -100, "1969-12-31 23:59:59+0000"},       {-1, -600, "1969-12-31 23:59:58+0000"},
    };
    Formatter f(kPattern);
    for (const auto& c : cases) {
        EXPECT_EQ(f.stringFromDate(at(c.seconds, c.millis)), c.text)
            << c.seconds << " s " << c.millis << " ms";
    }
}

TEST_F(DateFormatterTest, ReadsOnlyTextsThePatternReadsWhole) {
    // Includes trailing characters, missing parts and fields out of range. A lenient reader would
    // carry the latter over, for example 30 February into 2 March; here they must be refused.
    const char* refused[] = {
        "",
        "2017-03-05 13:22:10+0000 ",
        "2017-03-05 13:22:10+0000x",
        "2017-03-05 13:22:10",
        "2017-03-05",
        "2017-03-05T13:22:10+0000",
        "2017/03/05 13:22:10+0000",
        "2017-13-05 13:22:10+0000",
        "2017-02-30 13:22:10+0000",
        "2017-03-05 24:22:10+0000",
        "2017-03-05 13:60:10+0000",
        "true",
        "\xff\xfe",
        // Outside the instants an NSDate can hold.
        "1500-01-01 00:00:00+0000",
        "2300-01-01 00:00:00+0000",
    };
    Formatter f(kPattern);
    for (const char* text : refused) EXPECT_EQ(f.dateFromString(text), std::nullopt) << text;
    // The formatter that has just refused all those texts must still read a good one.
    EXPECT_EQ(f.dateFromString("2017-03-05 13:22:10+0000"), at(kExample));
}

TEST_F(DateFormatterTest, KeepsEachPatternApart) {
    Formatter year("yyyy");
    Formatter clock("HH:mm");
    // Alternating the two formatters over several rounds would reveal a pattern or cached state
    // leaking from one into the other.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(year.stringFromDate(at(kExample)), "2017");
        EXPECT_EQ(clock.stringFromDate(at(kExample)), "13:22");
    }
    // A new pattern must take effect on a formatter that has already been used.
    year.setDateFormat("dd.MM.");
    EXPECT_EQ(year.stringFromDate(at(kExample)), "05.03.");
}

TEST_F(DateFormatterTest, TakesTheLocaleAndItsCalendarFromTheEnvironment) {
    // The Buddhist calendar counts 543 years ahead of the Gregorian one, so 2017 is written as
    // 2560. That makes the year show which variable won.
    struct {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* text;
    } cases[] = {
        {nullptr, nullptr, "C", "2017-03-05 13:22:10+0000"},
        {nullptr, nullptr, nullptr, "2017-03-05 13:22:10+0000"},
        {nullptr, nullptr, "de_DE.UTF-8", "2017-03-05 13:22:10+0000"},
        {nullptr, nullptr, "de_DE.ISO-8859-15@euro", "2017-03-05 13:22:10+0000"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "2017-03-05 13:22:10+0000"},
        // A locale whose calendar is not Gregorian brings it along.
        {nullptr, nullptr, "th_TH.UTF-8", "2560-03-05 13:22:10+0000"},
        {nullptr, nullptr, "en_US@calendar=buddhist", "2560-03-05 13:22:10+0000"},
        // LC_ALL before LC_TIME before LANG; an empty variable does not count.
        {nullptr, "th_TH.UTF-8", "C", "2560-03-05 13:22:10+0000"},
        {"C", "th_TH.UTF-8", "th_TH.UTF-8", "2017-03-05 13:22:10+0000"},
        {"", "th_TH.UTF-8", "C", "2560-03-05 13:22:10+0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "-") + " LC_TIME=" +
                     (c.lcTime ? c.lcTime : "-") + " LANG=" + (c.lang ? c.lang : "-"));
        // All three variables are set, or removed, before the formatter is made, so nothing
        // remains from the previous row.
        setVariable("LC_ALL", c.lcAll);
        setVariable("LC_TIME", c.lcTime);
        setVariable("LANG", c.lang);
        Formatter f(kPattern);
        EXPECT_EQ(f.stringFromDate(at(kExample)), c.text);
        // Read under the locale it was written in, the text gives the instant back.
        EXPECT_EQ(f.dateFromString(c.text), at(kExample));
    }
}

TEST_F(DateFormatterTest, ThreadsKeepTheirOwnFormatters) {
    std::vector<std::thread> threads;
    // One counter per thread, so the threads share no element; the sums are compared after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            Formatter f(kPattern);
            for (int i = 0; i < 500; ++i) {
                // The threads work 100,000 seconds apart and each uses 500 consecutive seconds, so
                // no two threads format the same instant and a mixed-up result counts as wrong.
                const NSDate date = at(kExample + t * 100000 + i);
                const auto back = f.dateFromString(f.stringFromDate(date));
                // A text that could not be read is an empty optional, which differs from any date
                // and is counted too.
                if (back != date) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
