// The process entry: UIApplicationMain makes the delegate by runtime name, shows the main
// storyboard's first scene, and calls the delegate as the window gains and loses focus, is
// minimised and restored, and as the app quits. Without a display it stops at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "platform/uikit/UIKit.h"

namespace {

// The delegate, the root controller and the test all append to or read this one log, so its order
// shows how their calls interleave. Being a function-local static, it is built on first use.
std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

// Logs each lifecycle call and, once launched, plays the user: it moves the focus, minimises,
// restores and quits from inside the running event loop.
class TestDelegate : public UIResponder, public UIApplicationDelegate {
  public:
    static std::shared_ptr<TestDelegate> init() {
        return std::shared_ptr<TestDelegate>(new TestDelegate());
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<UIWindow> w) override {
        calls().push_back("setWindow");
        window_ = std::move(w);
    }
    bool application(UIApplication& app,
                     const std::optional<std::map<std::string, std::any>>& options) override {
        calls().push_back(options ? "launch with options" : "launch");
        EXPECT_EQ(&app, &UIApplication::sharedApplication());
        EXPECT_TRUE(window_) << "the window is there before the launch finishes";
        // A zero timer fires only when the event loop runs, so the script starts after this call
        // has returned. Run directly, it would block the launch it wants to observe.
        QTimer::singleShot(0, [] { script(); });
        return true;
    }
    void applicationWillResignActive(UIApplication&) override { calls().push_back("resignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { calls().push_back("background"); }
    void applicationWillEnterForeground(UIApplication&) override {
        calls().push_back("foreground");
    }
    void applicationDidBecomeActive(UIApplication&) override { calls().push_back("becomeActive"); }
    void applicationWillTerminate(UIApplication&) override { calls().push_back("terminate"); }

  private:
    TestDelegate() = default;

    // Runs the event loop until the newest log entry is `call`, for at most five seconds. Only the
    // last entry counts, so an entry that is already last returns at once, and one that another
    // call has followed is missed. A timeout is recorded as a failure but does not stop the
    // script, so the application still reaches quit.
    static void waitFor(const char* call) {
        const bool seen =
            QTest::qWaitFor([call] { return !calls().empty() && calls().back() == call; }, 5000);
        EXPECT_TRUE(seen) << "waiting for " << call;
    }

    // Drives the window through its states, then quits.
    static void script() {
        UIApplication& app = UIApplication::sharedApplication();
        QWidget* main = app.keyWindow()->widget();
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->size(), QSize(390, 844));
        waitFor("becomeActive");

        // A second top-level window takes the focus away from the main one. It stays shown until
        // just before the quit, so the main window can be activated over it.
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        waitFor("resignActive");
        EXPECT_EQ(app.applicationState(), UIApplicationState::inactive);

        main->activateWindow();
        waitFor("becomeActive");

        main->showMinimized();
        // Minimising logs "resignActive" and then "background", and the wait ends on the second.
        // The test compares the full order at the end.
        waitFor("background");
        EXPECT_EQ(app.applicationState(), UIApplicationState::background);

        main->showNormal();
        main->activateWindow();
        waitFor("becomeActive");
        // Coming back logs "foreground" before "becomeActive", so the state is checked only after
        // the later call.
        EXPECT_EQ(app.applicationState(), UIApplicationState::active);

        other.hide();
        QCoreApplication::quit();
    }

    std::shared_ptr<UIWindow> window_;
};

class RootController : public UIViewController {
  public:
    static std::shared_ptr<RootController> initWithCoder(NSCoder& coder) {
        return superInitWithCoder(std::shared_ptr<RootController>(new RootController()), coder);
    }
    void viewDidLoad() override { calls().push_back("viewDidLoad"); }

  private:
    RootController() = default;
};

// The registration runs during static initialisation, so the class can be found by the name
// "Test.AppDelegate" when UIApplicationMain asks for it. The delegate is reached through these
// selector strings, so a renamed method needs its entry kept in step.
[[maybe_unused]] const ObjCClass& delegateClass =
    ClassTable<TestDelegate>("Test.AppDelegate", "UIResponder")
        .method("window", &TestDelegate::window)
        .method("setWindow:", &TestDelegate::setWindow)
        .method("application:didFinishLaunchingWithOptions:", &TestDelegate::application)
        .method("applicationWillResignActive:", &TestDelegate::applicationWillResignActive)
        .method("applicationDidEnterBackground:", &TestDelegate::applicationDidEnterBackground)
        .method("applicationWillEnterForeground:", &TestDelegate::applicationWillEnterForeground)
        .method("applicationDidBecomeActive:", &TestDelegate::applicationDidBecomeActive)
        .method("applicationWillTerminate:", &TestDelegate::applicationWillTerminate)
        .classMethod("init", []() -> id { return TestDelegate::init(); })
        .done();
[[maybe_unused]] const ObjCClass& rootClass =
    ClassTable<RootController>("Test.RootController", "UIViewController")
        .classMethod(
            "initWithCoder:", [](NSCoder* c) -> id { return RootController::initWithCoder(*c); })
        .done();

// The settings next to the test name the storyboard "Main".
[[maybe_unused]] const bool storyboardRegistered = [] {
    UIStoryboard::registerStoryboard("Main", [] {
        UIStoryboardDefinition board;
        board.initialScene = "root";
        // The scene names its controller class by the runtime name registered above. The null last
        // member means that no function builds a view for it.
        board.scenes.push_back({"root", "Test.RootController", nullptr});
        return board;
    });
    return true;
}();

// Writable arrays with static lifetime, since argv takes char* and Qt goes on referring to it
// after the call.
char programName[] = "application_main_test";
char* programArgv[] = {programName, nullptr};

TEST(ApplicationMain, CallsTheDelegateAsTheWindowChangesState) {
    calls().clear();
    const int status = UIApplicationMain(1, programArgv, std::nullopt, "Test.AppDelegate");
    EXPECT_EQ(status, 0);
    // Read in groups: four calls for the start, two as the focus leaves and returns, two for
    // minimising, two for restoring, and two for quitting.
    const std::vector<std::string> expected{
        "setWindow",    "launch",     "viewDidLoad", "becomeActive", "resignActive", "becomeActive",
        "resignActive", "background", "foreground",  "becomeActive", "resignActive", "terminate"};
    EXPECT_EQ(calls(), expected);
}

// `message` is a regular expression matched against what the process writes to standard error, and
// `delegate` is the runtime class name passed in.
struct FailureCase {
    const char* name;
    bool display;
    const char* delegate;
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ApplicationMainFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ApplicationMainFails, WithOneClearLineAndStatusOne) {
    // The threadsafe style runs the test program afresh for the child instead of continuing in a
    // plain fork, which matters once Qt may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FailureCase& c = GetParam();
    EXPECT_EXIT(
        {
            if (!c.display) {
                // This runs in the child process only, so the parent keeps its display settings
                // for the other cases.
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("QT_QPA_PLATFORM");
            }
            UIApplicationMain(1, programArgv, std::nullopt, std::string(c.delegate));
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationMainFails,
    ::testing::Values(FailureCase{"NoDisplay", false, "Test.AppDelegate",
                                  "no display.*xvfb-run -a bash scripts/run.sh"},
                      FailureCase{"UnknownDelegate", true, "Test.NoSuchDelegate",
                                  "no application delegate class"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplicationMain, HasADisplayWhenAPlatformIsNamed) {
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* argv[] = {programName, platform, offscreen, nullptr};
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    // The same array serves both checks: with a count of 1 the platform option lies beyond the
    // arguments, with 3 it is seen.
    EXPECT_FALSE(UIKitHasDisplay(1, argv));
    EXPECT_TRUE(UIKitHasDisplay(3, argv));
    // Now the environment alone is enough, though the arguments again name no platform.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(UIKitHasDisplay(1, argv));
}

}  // namespace
