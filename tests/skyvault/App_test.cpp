// The app-facing calls: configure from the service configuration file, the default
// database, references, and writes that return at once whatever the service does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/skyvault/Configuration.h"
#include "platform/skyvault/Skyvault.h"
#include "tests/skyvault/TestSupport.h"

namespace skyvault {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::json;
using testing::ReservedPort;
using testing::ScratchFolder;
using testing::SkyvaultService;

std::string plistWithUrl(const std::string& url) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>DATABASE_URL</key>\n\t<string>" +
           url + "</string>\n</dict>\n</plist>\n";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1); }
    ScratchFolder dir;
};

struct BadFile {
    const char* name;
    std::optional<std::string> content;  // nothing: no file at all
    std::string problem;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadConfigurationTest : public AppTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadConfigurationTest, OneLineOnStandardErrorAndWritesGoNowhere) {
    const auto& param = GetParam();
    std::string file = dir.file("Skyvault-Info.plist");
    if (param.content) writeFile(file, *param.content);
    App::setConfigurationFile(file);

    ::testing::internal::CaptureStderr();
    App::configure();
    auto ref = Database::database()->reference()->child("data")->child("test");
    ref->setValue({{"key", "value"}});
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("Skyvault: " + file + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(param.problem), std::string::npos) << err;
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    EXPECT_EQ(Database::database()->connection(), nullptr);
    EXPECT_EQ(ref->path(), "/data/test");
    EXPECT_EQ(App::configureCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigurationTest,
    ::testing::Values(
        BadFile{"Missing", std::nullopt, "the file is missing"},
        BadFile{"NotAPropertyList", "DATABASE_URL=https://x.example",
                "not a readable property list"},
        BadFile{"Truncated", plistWithUrl("https://larderly-demo.skyvault.example").substr(0, 80),
                "not a readable property list"},
        BadFile{"NotADictionary",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>https://x.example"
                "</string></array></plist>",
                "does not hold a dictionary"},
        BadFile{"NoAddress",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OTHER</key>"
                "<string>x</string></dict></plist>",
                "no text \"DATABASE_URL\""},
        BadFile{"AddressNotAText",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DATABASE_URL</key>"
                "<integer>5</integer></dict></plist>",
                "no text \"DATABASE_URL\""},
        BadFile{"UnusableScheme", plistWithUrl("ftp://larderly-demo.skyvault.example"),
                "\"DATABASE_URL\" is not usable"},
        BadFile{"PasswordInTheAddress",
                plistWithUrl("https://me:secret@larderly-demo.skyvault.example"),
                "user name or password"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, TheShippedFileIsUsableAndNamesAPlaceholderHost) {
    // The resources folder next to this test holds the app's own configuration file.
    auto result = readConfiguration((std::filesystem::canonical("/proc/self/exe").parent_path() /
                                     "resources" / "Skyvault-Info.plist")
                                        .string());
    ASSERT_TRUE(result.address) << result.problem;
    EXPECT_TRUE(result.address->secure);
    EXPECT_EQ(result.address->host.name, "larderly-demo.skyvault.example");
    EXPECT_EQ(result.address->nameSpace, "larderly-demo");
}

TEST_F(AppTest, TheTestWriteReachesTheServiceThroughTheAppFacingCalls) {
    SkyvaultService service;
    service.writeConfigurationFile(dir.file("config.plist"));
    App::setConfigurationFile(dir.file("config.plist"));

    ::testing::internal::CaptureStderr();
    App::configure();
    App::configure();  // only counted
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(App::configureCount(), 2);

    auto dataNode = Database::database()->reference()->child("data");
    auto usersNode = Database::database()->reference()->child("users");
    EXPECT_EQ(dataNode->path(), "/data");
    EXPECT_EQ(usersNode->path(), "/users");
    dataNode->child("test")->setValue({{"key", "value"}});

    ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == 2; }));
    EXPECT_EQ(json(service.requests()[1]),
              json(R"({"t":"d","d":{"r":2,"a":"p","b":{"p":"/data/test","d":{"key":"value"}}}})"));
    EXPECT_EQ(service.opened(), 1);

    // This machine and app in the User-Agent.
    std::string ua = service.openings().at(0).userAgent;
    EXPECT_EQ(ua, userAgent(currentClientInfo()));
    EXPECT_EQ(ua.rfind("Skyvault/5/1.0.0_20261218/Linux ", 0), 0u) << ua;
    EXPECT_NE(ua.find("_app.larderly.Larderly"), std::string::npos) << ua;

    // The service's host is kept under the state folder for the next run.
    ASSERT_TRUE(eventually(
        [&] { return std::filesystem::exists(dir.file("state/Larderly/skyvault-host")); }));
}

TEST_F(AppTest, WritesReturnAtOnceWhileTheServiceIsDown) {
    ReservedPort down;
    const std::uint16_t port = down.port();
    writeFile(dir.file("config.plist"), plistWithUrl("http://127.0.0.1:" + std::to_string(port)));
    App::setConfigurationFile(dir.file("config.plist"));
    App::configure();
    auto ref = Database::database()->reference()->child("data")->child("test");
    for (int i = 0; i < 1000; ++i) ref->setValue({{"key", "value"}});
    auto connection = Database::database()->connection();
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(eventually([&] { return connection->pendingWrites() == 1000; }));
    EXPECT_EQ(connection->acknowledgedWrites(), 0u);
}

// The process ends with the client stuck in an opening: no hang, no crash, no leak.
TEST_F(AppTest, TheProcessEndsCleanlyWhileTheClientIsStuckConnecting) {
    static SkyvaultService::Options so;
    so.completeOpening = false;
    static SkyvaultService service(so);  // outlives the test body, like a peer out there
    writeFile(dir.file("config.plist"), plistWithUrl(service.databaseUrl()));
    App::setConfigurationFile(dir.file("config.plist"));
    App::configure();
    Database::database()->reference()->child("data")->child("test")->setValue({{"key", "value"}});
    ASSERT_TRUE(service.waitFor([&] { return service.accepted() >= 1; }));
}

// And with the client connected and idle.
TEST_F(AppTest, TheProcessEndsCleanlyWhileTheClientIsConnected) {
    static SkyvaultService service;
    writeFile(dir.file("config.plist"), plistWithUrl(service.databaseUrl()));
    App::setConfigurationFile(dir.file("config.plist"));
    App::configure();
    auto connection = Database::database()->connection();
    ASSERT_TRUE(eventually([&] { return connection->state() == Connection::State::Ready; }));
}

}  // namespace
}  // namespace skyvault
