// The documents folder lookup and the file URL value the store builds its paths with.

#include "platform/foundation/NSFileManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own. The tests steer the lookup through environment
// variables, which belong to the whole process, so each test sets the ones it relies on.
class NSFileManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "larderly-fm-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the six X's in the buffer with the real name, so the path can be
        // taken only after the call.
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot raise an
        // exception out of the teardown.
        fs::remove_all(root_, ec);
    }

    // Keeps an unset variable apart from one set to an empty text; the lookup has to cope with
    // both.
    static void setOrUnset(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    static std::optional<NSURL> documents(bool create, std::string* error = nullptr) {
        return NSFileManager::defaultManager().URLForDirectory(
            NSDocumentDirectory, NSUserDomainMask, std::nullopt, create, error);
    }

    fs::path root_;
};

// Slashes at the end of the base are dropped before one separator is added, so "/a/b//" and "c"
// give "/a/b/c". The root is the exception that keeps its slash, yet gains no second one: "/" and
// "data.plist" give "/data.plist". An empty component adds nothing.
TEST(NSURLTest, AppendsComponentsAndGivesThePath) {
    struct Case {
        const char* base;
        const char* component;
        const char* path;
    } cases[] = {
        {"/a/b", "data.plist", "/a/b/data.plist"},
        {"/a/b/", "data.plist", "/a/b/data.plist"},
        {"/a/b//", "c", "/a/b/c"},
        {"/", "data.plist", "/data.plist"},
        {"/a", "b/c", "/a/b/c"},
        {"/a", "", "/a"},
        {"/a", "d/", "/a/d"},
    };
    for (const Case& c : cases) {
        const NSURL url = NSURL::fileURLWithPath(c.base).appendingPathComponent(c.component);
        EXPECT_EQ(url.path(), c.path) << c.base << " + " << c.component;
    }
    EXPECT_EQ(NSURL::fileURLWithPath("/a/b/").path(), "/a/b");
    EXPECT_EQ(NSURL::fileURLWithPath("/").path(), "/");
    EXPECT_EQ(NSURL::fileURLWithPath("/a/"), NSURL::fileURLWithPath("/a"));
}

// An absolute XDG_DATA_HOME wins and needs no HOME. If it is unset, empty or relative, the lookup
// falls back to ".local/share" under HOME, which must be absolute too; otherwise there is no
// folder to name.
TEST_F(NSFileManagerTest, TheDocumentsFolderFollowsTheDataHome) {
    const std::string home = (root_ / "home").string();
    const std::string xdg = (root_ / "xdg").string();
    using S = std::optional<std::string>;
    struct Case {
        S xdgDataHome;
        S home;
        S path;  // nothing: no folder can be named
    } cases[] = {
        {xdg, home, xdg + "/Larderly/Documents"},
        {xdg + "/", home, xdg + "/Larderly/Documents"},
        {xdg, S(), xdg + "/Larderly/Documents"},
        {S(), home, home + "/.local/share/Larderly/Documents"},
        {home + "/", S(), home + "/Larderly/Documents"},
        {S(""), home + "/", home + "/.local/share/Larderly/Documents"},
        {S("relative/xdg"), home, home + "/.local/share/Larderly/Documents"},
        {S(), S(), S()},
        {S(""), S(""), S()},
        {S(), S("relative/home"), S()},
    };
    for (const Case& c : cases) {
        // Both variables are set or cleared in each round, because the environment carries over
        // from one case to the next.
        setOrUnset("XDG_DATA_HOME", c.xdgDataHome);
        setOrUnset("HOME", c.home);
        // Fresh for each case, so that a message left by an earlier one cannot satisfy the check
        // below.
        std::string error;
        auto url = documents(false, &error);
        SCOPED_TRACE(c.xdgDataHome.value_or("<unset>") + " / " + c.home.value_or("<unset>"));
        EXPECT_EQ(url ? std::optional<std::string>(url->path()) : std::nullopt, c.path);
        if (!c.path) {
            EXPECT_NE(error.find("no home folder"), std::string::npos) << error;
        }
    }
}

TEST_F(NSFileManagerTest, CreateMakesTheMissingFoldersPrivately) {
    ::setenv("XDG_DATA_HOME", (root_ / "a" / "b").c_str(), 1);
    const fs::path docs = root_ / "a" / "b" / "Larderly" / "Documents";

    // The plain lookup comes first, while the folders are still missing; it must name the path
    // without making anything.
    auto looked = documents(false);
    ASSERT_TRUE(looked.has_value());
    EXPECT_FALSE(fs::exists(docs)) << "without create, nothing is made";

    auto made = documents(true);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->path(), docs.string());
    EXPECT_TRUE(fs::is_directory(docs));
    for (const fs::path& p : {root_ / "a", root_ / "a" / "b", docs.parent_path(), docs}) {
        struct stat info {};
        ASSERT_EQ(::stat(p.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions. Folders made with 0777
        // under a umask of 022 would come out as 0755 and fail here; each new level, not just the
        // last, must be open to its owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << p;
    }
    // A folder that is there already is fine, and nothing in it is touched.
    std::ofstream(docs / "data.plist") << "kept";
    EXPECT_EQ(documents(true), made);
    EXPECT_TRUE(fs::exists(docs / "data.plist"));
}

TEST_F(NSFileManagerTest, AFolderThatCannotBeMadeGivesNothingAndWhy) {
    std::ofstream(root_ / "file") << "in the way";
    // The parent exists here, so that only the last step, "Documents" itself, is blocked by a
    // file.
    fs::create_directories(root_ / "docs-is-file" / "Larderly");
    std::ofstream(root_ / "docs-is-file" / "Larderly" / "Documents") << "a file";
    struct Case {
        fs::path dataHome;
        const char* why;
    } cases[] = {
        {root_ / "file", "Not a directory"},
        {root_ / "file" / "below", "Not a directory"},
        {root_ / "docs-is-file", "not a folder"},
    };
    for (const Case& c : cases) {
        ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        std::string error;
        EXPECT_FALSE(documents(true, &error).has_value()) << c.dataHome;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.dataHome << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    // The cast gives a directory kind other than NSDocumentDirectory, which must be refused even
    // though a data home is set and no folder is to be made.
    EXPECT_FALSE(NSFileManager::defaultManager()
                     .URLForDirectory(static_cast<NSSearchPathDirectory>(5), NSUserDomainMask,
                                      std::nullopt, false)
                     .has_value())
        << "only the documents directory is known";
}

}  // namespace
