#include "platform/skyvault/Connection.h"

#include <gtest/gtest.h>

#include "platform/skyvault/HostStore.h"
#include "tests/skyvault/TestSupport.h"

namespace skyvault {
namespace {

using namespace std::chrono_literals;
using testing::addressOf;
using testing::eventually;
using testing::json;
using testing::quickOptions;
using testing::ReservedPort;
using testing::ScratchFolder;
using testing::SkyvaultService;
using State = Connection::State;

const std::map<std::string, std::string> kTestValue{{"key", "value"}};
const std::vector<std::string> kTestPath{"data", "test"};

std::string stats(std::uint64_t r) {
    return std::string(R"({"t":"d","d":{"r":)") + std::to_string(r) + R"(,"a":"s","b":{"c":{")" +
           std::string(kClientKind) + R"(":1}}}})";
}
std::string put(std::uint64_t r, const std::string& value = "value") {
    return R"({"t":"d","d":{"r":)" + std::to_string(r) +
           R"(,"a":"p","b":{"p":"/data/test","d":{"key":")" + value + R"("}}}})";
}

class ConnectionTest : public ::testing::Test {
  protected:
    ScratchFolder dir;
    std::string hostFile = dir.file("state/skyvault-host");
};

TEST_F(ConnectionTest, OpeningRequestCarriesTargetHostAndUserAgent) {
    SkyvaultService service;
    auto options = quickOptions(hostFile);
    options.userAgent = userAgent({"Linux 6.1.0", "x86_64", "app.larderly.Larderly"});
    Connection c(addressOf(service.databaseUrl()), options);
    ASSERT_TRUE(service.waitFor([&] { return service.opened() == 1; }));
    auto o = service.openings().at(0);
    EXPECT_EQ(o.target, "/.ws?v=5&ns=127");
    EXPECT_EQ(o.host, service.host());
    EXPECT_EQ(o.userAgent, "Skyvault/5/1.0.0_20261218/Linux 6.1.0/x86|64_app.larderly.Larderly");
    ASSERT_TRUE(eventually([&] { return c.state() == State::Ready; }));
    // The hello's time (2023) sets the clock offset against ours.
    EXPECT_LT(c.serverTimeOffset(), 0);
}

TEST_F(ConnectionTest, StatsThenTheWriteWithoutHash) {
    SkyvaultService service;
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    ASSERT_TRUE(eventually([&] { return c.state() == State::Ready; }));
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == 2; }));
    auto requests = service.requests();
    EXPECT_EQ(json(requests[0]), json(stats(1)));
    // Equal as JSON objects: so no "h" (nor anything else) rides along.
    EXPECT_EQ(json(requests[1]), json(put(2)));
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));
    EXPECT_EQ(c.pendingWrites(), 0u);
    EXPECT_EQ(service.opened(), 1);
}

TEST_F(ConnectionTest, WritesMadeBeforeTheHelloFollowItInOrder) {
    SkyvaultService::Options so;
    so.hello = false;
    SkyvaultService service(so);
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    c.put(kTestPath, {{"key", "first"}});
    ASSERT_TRUE(service.waitFor([&] { return service.opened() == 1; }));
    c.put(kTestPath, {{"key", "second"}});
    ASSERT_TRUE(eventually([&] { return c.pendingWrites() == 2 && c.state() == State::Open; }));
    // Open but not yet greeted: nothing has gone out.
    EXPECT_TRUE(service.frames(1).empty());

    service.send(1, SkyvaultService::hello(service.host(), "s1", 1'700'000'000'000));
    ASSERT_TRUE(service.waitFor([&] { return service.frames(1).size() == 3; }));
    auto frames = service.frames(1);
    EXPECT_EQ(json(frames[0]), json(stats(1)));
    EXPECT_EQ(json(frames[1]), json(put(2, "first")));
    EXPECT_EQ(json(frames[2]), json(put(3, "second")));
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 2; }));
}

TEST_F(ConnectionTest, DroppedBeforeTheAcknowledgementResendsWithTheNextNumber) {
    SkyvaultService::Options so;
    so.acknowledge = false;
    so.onMessage = [](SkyvaultService::Peer& peer, const std::string& m) {
        auto r = SkyvaultService::requestNumber(m);
        bool isPut = m.find(R"("a":"p")") != std::string::npos;
        if (peer.id() == 1 && isPut) {
            peer.drop();
        } else if (r) {
            peer.send(SkyvaultService::reply(*r, "ok"));
        }
        return true;
    };
    SkyvaultService service(so);
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));

    EXPECT_EQ(service.opened(), 2);
    auto first = service.messages(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(json(first[0]), json(stats(1)));
    EXPECT_EQ(json(first[1]), json(put(2)));
    // The second connection: no stats again, the same write under the next number.
    auto second = service.messages(2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(json(second[0]), json(put(3)));
    // And it names the session it lost.
    EXPECT_EQ(service.openings().at(1).target,
              "/.ws?v=5&ns=127&ls=session-" + std::to_string(service.port()) + "-1");
}

TEST_F(ConnectionTest, ResetMovesToTheNamedHostAndTheNextRunStartsThere) {
    SkyvaultService b;
    SkyvaultService::Options ao;
    ao.onOpen = [host = b.host()](SkyvaultService::Peer& peer) {
        peer.send(SkyvaultService::reset(host));
    };
    SkyvaultService a(ao);
    auto address = addressOf(a.databaseUrl());
    {
        Connection c(address, quickOptions(hostFile));
        c.put(kTestPath, kTestValue);
        ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));
        EXPECT_EQ(a.opened(), 1);
        EXPECT_EQ(b.opened(), 1);
        EXPECT_EQ(b.openings().at(0).host, b.host());
        EXPECT_EQ(b.openings().at(0).target,
                  "/.ws?v=5&ns=127&ls=session-" + std::to_string(a.port()) + "-1");
        EXPECT_EQ(HostStore(hostFile).load(address), parseHostPort(b.host()));
    }
    // A new run (a new connection object) dials the kept host straight away.
    Connection next(address, quickOptions(hostFile));
    ASSERT_TRUE(b.waitFor([&] { return b.opened() == 2; }));
    EXPECT_EQ(b.openings().at(1).target, "/.ws?v=5&ns=127");
    EXPECT_EQ(a.opened(), 1);
}

TEST_F(ConnectionTest, ShutdownClosesAndNeverReconnects) {
    SkyvaultService::Options so;
    so.onOpen = [](SkyvaultService::Peer& peer) {
        peer.send(SkyvaultService::shutdown("database disabled"));
    };
    SkyvaultService service(so);
    ::testing::internal::CaptureStderr();
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    ASSERT_TRUE(eventually([&] { return c.state() == State::ShutDown; }));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shut the connection (database disabled)"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    c.put(kTestPath, kTestValue);
    // Back-off is 10 ms here: a reconnect would have come many times over by now.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(service.accepted(), 1);
    EXPECT_EQ(c.attempts(), 1u);
    EXPECT_EQ(c.pendingWrites(), 0u);
    EXPECT_EQ(c.state(), State::ShutDown);
}

TEST_F(ConnectionTest, LongWritesGoOutInCountedPieces) {
    SkyvaultService service;
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    std::string value;
    for (int i = 0; i < 20000; ++i) value += "\xC3\xA9";  // two bytes, one character
    c.put(kTestPath, {{"key", value}});
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));

    auto frames = service.frames(1);
    ASSERT_EQ(frames.size(), 4u);  // stats, the count, two pieces
    EXPECT_EQ(frames[1], "2");
    std::size_t chars = 0;
    for (char ch : frames[2]) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_EQ(chars, kPieceCharacters);
    EXPECT_EQ(json(frames[2] + frames[3]), json(put(2, value)));
}

TEST_F(ConnectionTest, RepliesInCountedPiecesAreJoined) {
    SkyvaultService::Options so;
    so.onMessage = [](SkyvaultService::Peer& peer, const std::string& m) {
        auto r = SkyvaultService::requestNumber(m);
        if (!r) return false;
        std::string data = "\"" + std::string(40000, 'd') + "\"";
        peer.sendInPieces(SkyvaultService::reply(*r, "ok", data), 16384);
        return true;
    };
    SkyvaultService service(so);
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));
    EXPECT_EQ(service.opened(), 1);
}

TEST_F(ConnectionTest, AnOpeningThatNeverCompletesIsGivenUpAndTriedAgain) {
    SkyvaultService::Options so;
    so.completeOpening = false;
    SkyvaultService service(so);
    auto options = quickOptions(hostFile);
    options.openTimeout = 100ms;
    Connection c(addressOf(service.databaseUrl()), options);
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(service.waitFor([&] { return service.accepted() >= 3; }));
    EXPECT_NE(c.state(), State::Ready);
    EXPECT_EQ(c.pendingWrites(), 1u);
    EXPECT_EQ(c.acknowledgedWrites(), 0u);
}

TEST_F(ConnectionTest, AnIdleConnectionSendsKeepAlives) {
    SkyvaultService service;
    auto options = quickOptions(hostFile);
    options.keepAliveInterval = 50ms;
    options.keepAliveSlack = 10ms;
    Connection c(addressOf(service.databaseUrl()), options);
    ASSERT_TRUE(service.waitFor([&] {
        auto f = service.frames(1);
        return std::count(f.begin(), f.end(), "0") >= 2;
    }));
    EXPECT_EQ(service.opened(), 1);
}

TEST_F(ConnectionTest, WritesMadeWhileTheServiceIsDownGoOutOnceItIsUp) {
    ReservedPort down;
    const std::uint16_t port = down.port();
    Connection c(addressOf("http://127.0.0.1:" + std::to_string(port)), quickOptions(hostFile));
    for (int i = 1; i <= 3; ++i) c.put(kTestPath, {{"key", "v" + std::to_string(i)}});
    ASSERT_TRUE(eventually([&] { return c.pendingWrites() == 3 && c.attempts() >= 2; }));

    down.release();
    SkyvaultService::Options so;
    so.port = port;
    SkyvaultService service(so);
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 3; }));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(json(requests[1]), json(put(2, "v1")));
    EXPECT_EQ(json(requests[2]), json(put(3, "v2")));
    EXPECT_EQ(json(requests[3]), json(put(4, "v3")));
}

TEST_F(ConnectionTest, RefusedWritesAreReportedAndNotSentAgain) {
    SkyvaultService::Options so;
    so.onMessage = [](SkyvaultService::Peer& peer, const std::string& m) {
        auto r = SkyvaultService::requestNumber(m);
        bool isPut = m.find(R"("a":"p")") != std::string::npos;
        if (r && isPut) peer.send(SkyvaultService::reply(*r, "permission_denied", "\"rules\""));
        return isPut;
    };
    SkyvaultService service(so);
    ::testing::internal::CaptureStderr();
    Connection c(addressOf(service.databaseUrl()), quickOptions(hostFile));
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(
        eventually([&] { return c.pendingWrites() == 0 && service.requests().size() == 2; }));
    c.stop();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused the write at /data/test: permission_denied"), std::string::npos)
        << err;
    EXPECT_EQ(c.acknowledgedWrites(), 0u);
}

TEST_F(ConnectionTest, StopsAtOnceWhileStuckConnecting) {
    SkyvaultService::Options so;
    so.completeOpening = false;
    SkyvaultService service(so);
    auto options = quickOptions(hostFile);
    options.openTimeout = 60s;
    Connection c(addressOf(service.databaseUrl()), options);
    ASSERT_TRUE(service.waitFor([&] { return service.accepted() == 1; }));
    c.stop();
    EXPECT_EQ(c.state(), State::Stopped);
    c.put(kTestPath, kTestValue);  // goes nowhere, returns
    c.stop();                      // again: nothing happens
}

// A hostile or broken service costs a reconnect at most: after each of these, a write still
// reaches it and is acknowledged.
struct HostileCase {
    const char* name;
    std::function<void(SkyvaultService::Peer&)> act;
    bool reconnects;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeerTest : public ConnectionTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePeerTest, CostsAReconnectAtMost) {
    const auto& param = GetParam();
    SkyvaultService::Options so;
    so.onOpen = [&](SkyvaultService::Peer& peer) {
        if (peer.id() == 1) param.act(peer);
    };
    SkyvaultService service(so);
    auto options = quickOptions(hostFile);
    options.maxMessageBytes = 64 * 1024;
    Connection c(addressOf(service.databaseUrl()), options);
    ASSERT_TRUE(service.waitFor([&] { return service.opened() >= 1; }));
    c.put(kTestPath, kTestValue);
    ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));
    if (param.reconnects) {
        EXPECT_GE(service.opened(), 2);
    } else {
        EXPECT_EQ(service.opened(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePeerTest,
    ::testing::Values(
        HostileCase{"BadJson", [](auto& p) { p.send("{\"t\":\"d\", nope"); }, true},
        HostileCase{"DeeplyNested", [](auto& p) { p.send(std::string(5000, '[')); }, true},
        HostileCase{"UnknownMessage", [](auto& p) { p.send(R"({"t":"x","d":{"y":1}})"); }, false},
        HostileCase{"UnknownControl", [](auto& p) { p.send(R"({"t":"c","d":{"t":"z"}})"); }, false},
        HostileCase{"NotAnObject", [](auto& p) { p.send("[1,2,3]"); }, false},
        HostileCase{"ReplyToARequestNeverMade",
                    [](auto& p) { p.send(SkyvaultService::reply(999, "ok")); }, false},
        HostileCase{"ReplyWithATextNumber",
                    [](auto& p) { p.send(R"({"t":"d","d":{"r":"2","b":{"s":"ok"}}})"); }, false},
        HostileCase{
            "HelloOfWrongKinds",
            [](auto& p) { p.send(R"({"t":"c","d":{"t":"h","d":{"ts":"x","h":5,"s":[]}}})"); },
            false},
        HostileCase{"ResetToAHostileHost",
                    [](auto& p) { p.send(SkyvaultService::reset("evil.example/x\r\nHost: y")); },
                    false},
        HostileCase{"MessageOverTheLimit",
                    [](auto& p) { p.send("\"" + std::string(100 * 1024, 'x') + "\""); }, true},
        HostileCase{"PiecesOverTheLimit",
                    [](auto& p) {
                        p.send("9999");
                        for (int i = 0; i < 6; ++i) p.send(std::string(16384, 'x'));
                    },
                    true},
        HostileCase{"PiecesThatAreNotJson",
                    [](auto& p) {
                        p.send("2");
                        p.send("{\"t\":");
                        p.send("garbage");
                    },
                    true},
        HostileCase{"CloseInTheMiddleOfAFrame", [](auto& p) { p.dropMidFrame(); }, true},
        HostileCase{"DroppedRightAway", [](auto& p) { p.drop(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skyvault
