#pragma once

// Text forms of an item's time and purchased flag, as the item record keeps them.

#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class Convert : public NSObject {
  public:
    static constexpr const char* dateFormat = "yyyy-MM-dd HH:mm:ssZ";

    // The date a text in the form "yyyy-MM-dd HH:mm:ssZ" denotes; nothing when the text is
    // not in that form (the item record is then refused).
    static std::optional<NSDate> stringToTime(const std::string& text);
    static std::string timeToString(const NSDate& date);
    static std::string boolToString(bool flag);
    static bool stringToBool(const std::string& text);

    Convert() = default;
};
