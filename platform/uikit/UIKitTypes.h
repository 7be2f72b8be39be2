#pragma once

// Geometry and the enumerations of the UIKit-shaped layer; enumerations carry UIKit's values.
// Lengths are points, as the app's layout states them (one point is one device-independent
// pixel of the window).

struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};
inline CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{{x, y}, {width, height}};
}

enum class UITableViewCellEditingStyle : long long { none = 0, deleteStyle = 1, insert = 2 };
enum class UITableViewRowAnimation : long long {
    fade = 0,
    right,
    left,
    top,
    bottom,
    none,
    middle,
    automatic = 100
};
enum class UITableViewCellAccessoryType : long long {
    none = 0,
    disclosureIndicator = 1,
    detailDisclosureButton = 2,
    checkmark = 3
};
enum class UITableViewCellStyle : long long {
    defaultStyle = 0,
    value1 = 1,
    value2 = 2,
    subtitle = 3
};
// The platform's values; the two keys named after web search services (2 and 8) are left out.
enum class UIReturnKeyType : long long {
    defaultKey = 0,
    go = 1,
    join = 3,
    next = 4,
    route = 5,
    search = 6,
    send = 7,
    done = 9,
    emergencyCall = 10,
    continueKey = 11
};
enum class NSTextAlignment : long long {
    left = 0,
    center = 1,
    right = 2,
    justified = 3,
    natural = 4
};
enum class UIAlertControllerStyle : long long { actionSheet = 0, alert = 1 };
enum class UIAlertActionStyle : long long { defaultStyle = 0, cancel = 1, destructive = 2 };
enum class UIModalPresentationStyle : long long { fullScreen = 0, overFullScreen = 5 };
enum class UIApplicationState : long long { active = 0, inactive = 1, background = 2 };
