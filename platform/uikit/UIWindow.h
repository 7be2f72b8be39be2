#pragma once

// The app's top-level window, phone-sized (390 × 844 points). Its root controller's view
// fills it; presented controllers' views lie over that.

#include <memory>

#include "UIView.h"
#include "UIViewController.h"

class UIWindow : public UIView {
  public:
    static constexpr double phoneWidth = 390;
    static constexpr double phoneHeight = 844;

    UIWindow();
    ~UIWindow() override;

    void setRootViewController(std::shared_ptr<UIViewController> controller);
    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    // Loads the root view, shows the window, and tells the root controller it appeared.
    void makeKeyAndVisible();

    UIResponder* nextResponder() const override;

    // Places a controller's root view over the whole window (above what is there).
    void placeControllerView(UIViewController& controller);

  private:
    std::shared_ptr<UIViewController> root_;
};
