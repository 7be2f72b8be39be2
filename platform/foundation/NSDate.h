/*
 * Wraps one system_clock time point and converts it to and from seconds counted from the clock's
 * epoch as a double.
 */
#pragma once

// An instant in time, with fractions of a second, as Foundation's dates are.

#include <chrono>

class NSDate {
public:
    using Clock = std::chrono::system_clock;

    NSDate() = default;
    explicit NSDate(Clock::time_point instant) : instant_(instant) {}

    static NSDate date() { return NSDate(Clock::now()); }
    static NSDate dateWithTimeIntervalSince1970(double seconds) {
        // The cast drops whatever is finer than one clock tick, rounding toward zero.
        return NSDate(Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))));
    }

    Clock::time_point instant() const { return instant_; }
    double timeIntervalSince1970() const {
        return std::chrono::duration<double>(instant_.time_since_epoch()).count();
    }

    friend auto operator<=>(const NSDate&, const NSDate&) = default;

private:
    // A default-made date therefore stands at the clock's epoch.
    Clock::time_point instant_{};
};
