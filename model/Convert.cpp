/*
 * Turns an item's time and purchased flag into text and back, so that the item record can hold
 * both as strings. Both time directions set up a formatter with the one pattern in dateFormat, so
 * they must keep sharing it for written times to be read back.
 */
#include "model/Convert.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/foundation/NSDateFormatter.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<Convert>("Larderly.Convert", "NSObject")
        .classMethod("stringToTime:", &Convert::stringToTime)
        .classMethod("timeToString:", &Convert::timeToString)
        .classMethod("boolToString:", &Convert::boolToString)
        .classMethod("stringToBool:", &Convert::stringToBool)
        .done();
}  // namespace

std::optional<NSDate> Convert::stringToTime(const std::string& text) {
    NSDateFormatter formatter;
    formatter.setDateFormat(dateFormat);
    return formatter.dateFromString(text);
}

std::string Convert::timeToString(const NSDate& date) {
    NSDateFormatter formatter;
    formatter.setDateFormat(dateFormat);
    return formatter.stringFromDate(date);
}

std::string Convert::boolToString(bool flag) { return flag ? "true" : "false"; }

// Letter case is ignored, so "true" and "True" both give true; other text, the empty one included,
// gives false rather than an error.
bool Convert::stringToBool(const std::string& text) {
    // Default (root locale) full case mapping, the same on every device.
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper == "TRUE";
}
