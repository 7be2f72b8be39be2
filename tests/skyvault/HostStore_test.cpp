#include "platform/skyvault/HostStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/skyvault/TestSupport.h"

namespace skyvault {
namespace {

namespace fs = std::filesystem;
using testing::addressOf;
using testing::ScratchFolder;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(HostStoreTest, KeepsTheHostForItsOwnAddressOnly) {
    ScratchFolder dir;
    HostStore store(dir.file("state/Larderly/skyvault-host"));
    auto mine = addressOf("https://larderly-demo.skyvault.example");
    auto other = addressOf("https://someone-else.skyvault.example");

    EXPECT_FALSE(store.load(mine));
    ASSERT_TRUE(store.save(mine, *parseHostPort("s-usc1-7.skyvault.example")));
    EXPECT_EQ(store.load(mine), parseHostPort("s-usc1-7.skyvault.example"));
    // Reconfigured to another database: the old one's host is not used.
    EXPECT_FALSE(store.load(other));

    ASSERT_TRUE(store.save(mine, *parseHostPort("127.0.0.1:4000")));
    EXPECT_EQ(store.load(mine), parseHostPort("127.0.0.1:4000"));
    // Replaced by renaming a finished file: no temporary file is left behind.
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.file("state/Larderly"))) {
        ++files;
        EXPECT_EQ(e.path().filename(), "skyvault-host");
    }
    EXPECT_EQ(files, 1u);
}

TEST(HostStoreTest, DamagedFilesCountAsNoHost) {
    ScratchFolder dir;
    auto mine = addressOf("https://larderly-demo.skyvault.example");
    const std::string owner = mine.canonical + "\n";
    const std::string cases[] = {
        "",
        owner,
        owner + "\n",
        owner + "evil.example/path\n",
        owner + "evil.example:99999\n",
        owner + "host with spaces\n",
        std::string("\0\0\0\0", 4),
        owner + std::string(10000, 'a') + "\n",
    };
    for (const auto& content : cases) {
        writeFile(dir.file("host"), content);
        EXPECT_FALSE(HostStore(dir.file("host")).load(mine)) << content.substr(0, 60);
    }
    // A folder where the file should be: nothing loads, and saving fails without harm.
    fs::create_directories(dir.file("folder"));
    EXPECT_FALSE(HostStore(dir.file("folder")).load(mine));
    EXPECT_FALSE(HostStore(dir.file("folder")).save(mine, mine.host));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    // No path: nothing is kept.
    EXPECT_FALSE(HostStore("").save(mine, mine.host));
    EXPECT_FALSE(HostStore("").load(mine));
}

TEST(HostStoreTest, DefaultPathFollowsTheStateFolder) {
    struct Case {
        const char* state;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/state", "/home/u", "/x/state/Larderly/skyvault-host"},
        {nullptr, "/home/u", "/home/u/.local/state/Larderly/skyvault-host"},
        {"relative/state", "/home/u", "/home/u/.local/state/Larderly/skyvault-host"},
        {"", "/home/u", "/home/u/.local/state/Larderly/skyvault-host"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        if (c.state) {
            ::setenv("XDG_STATE_HOME", c.state, 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        if (c.home) {
            ::setenv("HOME", c.home, 1);
        } else {
            ::unsetenv("HOME");
        }
        EXPECT_EQ(HostStore::defaultPath(), c.expected);
    }
}

}  // namespace
}  // namespace skyvault
