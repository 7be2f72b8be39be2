#include "platform/skyvault/Protocol.h"

#include <gtest/gtest.h>

#include "platform/skyvault/Skyvault.h"
#include "tests/skyvault/TestSupport.h"

namespace skyvault {
namespace {

using testing::json;

struct AddressCase {
    std::string url;
    bool usable;
    bool secure = false;
    std::string host{};  // HostPort::text()
    std::string nameSpace{};
};

TEST(ServiceAddressTest, TakesApartUsableAddressesAndRefusesTheRest) {
    const AddressCase cases[] = {
        {"https://larderly-demo.skyvault.example", true, true, "larderly-demo.skyvault.example",
         "larderly-demo"},
        {"  https://Larderly-Demo.Skyvault.Example/ ", true, true, "larderly-demo.skyvault.example",
         "larderly-demo"},
        // A port with a scheme other than https: a local service without TLS.
        {"http://127.0.0.1:9000", true, false, "127.0.0.1:9000", "127"},
        {"HTTP://db.example:80", true, false, "db.example:80", "db"},
        // https keeps TLS even with a port; http without a port does not drop it.
        {"https://localhost:9000", true, true, "localhost:9000", "localhost"},
        {"http://larderly-demo.skyvault.example", true, true, "larderly-demo.skyvault.example",
         "larderly-demo"},
        {"", false},
        {"larderly-demo.skyvault.example", false},
        {"ftp://larderly-demo.skyvault.example", false},
        {"wss://larderly-demo.skyvault.example", false},
        {"https://", false},
        {"https://larderly demo.example", false},
        {"https://user:secret@larderly-demo.skyvault.example", false},
        {"https://larderly-demo.skyvault.example/lists", false},
        {"https://larderly-demo.skyvault.example?x=1", false},
        {"https://larderly-demo.skyvault.example:0", false},
        {"https://larderly-demo.skyvault.example:70000", false},
        {"https://larderly-demo.skyvault.example:44a", false},
        {"https://larderly-demo.skyvault.example:", false},
        {"https://larderly..example", false},
        {"https://.example", false},
        {"https://[::1]:9000", false},
        {"https://larderly-demo.skyvault.example\r\nX: y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = parseDatabaseAddress(c.url);
        ASSERT_EQ(r.address.has_value(), c.usable) << r.problem;
        if (!c.usable) {
            EXPECT_FALSE(r.problem.empty());
            // The address itself is never repeated: it might carry a password.
            EXPECT_EQ(r.problem.find("secret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(r.address->secure, c.secure);
        EXPECT_EQ(r.address->host.text(), c.host);
        EXPECT_EQ(r.address->nameSpace, c.nameSpace);
    }
}

TEST(ServiceAddressTest, DefaultPortsFollowTheScheme) {
    auto secure = testing::addressOf("https://larderly-demo.skyvault.example");
    auto plain = testing::addressOf("http://127.0.0.1:9000");
    EXPECT_EQ(secure.portFor(*parseHostPort("s-1.skyvault.example")), 443);
    EXPECT_EQ(plain.portFor(*parseHostPort("127.0.0.1")), 80);
    EXPECT_EQ(plain.portFor(*parseHostPort("127.0.0.1:9001")), 9001);
}

TEST(OpeningTest, QueryHoldsVersionNamespaceAndLastSession) {
    auto a = testing::addressOf("https://Larderly-Demo.skyvault.example");
    EXPECT_EQ(openingTarget(a, ""), "/.ws?v=5&ns=larderly-demo");
    EXPECT_EQ(openingTarget(a, "s1"), "/.ws?v=5&ns=larderly-demo&ls=s1");
    // A session id is the service's text: it cannot add query fields or break the line.
    EXPECT_EQ(openingTarget(a, "a b&v=6\r\n"), "/.ws?v=5&ns=larderly-demo&ls=a%20b%26v%3D6%0D%0A");
}

TEST(UserAgentTest, FieldsJoinedWithSeparatorsReplacedInModelAndBundle) {
    struct Case {
        ClientInfo info;
        std::string expected;
    };
    const Case cases[] = {
        {{"Linux 6.1.0-18-amd64", "x86_64", "app.larderly.Larderly"},
         "Skyvault/5/1.0.0_20261218/Linux 6.1.0-18-amd64/x86|64_app.larderly.Larderly"},
        {{"Linux 6.1", "arm/v8_x", "app/larderly_x"},
         "Skyvault/5/1.0.0_20261218/Linux 6.1/arm|v8|x_app|larderly|x"},
        {{"Linux\r\n6.1", "x86_64\n", "app\x01.larderly"},
         "Skyvault/5/1.0.0_20261218/Linux6.1/x86|64_app.larderly"},
        {{"", "", ""}, "Skyvault/5/1.0.0_20261218//_"},
    };
    for (const auto& c : cases) EXPECT_EQ(userAgent(c.info), c.expected);
}

TEST(MessageTest, RequestsHaveTheirExactForm) {
    EXPECT_EQ(json(requestMessage(2, "p", putBody({"data", "test"}, {{"key", "value"}}))),
              json(R"({"t":"d","d":{"r":2,"a":"p","b":{"p":"/data/test","d":{"key":"value"}}}})"));
    EXPECT_EQ(json(requestMessage(1, "s", statsBody())),
              json(std::string(R"({"t":"d","d":{"r":1,"a":"s","b":{"c":{")") +
                   std::string(kClientKind) + R"(":1}}}})"));
    EXPECT_EQ(json(putBody({}, {})), json(R"({"p":"/","d":{}})"));
    // Texts that need escaping, and bytes that are not UTF-8, still make valid JSON text.
    EXPECT_EQ(json(putBody({"a\"b"}, {{"k\n", "v\xff"}})),
              json("{\"p\":\"/a\\\"b\",\"d\":{\"k\\n\":\"v\xEF\xBF\xBD\"}}"));
}

TEST(MessageTest, InvalidUtf8BecomesReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"grocery", "grocery"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x8E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\x8E"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a UTF-16 surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(validUtf8(in), out);
}

TEST(PiecesTest, LongTextsGoInCountedPiecesCutBetweenCharacters) {
    EXPECT_EQ(framesFor("short"), std::vector<std::string>{"short"});
    std::string exact(kPieceCharacters, 'a');
    EXPECT_EQ(framesFor(exact), std::vector<std::string>{exact});

    auto frames = framesFor(std::string(kPieceCharacters + 1, 'a'));
    EXPECT_EQ(frames, (std::vector<std::string>{"2", exact, "a"}));

    // Characters, not bytes: 2-byte characters are never split.
    std::string e = "\xC3\xA9";
    std::string text;
    for (std::size_t i = 0; i < 2 * kPieceCharacters + 5; ++i) text += e;
    frames = framesFor(text);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "3");
    EXPECT_EQ(frames[1].size(), 2 * kPieceCharacters);
    EXPECT_EQ(frames[2].size(), 2 * kPieceCharacters);
    EXPECT_EQ(frames[3].size(), 10u);
    EXPECT_EQ(frames[1] + frames[2] + frames[3], text);
}

TEST(PiecesTest, OnlyShortPositiveNumbersAnnouncePieces) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"1", 1},
        {"9999", 9999},
        {"0042", 42},
        {"0", std::nullopt},
        {"0000", std::nullopt},
        {"10000", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& [frame, count] : cases) EXPECT_EQ(announcedPieces(frame), count) << frame;
}

TEST(IncomingTest, ClassifiesEveryKindOfMessage) {
    using K = Incoming::Kind;
    struct Case {
        std::string text;
        K kind;
    };
    std::string deep(100, '[');
    deep += std::string(100, ']');
    const Case cases[] = {
        {R"({"t":"c","d":{"t":"h","d":{"ts":1700000000000,"v":"5","h":"s-1.example:5","s":"abc"}}})",
         K::Hello},
        {R"({"t":"c","d":{"t":"h","d":{}}})", K::Hello},
        {R"({"t":"c","d":{"t":"h","d":"x"}})", K::Other},
        {R"({"t":"c","d":{"t":"r","d":"s-2.example"}})", K::Reset},
        {R"({"t":"c","d":{"t":"r","d":7}})", K::Other},
        {R"({"t":"c","d":{"t":"s","d":"gone"}})", K::Shutdown},
        {R"({"t":"c","d":{"t":"q","d":{}}})", K::Other},
        {R"({"t":"d","d":{"r":3,"b":{"s":"ok","d":""}}})", K::Reply},
        {R"({"t":"d","d":{"r":"3","b":{"s":"ok"}}})", K::Other},
        {R"({"t":"d","d":{"r":-3,"b":{"s":"ok"}}})", K::Other},
        {R"({"t":"d","d":{"r":3,"b":"ok"}})", K::Other},
        {R"({"t":"d","d":{"a":"d","b":{"p":"/x","d":1}}})", K::Other},
        {R"([1,2])", K::Other},
        {R"(17)", K::Other},
        {R"({"t":"d"})", K::Other},
        {R"({not json)", K::Malformed},
        {"", K::Malformed},
        {deep, K::Malformed},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIncoming(c.text).kind, c.kind) << c.text;

    auto hello = parseIncoming(cases[0].text);
    EXPECT_EQ(hello.serverTime, 1700000000000);
    EXPECT_EQ(hello.host, parseHostPort("s-1.example:5"));
    EXPECT_EQ(hello.session, "abc");

    // A host the service names is held to the same rules as the configured one.
    auto hostile = parseIncoming(R"({"t":"c","d":{"t":"r","d":"evil.example/x\r\nHost: y"}})");
    EXPECT_EQ(hostile.kind, K::Reset);
    EXPECT_FALSE(hostile.host);

    auto reply = parseIncoming(R"({"t":"d","d":{"r":12,"b":{"s":"permission_denied","d":"no"}}})");
    EXPECT_EQ(reply.request, 12u);
    EXPECT_EQ(reply.status, "permission_denied");
    EXPECT_EQ(reply.detail, "no");
}

TEST(TimingTest, BackoffDoublesUpToItsMaximum) {
    using std::chrono::milliseconds;
    const std::pair<int, milliseconds> cases[] = {
        {0, milliseconds(0)},        {1, milliseconds(1000)},  {2, milliseconds(2000)},
        {3, milliseconds(4000)},     {5, milliseconds(16000)}, {6, milliseconds(30000)},
        {1000, milliseconds(30000)},
    };
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(backoffDelay(failures, milliseconds(1000), milliseconds(30000)), delay)
            << failures;
}

TEST(TimingTest, KeepAliveMovesOnlyByMoreThanTheSlack) {
    using namespace std::chrono;
    steady_clock::time_point t0{};
    const std::pair<milliseconds, bool> cases[] = {
        {milliseconds(0), false},   {milliseconds(4999), false}, {milliseconds(5000), false},
        {milliseconds(5001), true}, {milliseconds(45000), true}, {milliseconds(-10000), false},
    };
    for (const auto& [later, moves] : cases)
        EXPECT_EQ(movesKeepAlive(t0, t0 + later, milliseconds(5000)), moves) << later.count();
}

TEST(ReferenceTest, ChildPathsAndTheirText) {
    DatabaseReference root(nullptr, {});
    EXPECT_EQ(root.path(), "/");
    EXPECT_EQ(root.child("data")->path(), "/data");
    EXPECT_EQ(root.child("data")->child("test")->path(), "/data/test");
    EXPECT_EQ(root.child("a/b")->segments(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root.child("/x//y/")->path(), "/x/y");
    // Unconfigured: the write goes nowhere, and returns.
    root.child("data")->child("test")->setValue({{"key", "value"}});
}

TEST(PrintableTest, PeerTextsReachStandardErrorTamed) {
    EXPECT_EQ(printable("going away"), "going away");
    EXPECT_EQ(printable("a\r\n\x1b[2Jb\xC3\xA9"), "a??\?[2Jb??");
    EXPECT_EQ(printable(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
}

}  // namespace
}  // namespace skyvault
