/*
 * Holds a colour as four numbers without setters, so several views can share one object. The
 * factories return a new object at each call.
 */
#pragma once

// Colours in sRGB with alpha, each component from 0 to 1.

#include <memory>

#include "platform/foundation/NSObject.h"

class UIColor : public NSObject {
  public:
    // Stores the components as given, without clamping them to the range.
    UIColor(double red, double green, double blue, double alpha)
        : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

    static std::shared_ptr<UIColor> colorWithRedGreenBlueAlpha(double red, double green,
                                                               double blue, double alpha);
    static std::shared_ptr<UIColor> colorWithWhiteAlpha(double white, double alpha);

    static std::shared_ptr<UIColor> darkGrayColor();   // white 1/3
    static std::shared_ptr<UIColor> lightGrayColor();  // white 2/3
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> clearColor();

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }

    // Compares exactly, without tolerance: a white of 1.0 / 3.0 differs from 0.333. Compare the
    // objects, not their shared pointers, which differ even for two calls of whiteColor().
    friend bool operator==(const UIColor& a, const UIColor& b) {
        return a.red_ == b.red_ && a.green_ == b.green_ && a.blue_ == b.blue_ &&
               a.alpha_ == b.alpha_;
    }

  private:
    double red_, green_, blue_, alpha_;
};
