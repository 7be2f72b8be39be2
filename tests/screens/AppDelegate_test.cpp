// The application delegate the app runs with, reached as UIKit reaches it: by its runtime
// name and its selectors, beside the real screens and a documents folder of its own.

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "ScreensHarness.h"
#include "screens/AppDelegate.h"
#include "store/AppData.h"

namespace {

using LaunchOptions = std::optional<std::map<std::string, std::any>>;

// Every entry of a folder with its size and modification time: any file made, replaced or
// touched shows as a difference.
using FolderState =
    std::map<std::string, std::tuple<std::uintmax_t, std::filesystem::file_time_type>>;

// Keyed by name, so the order in which the folder is listed does not matter. Subfolders are
// entered with size 0 and are not descended into.
FolderState stateOf(const std::filesystem::path& folder) {
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        state[entry.path().filename().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                                   entry.last_write_time()};
    return state;
}

// Null if the class is not registered under this name or `init` returns another type; callers
// check before use.
std::shared_ptr<AppDelegate> makeDelegate() {
    const ObjCClass* cls = NSClassFromString("Larderly.AppDelegate");
    if (!cls) return nullptr;
    return std::dynamic_pointer_cast<AppDelegate>(std::any_cast<id>(cls->sendClass("init")));
}

class AppDelegateScreens : public ::testing::Test {
  protected:
    // Built anew for each test, before its body runs, so the Qt application exists by the time a
    // delegate is made.
    ScreensHarness h;
};

TEST_F(AppDelegateScreens, InitMakesADelegateWithoutAWindowThatKeepsTheOneItIsGiven) {
    const ObjCClass* cls = NSClassFromString("Larderly.AppDelegate");
    ASSERT_TRUE(cls);
    ASSERT_TRUE(cls->superclass());
    EXPECT_EQ(cls->superclass()->name(), "UIResponder");
    auto delegate = makeDelegate();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(&delegate->objcClass(), cls);

    using Window = std::shared_ptr<UIWindow>;
    EXPECT_EQ(std::any_cast<Window>(ObjCClass::send(*delegate, "window")), nullptr);
    auto window = std::make_shared<UIWindow>();
    ObjCClass::send(*delegate, "setWindow:", {window});
    EXPECT_EQ(std::any_cast<Window>(ObjCClass::send(*delegate, "window")), window);
    // A typed null, so that the boxed value has the same type as a real window pointer.
    ObjCClass::send(*delegate, "setWindow:", {Window{}});
    EXPECT_EQ(std::any_cast<Window>(ObjCClass::send(*delegate, "window")), nullptr);
}

struct LaunchCase {
    const char* name;
    LaunchOptions options;
    // googletest uses this to print the parameter by its name; the options hold std::any values,
    // which have no printed form of their own.
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

// Joins the fixture with a parameter, so each launch case gets a harness of its own.
class LaunchCases : public AppDelegateScreens, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchCases, AcceptsTheLaunchAndChangesNothing) {
    h.start();
    // Start-up saves on its own account. Those writes are dropped and the folder is recorded after
    // them, so what is compared later shows the effect of the delegate.
    h.takeWrites();
    const FolderState before = stateOf(h.documents());
    auto delegate = makeDelegate();
    ASSERT_TRUE(delegate);
    auto window = std::make_shared<UIWindow>();
    delegate->setWindow(window);

    UIApplication& app = UIApplication::sharedApplication();
    // The delegate is called directly and is not installed in the application here. The options
    // are boxed as LaunchOptions even when absent, so NoOptions passes an empty optional, not an
    // empty std::any.
    const std::any result = ObjCClass::send(*delegate, "application:didFinishLaunchingWithOptions:",
                                            {std::any(&app), std::any(GetParam().options)});
    EXPECT_EQ(std::any_cast<bool>(result), true);
    EXPECT_EQ(delegate->window(), window);
    EXPECT_EQ(h.takeWrites(), std::vector<std::string>{});
    EXPECT_EQ(stateOf(h.documents()), before);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), std::vector<std::string>{"Sample List"});
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LaunchCases,
    ::testing::Values(
        LaunchCase{"NoOptions", std::nullopt},
        LaunchCase{"EmptyOptions", std::map<std::string, std::any>{}},
        LaunchCase{"ForAUrl", std::map<std::string, std::any>{{"UIApplicationLaunchOptionsURLKey",
                                                               std::string("larderly://lists")}}},
        LaunchCase{"ForANotification",
                   std::map<std::string, std::any>{
                       {"UIApplicationLaunchOptionsRemoteNotificationKey",
                        std::map<std::string, std::any>{{"aps", std::string("alert")}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateScreens, EveryLifecycleCallbackAnswersAndWritesNothing) {
    // A change held in memory only: no callback saves it on the way out.
    h.start();
    AppData::sharedInstance()->mutableCurrentLST()->push_back(
        makeList("Unsaved", AppData::sharedInstance()->curUser(), 1));
    // Cleared after the list is added, so a write from start-up or from the adding is not charged
    // to a callback.
    h.takeWrites();
    const FolderState before = stateOf(h.documents());
    const ListArray stored = h.storedLists();
    auto delegate = makeDelegate();
    ASSERT_TRUE(delegate);
    UIApplication& app = UIApplication::sharedApplication();

    // The order of a trip to the background and back, followed by the end of the app. One delegate
    // receives them in turn, so the effect of an earlier callback carries into the later ones.
    for (const char* selector : {"applicationWillResignActive:", "applicationDidEnterBackground:",
                                 "applicationWillEnterForeground:", "applicationDidBecomeActive:",
                                 "applicationWillTerminate:"}) {
        SCOPED_TRACE(selector);
        ASSERT_TRUE(delegate->objcClass().respondsToSelector(selector));
        // These callbacks return nothing, which shows here as an empty std::any.
        EXPECT_FALSE(ObjCClass::send(*delegate, selector, {std::any(&app)}).has_value());
        EXPECT_EQ(h.takeWrites(), std::vector<std::string>{});
        EXPECT_EQ(stateOf(h.documents()), before);
    }
    EXPECT_EQ(h.storedLists().size(), stored.size());
}

TEST_F(AppDelegateScreens, BackgroundAndEndingThroughTheApplicationWriteNothing) {
    // The same callbacks as the application's state changes send them to its delegate.
    h.start();
    AppData::sharedInstance()->mutableCurrentLST()->push_back(
        makeList("Unsaved", AppData::sharedInstance()->curUser(), 1));
    h.takeWrites();
    const FolderState before = stateOf(h.documents());
    UIApplication& app = UIApplication::sharedApplication();
    // The test keeps no pointer of its own, so the check after this shows that the application
    // holds on to its delegate.
    app.setDelegate(makeDelegate());
    ASSERT_TRUE(app.delegate());

    // Activated, minimised to reach the background state, restored, then ended. settle() lets
    // queued work run, so a save put off to the event loop would still be seen.
    app.windowActivated();
    app.windowMinimized();
    EXPECT_EQ(app.applicationState(), UIApplicationState::background);
    app.windowRestored();
    app.willTerminate();
    ScreensHarness::settle();
    EXPECT_EQ(h.takeWrites(), std::vector<std::string>{});
    EXPECT_EQ(stateOf(h.documents()), before);
    // The one list is what start-up stored; saving the shared state would make it two.
    EXPECT_EQ(h.storedLists().size(), 1u) << "the unsaved list reached the file";
}

}  // namespace
