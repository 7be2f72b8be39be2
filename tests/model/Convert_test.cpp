// Convert: an item's time and purchased flag as the texts its record keeps.

#include "model/Convert.h"

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "ModelTestSupport.h"

namespace {

using namespace model_test;

// Checks the conversions between an item's time and flag and their texts, first by direct calls
// and at the end through the class methods registered under Larderly.Convert. Results may depend
// on process-wide environment variables, so SetUp puts the zone back to UTC and the locale to
// C.UTF-8 before a test runs, and tests that need other settings make them themselves. The time
// tests mostly write an instant with timeToString, read it back with stringToTime and compare.
// Reading must follow the offset in the text, not the zone in force.
class ConvertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setVariable("TZ", "UTC");
        setVariable("LC_ALL", nullptr);
        setVariable("LC_TIME", nullptr);
        setVariable("LANG", "C.UTF-8");
    }
};

TEST_F(ConvertTest, FlagTexts) {
    EXPECT_EQ(Convert::boolToString(true), "true");
    EXPECT_EQ(Convert::boolToString(false), "false");
    EXPECT_TRUE(Convert::stringToBool(Convert::boolToString(true)));
    EXPECT_FALSE(Convert::stringToBool(Convert::boolToString(false)));
}

// The whole text is compared without trimming: case is ignored, but a blank before or after, or
// one letter too many or too few, makes the flag false. Malformed text is not reported in some
// other way; it reads as false.
TEST_F(ConvertTest, OnlyTheFourLettersOfTrueInAnyCaseReadAsTrue) {
    const struct {
        // Held as std::string so that a text can carry a NUL: built with length 5, "true\0" keeps
        // its last byte, while a const char* would end after the four letters and read as true.
        std::string text;
        bool flag;
    } cases[] = {
        {"true", true},
        {"True", true},
        {"tRUE", true},
        {"TRUE", true},
        {"false", false},
        {"", false},
        {" true", false},
        {"true ", false},
        {"T", false},
        {"yes", false},
        {"1", false},
        {"truee", false},
        {"tru", false},
        {std::string("true\0", 5), false},
        // Full-width letters upper-case to full-width capitals, not to "TRUE".
        {"\xEF\xBD\x94\xEF\xBD\x92\xEF\xBD\x95\xEF\xBD\x85", false},
        // Invalid UTF-8 is no failure, just not "TRUE".
        {"tru\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert::stringToBool(c.text), c.flag) << c.text;
}

TEST_F(ConvertTest, FlagReadingDoesNotDependOnTheLocale) {
    // Case mapping under Turkish rules would differ for i; the reading uses none of them.
    for (const char* lang : {"tr_TR.UTF-8", "az_AZ.UTF-8", "de_DE.UTF-8", "C"}) {
        // LC_ALL outranks LANG in the locale lookup, so both are set; a value left in LC_ALL by
        // the previous round would otherwise hide the new LANG.
        setVariable("LANG", lang);
        setVariable("LC_ALL", lang);
        EXPECT_TRUE(Convert::stringToBool("tRuE")) << lang;
        EXPECT_FALSE(Convert::stringToBool("yes")) << lang;
    }
}

TEST_F(ConvertTest, TheExampleInstantInAZoneOneHourAheadAndInUTC) {
    setVariable("TZ", "Europe/Berlin");
    EXPECT_EQ(Convert::timeToString(at(kExample)), "2017-03-05 14:22:10+0100");
    setVariable("TZ", "UTC");
    EXPECT_EQ(Convert::timeToString(at(kExample)), "2017-03-05 13:22:10+0000");
    for (const char* tz : {"Europe/Berlin", "UTC"}) {
        setVariable("TZ", tz);
        // 14:22:10 less the offset of one hour is 13:22:10 UTC, so both texts name one instant,
        // whichever zone is in force while they are read.
        EXPECT_EQ(Convert::stringToTime("2017-03-05 14:22:10+0100"), at(kExample)) << tz;
        EXPECT_EQ(Convert::stringToTime("2017-03-05 13:22:10+0000"), at(kExample)) << tz;
    }
}

TEST_F(ConvertTest, TheFractionOfASecondIsDropped) {
    for (int millis : {0, 400, 900}) {
        // A cut, not rounding: 10.9 seconds is still written as 10, where rounding would give 11.
        const std::string text = Convert::timeToString(at(kExample, millis));
        EXPECT_EQ(text, "2017-03-05 13:22:10+0000") << millis;
        EXPECT_EQ(Convert::stringToTime(text), at(kExample)) << millis;
    }
}

// Written in one zone and read in another, a text gives its instant back: half-hour zones
// on both sides of UTC, and both sides of a daylight-saving change.
TEST_F(ConvertTest, TextsWrittenInOneZoneReadTheSameInEveryOther) {
    const char* zones[] = {"UTC",
                           "Europe/Berlin",
                           "Asia/Kolkata",
                           "America/St_Johns",
                           "Australia/Adelaide",
                           "Pacific/Kiritimati"};
    const struct {
        long long instant;
        const char* berlinText;
    } instants[] = {
        {kExample, "2017-03-05 14:22:10+0100"},                // winter
        {kExample + 122 * 86400, "2017-07-05 15:22:10+0200"},  // summer
        {1490489999, "2017-03-26 01:59:59+0100"},              // just before the change
        {1490490000, "2017-03-26 03:00:00+0200"},              // and at it
        {-86400 * 365, "1969-01-01 01:00:00+0100"},
    };
    for (const auto& instant : instants) {
        setVariable("TZ", "Europe/Berlin");
        // Berlin's change comes at 01:00:00 UTC: one second earlier the clock shows 01:59:59+0100,
        // and at it 03:00:00+0200, so the hour from 2 to 3 is skipped.
        EXPECT_EQ(Convert::timeToString(at(instant.instant)), instant.berlinText);
        for (const char* writer : zones) {
            setVariable("TZ", writer);
            // The 400 ms also test the direction of the cut: the 1969 instant is a negative count
            // of seconds, and cutting that toward zero would come out one second late.
            const std::string text = Convert::timeToString(at(instant.instant, 400));
            EXPECT_EQ(text.size(), 24u) << text;
            for (const char* reader : zones) {
                setVariable("TZ", reader);
                EXPECT_EQ(Convert::stringToTime(text), at(instant.instant))
                    << text << " written in " << writer << ", read in " << reader;
            }
        }
    }
}

TEST_F(ConvertTest, OffsetsAsTheZoneGivesThem) {
    const struct {
        const char* tz;
        const char* suffix;
    } cases[] = {
        {"Europe/Berlin", "+0100"},
        {"UTC", "+0000"},
        {"Asia/Kolkata", "+0530"},
        {"America/St_Johns", "-0330"},
    };
    for (const auto& c : cases) {
        setVariable("TZ", c.tz);
        const std::string text = Convert::timeToString(at(kExample));
        // Date, blank and clock time take 19 characters, so the offset starts at index 19 and its
        // five characters end the text.
        EXPECT_EQ(text.substr(19), c.suffix) << c.tz;
    }
}

TEST_F(ConvertTest, ATextNotInThePatternsFormGivesNoTime) {
    for (const char* text : {"", "yesterday", "2017-03-05", "2017-03-05 13:22:10",
                             "2017-03-05 13:22:10+0000 ", "1488720130"}) {
        EXPECT_EQ(Convert::stringToTime(text), std::nullopt) << text;
    }
}

TEST_F(ConvertTest, ReachableAsClassMethodsOfTheRuntime) {
    const ObjCClass* cls = NSClassFromString("Larderly.Convert");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(std::any_cast<std::string>(cls->sendClass("boolToString:", {true})), "true");
    EXPECT_TRUE(std::any_cast<bool>(cls->sendClass("stringToBool:", {std::string("TRUE")})));
    EXPECT_EQ(std::any_cast<std::string>(cls->sendClass("timeToString:", {at(kExample)})),
              "2017-03-05 13:22:10+0000");
    // any_cast needs the exact type held, so the time is asked for as an optional; a cast to plain
    // NSDate would throw std::bad_any_cast.
    EXPECT_EQ(std::any_cast<std::optional<NSDate>>(
                  cls->sendClass("stringToTime:", {std::string("2017-03-05 13:22:10+0000")})),
              at(kExample));
}

}  // namespace
