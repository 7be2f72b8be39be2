/*
 * Registers the delegate's methods under their Objective-C selectors and answers the launch. The
 * launch callback ignores its arguments and returns true, and the other lifecycle callbacks are
 * empty, so the window is the one piece of state held, reached through its accessors.
 */
#include "screens/AppDelegate.h"

namespace {
// Nothing reads this reference; it exists so that the table is built and registered during static
// initialisation.
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<AppDelegate>("Larderly.AppDelegate", "UIResponder")
        .method("window", &AppDelegate::window)
        .method("setWindow:", &AppDelegate::setWindow)
        .method("application:didFinishLaunchingWithOptions:", &AppDelegate::application)
        .method("applicationWillResignActive:", &AppDelegate::applicationWillResignActive)
        .method("applicationDidEnterBackground:", &AppDelegate::applicationDidEnterBackground)
        .method("applicationWillEnterForeground:", &AppDelegate::applicationWillEnterForeground)
        .method("applicationDidBecomeActive:", &AppDelegate::applicationDidBecomeActive)
        .method("applicationWillTerminate:", &AppDelegate::applicationWillTerminate)
        .classMethod("init", []() -> id { return AppDelegate::init(); })
        .done();
}  // namespace

bool AppDelegate::application(UIApplication&,
                              const std::optional<std::map<std::string, std::any>>&) {
    return true;
}

void AppDelegate::applicationWillResignActive(UIApplication&) {}
void AppDelegate::applicationDidEnterBackground(UIApplication&) {}
void AppDelegate::applicationWillEnterForeground(UIApplication&) {}
void AppDelegate::applicationDidBecomeActive(UIApplication&) {}
void AppDelegate::applicationWillTerminate(UIApplication&) {}

// Uses new because the constructor is protected, out of reach of std::make_shared.
std::shared_ptr<AppDelegate> AppDelegate::init() {
    // The window starts absent; the base has nothing of its own to set up.
    return std::shared_ptr<AppDelegate>(new AppDelegate());
}
