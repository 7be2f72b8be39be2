#pragma once

// A push button that sends its action, by selector through the object runtime, to each of
// its targets with itself (an `id`) as the sender.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIFont.h"
#include "UIView.h"

class UIButton : public UIView {
  public:
    UIButton();

    void setTitle(std::string title);
    const std::string& currentTitle() const { return title_; }
    void setTitleColor(std::shared_ptr<UIColor> color);
    void setFont(std::shared_ptr<UIFont> font);

    // On a click, sends `actionSelector` to `target` with the button as the only argument.
    // A target that is gone, or that does not answer the selector, is skipped.
    void addTarget(std::weak_ptr<NSObject> target, std::string actionSelector);

    // Sends the actions as a click does.
    void sendActions();

  private:
    std::string title_;
    std::vector<std::pair<std::weak_ptr<NSObject>, std::string>> targets_;
};
