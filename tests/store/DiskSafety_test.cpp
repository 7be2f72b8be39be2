// What the store does so that no list is lost: whole-file replacement under a crash or a
// write that fails part-way, a kept copy of every file it replaces without having read it,
// and a documents folder it cannot use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <random>
#include <thread>

#include "SaverContent.h"
#include "StoreTestSupport.h"

extern char** environ;

using namespace storetest;

namespace {

// ---- A child that saves ----------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int output = -1;  // the read ends of the child's standard output and standard error
    int errors = -1;
};

// Starts the saver with these arguments. (Its standard error goes to a pipe, not a file, so
// that a file size limit cannot swallow it.)
Child spawnSaver(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all{LARDERLY_STORE_SAVER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(
        ::posix_spawn(&child.pid, LARDERLY_STORE_SAVER, &actions, nullptr, argv.data(), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    child.output = out[0];
    child.errors = err[0];
    return child;
}

// Waits for the child to end; its exit status and what it wrote to standard error.
std::pair<int, std::string> waitFor(const Child& child) {
    std::string errors;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(child.errors, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        errors.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.output);
    ::close(child.errors);
    return {status, errors};
}

std::string textOfFile(const fs::path& path) {
    auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class DiskSafetyTest : public StoreTest {
  protected:
    // A user and version 0 of the lists on disk, as an earlier run left them.
    void placeEarlierRun(SaverShape shape) {
        auto ann = user("Ann", "u7");
        place("user.plist", archive(ann));
        place("data.plist", archive(NSArray::from(saverLists(0, shape, ann))));
    }
};

// ---- Crash during a save ---------------------------------------------------------------------

TEST_F(DiskSafetyTest, AKilledSaveLeavesWholeFiles) {
    const SaverShape shape{60, 20};
    placeEarlierRun(shape);
    std::mt19937 random(20261218);
    int seen[2] = {0, 0};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child child =
            spawnSaver({"loop", std::to_string(shape.lists), std::to_string(shape.items)});
        // Two rounds saved: the second shows how long a round takes here, and the kill falls
        // anywhere within the next one or two.
        char ready[2];
        bool started = ::read(child.output, ready, 1) == 1;
        const auto first = std::chrono::steady_clock::now();
        started = started && ::read(child.output, ready + 1, 1) == 1;
        if (started) {
            const auto round = std::chrono::steady_clock::now() - first;
            std::uniform_int_distribution<long long> delay(
                0, std::chrono::duration_cast<std::chrono::microseconds>(round * 3 / 2).count());
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        ::kill(child.pid, SIGKILL);
        const auto [status, errors] = waitFor(child);
        ASSERT_TRUE(started) << errors;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << errors;

        auto lists = listsInFile(dataFile());
        ASSERT_TRUE(lists.has_value()) << "\"data.plist\" must always decode";
        const int version = saverVersionOf(*lists, shape);
        ASSERT_NE(version, -1) << "\"data.plist\" must hold one whole version";
        ++seen[version];
        auto saved = userInFile(userFile());
        ASSERT_NE(saved, nullptr) << "\"user.plist\" must always decode";
        EXPECT_TRUE(saved->name() == "Ann" || saved->name() == "Bea");
        EXPECT_TRUE(keptCopiesOf(docs(), "data.plist").empty()) << "the child read both files";
    }
    // Not a check: how the kills fell, for whoever reads the log.
    std::printf("versions found after the kills: v0 %d, v1 %d; files left: %zu\n", seen[0], seen[1],
                filesIn(docs()).size());
}

// ---- A save that fails part-way --------------------------------------------------------------

struct LimitCase {
    const char* name;
    long bytes;  // the file size limit; -1: one byte short of the new archive
    const char* sigxfsz;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public DiskSafetyTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimit, LeavesTheOldFileWhole) {
    const LimitCase& c = GetParam();
    const SaverShape shape{30, 10};
    placeEarlierRun(shape);
    const Bytes before = readBytes(dataFile());
    const Bytes after = archive(NSArray::from(saverLists(1, shape, user("Ann", "u7"))));
    ASSERT_GT(after.size(), 4096u);
    const long limit = c.bytes < 0 ? static_cast<long>(after.size()) - 1 : c.bytes;

    Child child = spawnSaver({"limit", std::to_string(limit), c.sigxfsz,
                              std::to_string(shape.lists), std::to_string(shape.items)});
    const auto [status, errors] = waitFor(child);

    EXPECT_EQ(readBytes(dataFile()), before) << "the old \"data.plist\" must stay whole";
    const bool returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool killedBySizeLimit = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
    ASSERT_TRUE(returned || killedBySizeLimit) << "status " << status << ": " << errors;
    if (std::string(c.sigxfsz) == "ignore") {
        EXPECT_TRUE(returned);
    }
    if (returned) {
        EXPECT_EQ(filesIn(docs()), (std::vector<std::string>{"data.plist", "user.plist"}))
            << "a failed save leaves no file behind";
        EXPECT_NE(errors.find("Larderly: cannot save \"data.plist\""), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(LimitCase{"NothingMayBeWritten", 0, "ignore"},
                                           LimitCase{"APageMayBeWritten", 4096, "ignore"},
                                           LimitCase{"OneByteShort", -1, "ignore"},
                                           LimitCase{"NothingDefaultSignal", 0, "default"},
                                           LimitCase{"OneByteShortDefaultSignal", -1, "default"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Kept copies of files the app has not read -----------------------------------------------

std::optional<Bytes> none() { return std::nullopt; }
std::optional<Bytes> someUser() { return archive(user("Ann", "u7")); }
std::optional<Bytes> someLists() {
    return archive(NSArray::make({list("groceries", user("Ann", "u7"), {"milk"})}));
}

struct KeepCase {
    const char* name;
    std::function<std::optional<Bytes>()> userFile;
    std::function<std::optional<Bytes>()> dataFile;
    bool firstStart;
    bool keepsUser;
    bool keepsData;
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeptCopies : public DiskSafetyTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeptCopies, HoldTheOldBytesOfEveryFileReplacedUnread) {
    const KeepCase& c = GetParam();
    const auto oldUser = c.userFile();
    const auto oldData = c.dataFile();
    if (oldUser) place("user.plist", *oldUser);
    if (oldData) place("data.plist", *oldData);

    EXPECT_EQ(startUpLoad(), c.firstStart);
    // Then a list is added, with its two saves, and an item, with one more.
    const auto& state = AppData::sharedInstance();
    state->mutableCurrentLST()->push_back(list("added", state->curUser(), {"bread"}));
    Disk::writeData();
    Disk::writeUser();
    state->currentLST()->back()->mutableListItems()->push_back(item("butter"));
    Disk::writeData();

    const auto keptUser = keptCopiesOf(docs(), "user.plist");
    const auto keptData = keptCopiesOf(docs(), "data.plist");
    ASSERT_EQ(keptUser.size(), c.keepsUser ? 1u : 0u) << "one copy, however many saves follow";
    ASSERT_EQ(keptData.size(), c.keepsData ? 1u : 0u) << "one copy, however many saves follow";
    if (c.keepsUser) {
        EXPECT_EQ(readBytes(docs() / keptUser[0]), *oldUser);
    }
    if (c.keepsData) {
        EXPECT_EQ(readBytes(docs() / keptData[0]), *oldData);
    }
    EXPECT_EQ(filesIn(docs()).size(), 2 + keptUser.size() + keptData.size());
    // Everything else as without the copies: the saves went through.
    auto saved = listsInFile(dataFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(namesOf(*saved), namesOf(*state->currentLST()));
    EXPECT_EQ(saved->back()->listItems()->size(), 2u);
    auto savedUser = userInFile(userFile());
    ASSERT_NE(savedUser, nullptr);
    EXPECT_EQ(savedUser->uid(), state->curUser()->uid());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, KeptCopies,
    ::testing::Values(
        KeepCase{"NoFiles", none, none, true, false, false},
        KeepCase{"BothRead", someUser, someLists, false, false, false},
        KeepCase{"UserWithoutData", someUser, none, false, false, false},
        KeepCase{"UnreadableData", someUser,
                 [] { return std::optional(textBytes("bplist00 torn")); }, false, false, true},
        KeepCase{"EmptyDataFile", someUser, [] { return std::optional(Bytes{}); }, false, false,
                 true},
        KeepCase{"DataOfOneList", someUser,
                 [] { return std::optional(archive(list("alone", user("Ann", "u7")))); }, false,
                 false, true},
        KeepCase{"FirstStartOverData", none, someLists, true, false, true},
        KeepCase{"UnreadableUserOverData", [] { return std::optional(textBytes("garbage")); },
                 someLists, true, true, true},
        KeepCase{"UserFileHoldsAList",
                 [] { return std::optional(archive(list("l", user("Ann", "u7")))); }, none, true,
                 true, false}),
    [](const auto& info) { return std::string(info.param.name); });

std::string stampAt(std::time_t when) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return text;
}

TEST_F(DiskSafetyTest, AnEarlierKeptCopyIsNeverOverwritten) {
    place("user.plist", *someUser());
    place("data.plist", textBytes("torn, second time"));
    // Earlier copies under every name this save could pick first.
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> earlier;
    for (std::time_t t = now; t <= now + 2; ++t) {
        earlier.push_back(docs() / ("data.plist.unread-" + stampAt(t)));
        earlier.push_back(docs() / ("data.plist.unread-" + stampAt(t) + "-2"));
    }
    for (const auto& p : earlier) writeBytes(p, textBytes("earlier copy " + p.filename().string()));

    ASSERT_FALSE(startUpLoad());
    Disk::writeData();

    for (const auto& p : earlier) EXPECT_EQ(textOfFile(p), "earlier copy " + p.filename().string());
    std::vector<std::string> fresh;
    for (const auto& name : keptCopiesOf(docs(), "data.plist"))
        if (textOfFile(docs() / name) == "torn, second time") fresh.push_back(name);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(keptCopiesOf(docs(), "data.plist").size(), earlier.size() + 1);
    EXPECT_TRUE(listsInFile(dataFile()).has_value());
}

// ---- A documents folder the store cannot use -------------------------------------------------

struct FolderCase {
    const char* name;
    std::function<void(const fs::path& root)> arrange;
    const char* why;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UnusableFolder : public DiskSafetyTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnusableFolder, GivesOneLineOnStandardErrorAndTheAppGoesOn) {
    const FolderCase& c = GetParam();
    c.arrange(root_);
    if (::testing::Test::IsSkipped()) return;
    // The shared state's own start-up is not the store's to report.
    AppData::sharedInstance();
    StderrCapture capture;

    EXPECT_TRUE(startUpLoad());
    const auto& state = AppData::sharedInstance();
    state->mutableCurrentLST()->push_back(list("added", state->curUser()));
    Disk::writeData();
    Disk::writeUser();
    Disk::readUser();
    Disk::readData();

    const std::string errors = capture.text();
    EXPECT_EQ(lineCount(errors), 1u) << errors;
    EXPECT_EQ(errors.rfind("Larderly: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    // The app goes on with its lists in memory.
    ASSERT_NE(state->curUser(), nullptr);
    EXPECT_EQ(state->curUser()->name(), "Me");
    EXPECT_EQ(namesOf(*state->currentLST()), (std::vector<std::string>{"Sample List", "added"}));
    EXPECT_EQ(namesOf(state->offlineLST().value_or(ListArray{})),
              (std::vector<std::string>{"Sample List", "added"}));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnusableFolder,
    ::testing::Values(
        FolderCase{"NoHome",
                   [](const fs::path&) {
                       ::unsetenv("XDG_DATA_HOME");
                       ::unsetenv("HOME");
                   },
                   "no home folder"},
        FolderCase{"DataHomeIsAFile",
                   [](const fs::path& root) { writeBytes(root / "data", textBytes("a file")); },
                   "no documents folder"},
        FolderCase{"DocumentsIsAFile",
                   [](const fs::path& root) {
                       fs::create_directories(root / "data" / "Larderly");
                       writeBytes(root / "data" / "Larderly" / "Documents", textBytes("a file"));
                   },
                   "is not a folder"},
        FolderCase{"ReadOnlyDocuments",
                   [](const fs::path& root) {
                       if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
                       fs::create_directories(root / "data" / "Larderly" / "Documents");
                       fs::permissions(root / "data" / "Larderly" / "Documents",
                                       fs::perms::owner_read | fs::perms::owner_exec);
                   },
                   "cannot save \"data.plist\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
