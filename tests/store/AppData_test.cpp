// The shared state: one object for the process, made on first use with the database client
// configured once and its two references taken.

#include "store/AppData.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/skyvault/Skyvault.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the state folder and configuration files, removed at the end.
class AppDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "appdata-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(AppDataTest, OneObjectForEveryThreadAndTheClientConfiguredOnce) {
    skyvault::App::setConfigurationFile((dir / "missing.plist").string());
    ::testing::internal::CaptureStderr();
    constexpr int kThreads = 8;
    std::vector<const AppData*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] { seen[i] = AppData::sharedInstance().get(); });
    for (auto& t : threads) t.join();
    ::testing::internal::GetCapturedStderr();

    ASSERT_NE(seen[0], nullptr);
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(AppData::sharedInstance().get(), seen[0]);
    EXPECT_EQ(skyvault::App::configureCount(), 1);
}

TEST_F(AppDataTest, CreationValuesAndTheTwoReferences) {
    skyvault::App::setConfigurationFile((dir / "missing.plist").string());
    ::testing::internal::CaptureStderr();
    const auto& state = AppData::sharedInstance();
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(state->curUser(), nullptr);
    ASSERT_TRUE(state->currentLST().has_value());  // present, not absent
    EXPECT_TRUE(state->currentLST()->empty());
    EXPECT_FALSE(state->offlineLST().has_value());
    EXPECT_TRUE(state->onlineLST().empty());
    ASSERT_NE(state->dataNode(), nullptr);
    ASSERT_NE(state->usersNode(), nullptr);
    EXPECT_EQ(state->dataNode()->path(), "/data");
    EXPECT_EQ(state->usersNode()->path(), "/users");
    EXPECT_EQ(state->dataNode()->child("test")->path(), "/data/test");
    // Creation reads and writes no file of the app.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(AppDataTest, ReachableThroughTheObjectRuntime) {
    skyvault::App::setConfigurationFile((dir / "missing.plist").string());
    ::testing::internal::CaptureStderr();
    const auto* cls = NSClassFromString("Larderly.AppData");
    ASSERT_NE(cls, nullptr);
    id viaRuntime = std::any_cast<id>(cls->sendClass("sharedInstance"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(viaRuntime.get(), AppData::sharedInstance().get());
    for (const char* selector :
         {"curUser", "setCurUser:", "currentLST", "setCurrentLST:", "offlineLST", "setOfflineLST:",
          "onlineLST", "setOnlineLST:", "dataNode", "setDataNode:", "usersNode", "setUsersNode:"})
        EXPECT_TRUE(cls->respondsToSelector(selector)) << selector;
    id viaInit = std::any_cast<id>(ObjCClass::send(*viaRuntime, "init"));
    EXPECT_EQ(viaInit.get(), AppData::sharedInstance().get()) << "init makes no second state";
}

struct ConfigurationCase {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string problem;
};

void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.name; }

class AppDataConfigurationTest : public AppDataTest,
                                 public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(AppDataConfigurationTest, AnUnusableFileGivesOneLineAndTheAppGoesOn) {
    fs::path file = dir / "Skyvault-Info.plist";
    if (GetParam().content) std::ofstream(file) << *GetParam().content;
    skyvault::App::setConfigurationFile(file.string());

    ::testing::internal::CaptureStderr();
    const auto& state = AppData::sharedInstance();
    state->dataNode()->child("test")->setValue({{"key", "value"}});
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(file.string()), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().problem), std::string::npos) << err;
    EXPECT_EQ(state->dataNode()->path(), "/data");
    EXPECT_EQ(state->usersNode()->path(), "/users");
    EXPECT_TRUE(state->currentLST().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataConfigurationTest,
    ::testing::Values(
        ConfigurationCase{"Missing", std::nullopt, "missing"},
        ConfigurationCase{"Malformed", "<plist><dict><key>DATABASE_URL", "not a readable"},
        ConfigurationCase{"UnusableAddress",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                          "<key>DATABASE_URL</key><string>not an address</string></dict></plist>",
                          "not usable"}),
    [](const auto& info) { return std::string(info.param.name); });

// The app's own resources: the shipped configuration file is found and accepted silently.
TEST_F(AppDataTest, TheShippedConfigurationIsReadWithoutComplaint) {
    ::testing::internal::CaptureStderr();
    const auto& state = AppData::sharedInstance();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(skyvault::App::configureCount(), 1);
    EXPECT_NE(skyvault::Database::database()->connection(), nullptr);
    EXPECT_EQ(state->dataNode()->path(), "/data");
}

}  // namespace
