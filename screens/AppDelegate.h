#pragma once

// The application delegate: it accepts the launch, and its other lifecycle callbacks do
// nothing. Every change is saved when it is made, so nothing is saved on the way out.

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIKit.h"

class AppDelegate : public UIResponder, public UIApplicationDelegate {
  public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) override { window_ = std::move(window); }
    virtual std::shared_ptr<UIWindow>& mutableWindow() { return window_; }

    // application(_:didFinishLaunchingWithOptions:): true for every launch.
    bool application(UIApplication& application,
                     const std::optional<std::map<std::string, std::any>>& launchOptions) override;
    void applicationWillResignActive(UIApplication& application) override;
    void applicationDidEnterBackground(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;

    static std::shared_ptr<AppDelegate> init();

  protected:
    AppDelegate() = default;

  private:
    std::shared_ptr<UIWindow> window_;
};
