#pragma once

// Fonts by size in points; the system font is the desktop's default sans-serif face.

#include <memory>

#include "platform/foundation/NSObject.h"

class UIFont : public NSObject {
  public:
    UIFont(double pointSize, bool bold) : pointSize_(pointSize), bold_(bold) {}

    static std::shared_ptr<UIFont> systemFontOfSize(double points);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(double points);

    double pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }

  private:
    double pointSize_;
    bool bold_;
};
