/*
 * Checks NSBundle against the resources folder beside the test executable and against temporary
 * folders that the tests fill themselves. A test writes its files through the fixture, constructs
 * a bundle on that folder's path and compares what the getters give with an expected text or with
 * nothing. Settings have to be on disk before the first getter runs, because a bundle reads them
 * once and keeps the result.
 */
#include "platform/foundation/NSBundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace {

class BundleFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process reuse the path, so TearDown has to empty it between them.
        dir_ = fs::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) {
        write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    fs::path dir_;
};

TEST(MainBundle, IsTheResourcesFolderBesideTheExecutableAndReadsItsSettings) {
    NSBundle& bundle = NSBundle::mainBundle();
    // Linux offers the running program's path as this link, so the expected folder is found
    // without help from NSBundle.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(bundle.resourcePath(), (exe.parent_path() / "resources").string());
    EXPECT_EQ(bundle.bundleIdentifier(), "app.larderly.Larderly");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("UIMainStoryboardFile"), "Main");
    EXPECT_EQ(bundle.pathForResource("Info", "plist"), bundle.resourcePath() + "/Info.plist");
    EXPECT_EQ(bundle.pathForResource("Missing", "plist"), std::nullopt);
    // Compares addresses: a second call must return the same object, not an equal copy.
    EXPECT_EQ(&bundle, &NSBundle::mainBundle());
}

TEST_F(BundleFolder, ReadsBinarySettingsAndGivesOnlyTexts) {
    plist::Value info(plist::Value::Dictionary{
        {"CFBundleIdentifier", "app.example.Binary"},
        {"CFBundleVersion", std::int64_t{7}},
        {"Nested", plist::Value::Dictionary{{"a", "b"}}},
    });
    write("Info.plist", plist::writeBinary(info));
    NSBundle bundle(dir_.string());
    EXPECT_EQ(bundle.bundleIdentifier(), "app.example.Binary");
    // The key is present but holds the integer 7, which is not turned into the text "7".
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), std::nullopt);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Nested"), std::nullopt);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Absent"), std::nullopt);
}

TEST_F(BundleFolder, MissingDamagedOrNonDictionarySettingsGiveNothing) {
    const std::vector<std::string> cases = {
        "",                     // no settings file at all
        "not a property list",  // garbage
        "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key>",  // cut short
        "<plist version=\"1.0\"><array><string>x</string></array></plist>",   // wrong root
    };
    for (const std::string& text : cases) {
        // The cases share one folder, so the previous case's file goes first; otherwise the empty
        // case would not run without a file.
        fs::remove(dir_ / "Info.plist");
        if (!text.empty()) write("Info.plist", text);
        NSBundle bundle(dir_.string());
        EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt) << text;
    }
}

TEST_F(BundleFolder, SettingsAreReadOnceEvenWhenManyThreadsAskFirst) {
    write("Info.plist",
          "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>a.b</string>"
          "</dict></plist>");
    NSBundle bundle(dir_.string());
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<std::optional<std::string>> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = bundle.bundleIdentifier(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "a.b");
    // Read once: a later change of the file is not seen by this bundle.
    write("Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    EXPECT_EQ(bundle.bundleIdentifier(), "a.b");
}

TEST_F(BundleFolder, PathForResourceNeedsAnExistingFile) {
    write("service.json", std::string("{}"));
    // A folder whose name matches, to show that existing is not enough: the path must lead to a
    // file.
    fs::create_directories(dir_ / "folder.json");
    NSBundle bundle(dir_.string());
    EXPECT_EQ(bundle.pathForResource("service", "json"), (dir_ / "service.json").string());
    EXPECT_EQ(bundle.pathForResource("folder", "json"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("service", "plist"), std::nullopt);
}

}  // namespace
