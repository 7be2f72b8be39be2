#include "NSDateFormatter.h"
// Replaced by the ICU implementation.
std::string NSDateFormatter::stringFromDate(const NSDate&) const { return {}; }
std::optional<NSDate> NSDateFormatter::dateFromString(const std::string&) const { return std::nullopt; }
