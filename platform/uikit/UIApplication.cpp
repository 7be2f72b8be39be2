/*
 * Runs the process from its entry to its exit and keeps the application's state in step with its
 * window. UIApplicationMain() checks the display, the delegate class and the storyboard, then
 * starts Qt, makes the delegate and the window, reports the launch and enters the event loop.
 * Window events move the state between active, inactive and background, and each step reaches the
 * delegate through callDelegate(). At the end willTerminate() comes before reset(), since reset()
 * lets go of the delegate that has to hear of it.
 */
#include "UIApplication.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UIKitPrivate.h"
#include "UIStoryboard.h"
#include "platform/foundation/NSBundle.h"

namespace {
std::shared_ptr<UIApplication>& sharedPointer() {
    static std::shared_ptr<UIApplication> app;
    return app;
}
// Empties the application but leaves the object itself in place, so references from
// sharedApplication() stay valid.
void releaseApplication() {
    if (sharedPointer()) sharedPointer()->reset();
    uikit::drainPending();
}
}  // namespace

UIApplication& UIApplication::sharedApplication() {
    auto& app = sharedPointer();
    if (!app) app.reset(new UIApplication());
    // The window and the delegate's views must go before the toolkit does.
    uikit::atToolkitShutdown(&releaseApplication);
    return *app;
}

void UIApplication::setDelegate(id delegateObject) {
    delegateObject_ = std::move(delegateObject);
    // Both pointers share one object. For an object that is not a UIApplicationDelegate this one
    // is null, and callbacks reach it by selector alone.
    delegate_ = std::dynamic_pointer_cast<UIApplicationDelegate>(delegateObject_);
}

UIResponder* UIApplication::nextResponder() const {
    // Null when there is no delegate or it is not a responder, which ends the chain here.
    return dynamic_cast<UIResponder*>(delegateObject_.get());
}

void UIApplication::reset() {
    // The members are emptied before anything is destroyed, so code that runs during the release
    // finds an application without window or delegate, not one half gone.
    auto window = std::move(window_);
    auto delegateObject = std::move(delegateObject_);
    auto delegate = std::move(delegate_);
    window.reset();
    delegate.reset();
    delegateObject.reset();
    state_ = UIApplicationState::inactive;
    launched_ = false;
    terminated_ = false;
}

void UIApplication::callDelegate(const char* selector,
                                 void (UIApplicationDelegate::*fallback)(UIApplication&)) {
    // Keeps the delegate alive through the call, even if the callback sets another delegate or
    // resets the application.
    auto keep = delegateObject_;
    if (keep && keep->objcClass().respondsToSelector(selector)) {
        ObjCClass::send(*keep, selector, {std::any(this)});
    } else if (delegate_) {
        ((*delegate_).*fallback)(*this);
    }
}

void UIApplication::windowActivated() {
    if (terminated_) return;
    // The two steps follow one another: from background the delegate hears both callbacks, from
    // inactive just the second, and from active neither.
    if (state_ == UIApplicationState::background) {
        callDelegate("applicationWillEnterForeground:",
                     &UIApplicationDelegate::applicationWillEnterForeground);
        state_ = UIApplicationState::inactive;
    }
    if (state_ == UIApplicationState::inactive) {
        state_ = UIApplicationState::active;
        callDelegate("applicationDidBecomeActive:",
                     &UIApplicationDelegate::applicationDidBecomeActive);
    }
}

void UIApplication::windowDeactivated() {
    if (terminated_ || state_ != UIApplicationState::active) return;
    state_ = UIApplicationState::inactive;
    callDelegate("applicationWillResignActive:",
                 &UIApplicationDelegate::applicationWillResignActive);
}

void UIApplication::windowMinimized() {
    if (terminated_) return;
    // Leaving the active state comes first, so the delegate hears that it resigns before it hears
    // of the background. From inactive that step is skipped, and a second minimize does nothing.
    windowDeactivated();
    if (state_ == UIApplicationState::background) return;
    state_ = UIApplicationState::background;
    callDelegate("applicationDidEnterBackground:",
                 &UIApplicationDelegate::applicationDidEnterBackground);
}

void UIApplication::windowRestored() {
    if (terminated_ || state_ != UIApplicationState::background) return;
    state_ = UIApplicationState::inactive;
    callDelegate("applicationWillEnterForeground:",
                 &UIApplicationDelegate::applicationWillEnterForeground);
    // The window may already have the focus, with no further activation to come, so the step to
    // active is taken here. If windowActivated() came before this call, the state is no longer
    // background and the check above has returned.
    if (window_ && window_->widget() && window_->widget()->isActiveWindow()) windowActivated();
}

void UIApplication::willTerminate() {
    if (terminated_) return;
    // Must come before terminated_ is set, because windowDeactivated() returns at once after that
    // and an active app would end without resigning.
    windowDeactivated();
    terminated_ = true;
    callDelegate("applicationWillTerminate:", &UIApplicationDelegate::applicationWillTerminate);
}

bool UIKitHasDisplay(int argc, char* argv[]) {
    // A variable that is set but empty counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    // Starts at 1 to skip the program's name. Both "-platform xcb" and "-platform=xcb" count; the
    // 10 is the length of "-platform=".
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 ||
                        std::strncmp(argv[i], "-platform=", 10) == 0))
            return true;
    return false;
}

int UIApplicationMain(int argc, char* argv[], std::optional<std::string> principalClassName,
                      std::optional<std::string> delegateClassName) {
    if (!UIKitHasDisplay(argc, argv)) {
        std::fputs(
            "larderly: no display to show the app on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM "
            "are unset); run it under Xvfb: xvfb-run -a bash scripts/run.sh\n",
            stderr);
        // Checked before QApplication is made, because Qt aborts the process when it cannot reach
        // a display.
        std::exit(EXIT_FAILURE);
    }
    if (principalClassName && *principalClassName != "UIApplication")
        std::fprintf(stderr, "larderly: the principal class %s is not known; using UIApplication\n",
                     principalClassName->c_str());

    // Everything that can fail is looked up before the toolkit starts, so a failure is one
    // line and status 1, not an abort.
    const ObjCClass* delegateClass = nullptr;
    if (delegateClassName) {
        delegateClass = NSClassFromString(*delegateClassName);
        // "init" is looked up here because it is sent further down, once Qt is running.
        if (!delegateClass || !delegateClass->classMethod("init")) {
            std::fprintf(stderr, "larderly: no application delegate class %s\n",
                         delegateClassName->c_str());
            std::exit(EXIT_FAILURE);
        }
    }
    std::shared_ptr<UIStoryboard> storyboard;
    // Without this setting there is no storyboard and no window is made here; the launch still
    // goes on.
    if (auto name = NSBundle::mainBundle().objectForInfoDictionaryKey("UIMainStoryboardFile")) {
        storyboard = UIStoryboard::storyboardWithName(*name, &NSBundle::mainBundle());
        if (!storyboard || !storyboard->sceneNamed(storyboard->initialSceneIdentifier())) {
            std::fprintf(stderr, "larderly: no storyboard named %s with a first scene\n",
                         name->c_str());
            std::exit(EXIT_FAILURE);
        }
    }

    static int qtArgc;  // Qt keeps a reference to the count for the application's life
    qtArgc = argc;
    QApplication qt(qtArgc, argv);
    UIApplication& app = UIApplication::sharedApplication();
    // For failures after Qt has started. _Exit skips destructors and exit handlers, so nothing is
    // torn down halfway through the launch; that is also why stderr is flushed by hand. It does
    // not return, so the code after a call can rely on what was checked.
    const auto fail = [](const std::string& line) {
        std::fprintf(stderr, "larderly: %s\n", line.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    };

    if (delegateClass) {
        id object;
        // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
        // result leaves object empty and ends in the failure below.
        if (const std::any made = delegateClass->sendClass("init");
            const id* o = std::any_cast<id>(&made))
            object = *o;
        if (!std::dynamic_pointer_cast<UIApplicationDelegate>(object))
            fail("the class " + *delegateClassName + " made no application delegate");
        app.setDelegate(object);
    }

    // The main storyboard's first scene, in the window.
    std::shared_ptr<UIWindow> window;
    if (storyboard) {
        window = std::make_shared<UIWindow>();
        window->setRootViewController(storyboard->instantiateInitialViewController());
        if (!window->rootViewController())
            fail("the first scene of " + storyboard->name() + " could not be made");
        // The delegate gets the window before the launch callback, so it can already use it there.
        if (auto object = app.delegateObject();
            object && object->objcClass().respondsToSelector("setWindow:"))
            ObjCClass::send(*object, "setWindow:", {std::any(window)});
        else if (auto d = app.delegate())
            d->setWindow(window);
    }
    app.window_ = window;

    bool launched = true;
    const std::optional<std::map<std::string, std::any>> noOptions;
    if (auto object = app.delegateObject();
        object &&
        object->objcClass().respondsToSelector("application:didFinishLaunchingWithOptions:")) {
        // The options travel as an empty std::optional inside the std::any, so a receiver must
        // cast to that same optional type. A result that is not a bool leaves launched true.
        const std::any result = ObjCClass::send(
            *object,
            "application:didFinishLaunchingWithOptions:", {std::any(&app), std::any(noOptions)});
        if (const bool* ok = std::any_cast<bool>(&result)) launched = *ok;
    } else if (auto d = app.delegate()) {
        launched = d->application(app, noOptions);
    }
    (void)launched;  // UIKit goes on either way
    app.launched_ = true;

    QObject::connect(&qt, &QCoreApplication::aboutToQuit, [&app] { app.willTerminate(); });
    if (window) window->makeKeyAndVisible();
    const int status = qt.exec();
    // Covers an event loop that ended without the signal; after the signal this second call
    // returns at once.
    app.willTerminate();
    app.reset();
    uikit::drainPending();
    return status;
}
