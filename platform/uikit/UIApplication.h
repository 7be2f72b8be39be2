#pragma once

// The application object, its delegate protocol, and the process entry that runs them.

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "UIResponder.h"
#include "UIWindow.h"

class UIApplication;

// The application delegate protocol. UIApplicationMain calls the callbacks by their
// selectors through the object runtime when the delegate's class answers them, otherwise
// through these functions.
class UIApplicationDelegate {
  public:
    virtual ~UIApplicationDelegate() = default;
    // application(_:didFinishLaunchingWithOptions:)
    virtual bool application(
        UIApplication&, const std::optional<std::map<std::string, std::any>>& /*launchOptions*/) {
        return true;
    }
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    // The window; delegates that keep one override both.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual void setWindow(std::shared_ptr<UIWindow>) {}
};

class UIApplication : public UIResponder {
  public:
    static UIApplication& sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    // The delegate as the runtime object it is.
    id delegateObject() const { return delegateObject_; }
    void setDelegate(id delegateObject);

    UIApplicationState applicationState() const { return state_; }
    std::shared_ptr<UIWindow> keyWindow() const { return window_; }

    UIResponder* nextResponder() const override;

    // State changes, as the window reports them; each calls the delegate's callbacks for the
    // steps between the current state and the new one.
    void windowActivated();
    void windowDeactivated();
    void windowMinimized();
    void windowRestored();
    void willTerminate();

    // Releases the window and the delegate (before the toolkit shuts down).
    void reset();

  private:
    friend int UIApplicationMain(int, char*[], std::optional<std::string>,
                                 std::optional<std::string>);

    void callDelegate(const char* selector,
                      void (UIApplicationDelegate::*fallback)(UIApplication&));

    id delegateObject_;
    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::shared_ptr<UIWindow> window_;
    UIApplicationState state_ = UIApplicationState::inactive;
    bool launched_ = false;
    bool terminated_ = false;
};

// Makes the application and its delegate (by runtime name, through "init"), loads the main
// storyboard that the settings name ("UIMainStoryboardFile"), shows its first scene in a
// phone-sized window and runs the event loop until the app quits. Without a display it
// says so on standard error and exits the process with status 1.
int UIApplicationMain(int argc, char* argv[], std::optional<std::string> principalClassName,
                      std::optional<std::string> delegateClassName);

// True when Qt can reach a display: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set, or a
// "-platform" argument is given.
bool UIKitHasDisplay(int argc, char* argv[]);
