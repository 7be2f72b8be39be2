// What the user waits for on the two screens:
// - from process start to the first drawn lists screen, with no files (a first start) and with
//   stored lists of 20 x 20 and 1000 x 10 lists x items (a later start): each iteration starts
//   this program anew as a child that loads the real storyboard offscreen, draws the whole
//   window once and reports back through a pipe;
// - from a tap on an item to its saved file, with 20 x 20 and 100 x 100: a click on a row of
//   the items screen toggles the item, reloads the table and saves the lists before it returns.
//
// The database client is pointed at a closed loopback port, so no run leaves this machine.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "platform/skyvault/Skyvault.h"
#include "platform/uikit/UIKit.h"
#include "screens/ItemsViewController.h"
#include "screens/ViewController.h"
#include "store/AppData.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path makeFolder(const std::string& name) {
    std::string pattern =
        (fs::temp_directory_path() / ("larderly-bench-" + name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

fs::path documentsOf(const fs::path& home) { return home / "Larderly" / "Documents"; }

// The same user that a first start makes, so the stored lists are the current user's.
std::shared_ptr<UserClass> defaultUser() {
    return std::make_shared<UserClass>("Me", "defEmail", "defUid");
}

ListArray makeLists(int lists, int items, const std::shared_ptr<UserClass>& owner) {
    ListArray all;
    for (int l = 0; l < lists; ++l) {
        ItemArray list;
        for (int i = 0; i < items; ++i)
            list.push_back(std::make_shared<ItemClass>("Item " + std::to_string(i), NSDate::date(),
                                                       i % 3 == 0));
        all.push_back(std::make_shared<GroceryListClass>("List " + std::to_string(l), owner,
                                                         std::move(list)));
    }
    return all;
}

// A home whose documents folder holds a user and lists x items, or nothing for 0 lists.
fs::path makeHome(int lists, int items) {
    fs::path home = makeFolder(std::to_string(lists) + "x" + std::to_string(items));
    fs::create_directories(documentsOf(home));
    if (lists > 0) {
        auto user = defaultUser();
        NSKeyedArchiver::archiveRootObjectToFile(user, (documentsOf(home) / "user.plist").string());
        NSKeyedArchiver::archiveRootObjectToFile(NSArray::from(makeLists(lists, items, user)),
                                                 (documentsOf(home) / "data.plist").string());
    }
    return home;
}

// A configuration that sends the database client to a port that refuses connections.
void pointDatabaseAtClosedPort(const fs::path& home) {
    const fs::path file = home / "Skyvault-Info.plist";
    std::ofstream(file)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
           "<dict>\n\t<key>DATABASE_URL</key>\n\t<string>http://127.0.0.1:1</string>\n"
           "</dict>\n</plist>\n";
    skyvault::App::setConfigurationFile(file.string());
}

// --- The child: one app start up to the first drawn lists screen --------------------------

int runFirstFrame(const char* home, int reportFd) {
    setenv("XDG_DATA_HOME", home, 1);
    setenv("XDG_STATE_HOME", (fs::path(home) / "state").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pointDatabaseAtClosedPort(home);
    int argc = 1;
    char name[] = "bench_screens";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto lists = UIStoryboard::storyboardWithName("Main")->instantiateInitialViewController();
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(lists);
    window->makeKeyAndVisible();
    // Draws every widget of the window, as the first frame on screen does.
    const QPixmap frame = window->widget()->grab();
    const char done = frame.isNull() ? '0' : '1';
    if (::write(reportFd, &done, 1) != 1) return 1;
    // What comes after the first frame is not measured.
    std::fflush(nullptr);
    _exit(0);
}

// Starts this program as the child for `home`; returns once the child has drawn its frame.
void startAndWaitForFirstFrame(benchmark::State& state, const fs::path& home) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(fds[1]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--first-frame";
    std::string homeText = home.string();
    char* argv[] = {self.data(), flag.data(), homeText.data(), const_cast<char*>(fd.c_str()),
                    nullptr};
    // The toolkit's notes on an offscreen run would drown the table of results.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
    ::close(fds[1]);
    char done = 0;
    const ssize_t n = ::read(fds[0], &done, 1);
    state.PauseTiming();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n != 1 || done != '1' || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the app did not draw its first frame");
    state.ResumeTiming();
}

void BM_StartToFirstFrame(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    const int items = static_cast<int>(state.range(1));
    const fs::path home = makeHome(lists, items);
    for (auto _ : state) {
        if (lists == 0) {
            // Every start is a first start.
            state.PauseTiming();
            fs::remove_all(documentsOf(home));
            fs::remove_all(home / "state");
            state.ResumeTiming();
        }
        startAndWaitForFirstFrame(state, home);
    }
    if (lists > 0)
        state.counters["data.plist bytes"] =
            static_cast<double>(fs::file_size(documentsOf(home) / "data.plist"));
    fs::remove_all(home);
}
BENCHMARK(BM_StartToFirstFrame)
    ->ArgNames({"lists", "items"})
    ->Args({0, 0})
    ->Args({20, 20})
    ->Args({1000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- In this process: a tap on an item up to its saved file -------------------------------

// The app's screens on one home, shared by the tap benchmarks of this process.
struct App {
    fs::path home = makeFolder("taps");
    std::shared_ptr<ViewController> lists;
    std::shared_ptr<UIWindow> window;

    App() {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        pointDatabaseAtClosedPort(home);
        UIView::setAnimationsEnabled(false);
        lists = std::dynamic_pointer_cast<ViewController>(
            UIStoryboard::storyboardWithName("Main")->instantiateInitialViewController());
        window = std::make_shared<UIWindow>();
        window->setRootViewController(lists);
        window->makeKeyAndVisible();
        QCoreApplication::processEvents();
    }

    // Puts `count` lists of `items` into the shared state and opens the first.
    std::shared_ptr<ItemsViewController> open(int count, int items) {
        if (lists->presentedViewController()) lists->dismissViewControllerAnimated(false, {});
        QCoreApplication::processEvents();
        const auto& appData = AppData::sharedInstance();
        appData->setCurrentLST(makeLists(count, items, appData->curUser()));
        lists->viewDidAppear(false);
        lists->tableViewDidSelectRowAt(*lists->listsTableView(), NSIndexPath{0, 0});
        QCoreApplication::processEvents();
        return std::dynamic_pointer_cast<ItemsViewController>(lists->presentedViewController());
    }
};

// Made on first use; let go of before the toolkit shuts down.
std::unique_ptr<App>& appSlot() {
    static std::unique_ptr<App> instance;
    return instance;
}
App& app() {
    if (!appSlot()) appSlot() = std::make_unique<App>();
    return *appSlot();
}

void BM_TapItemToSavedFile(benchmark::State& state) {
    auto items = app().open(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!items) {
        state.SkipWithError("the items screen did not open");
        return;
    }
    UITableView& table = *items->itemsTableView();
    QWidget* cell = table.cellForRowAtIndexPath(NSIndexPath{0, 0})->widget();
    QWidget* viewport = cell->parentWidget();
    const QPoint at = cell->geometry().center();
    for (auto _ : state) QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    state.counters["data.plist bytes"] =
        static_cast<double>(fs::file_size(documentsOf(app().home) / "data.plist"));
}
BENCHMARK(BM_TapItemToSavedFile)
    ->ArgNames({"lists", "items"})
    ->Args({20, 20})
    ->Args({100, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--first-frame") == 0)
        return runFirstFrame(argv[2], std::atoi(argv[3]));

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (appSlot()) {
        const fs::path home = appSlot()->home;
        appSlot().reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    return 0;
}
