#pragma once

// Formats and reads dates with a Unicode (UTS #35) pattern, in the process's current
// default locale, calendar and time zone. A formatter is a light object: the ICU formatters
// behind it are kept per thread, one for each pattern, locale, calendar and time zone.

#include <optional>
#include <string>

#include "NSDate.h"
#include "NSObject.h"

class NSDateFormatter : public NSObject {
public:
    NSDateFormatter() = default;

    void setDateFormat(std::string pattern) { dateFormat_ = std::move(pattern); }
    const std::string& dateFormat() const { return dateFormat_; }

    std::string stringFromDate(const NSDate& date) const;
    // Nothing when the text is not read whole by the pattern.
    std::optional<NSDate> dateFromString(const std::string& text) const;

private:
    std::string dateFormat_;
};
