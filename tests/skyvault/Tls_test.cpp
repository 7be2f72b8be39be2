// Secure connections: the service's certificate must chain to a trusted root (the system's
// store, which SSL_CERT_FILE replaces here) and name the host dialled.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/skyvault/TestSupport.h"

namespace skyvault {
namespace {

using namespace std::chrono_literals;
using testing::addressOf;
using testing::eventually;
using testing::quickOptions;
using testing::ScratchFolder;
using testing::SkyvaultService;

struct TlsCase {
    const char* name;
    std::vector<std::string> certificateNames;
    std::string dialledHost;
    bool trusted;  // the test CA is the trusted root
    bool accepted;
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class TlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsTest, OnlyAVerifiedPeerIsSpokenTo) {
    const auto& param = GetParam();
    ScratchFolder dir;
    std::filesystem::create_directories(dir.file("service"));
    std::filesystem::create_directories(dir.file("stranger"));
    auto certs = testing::makeTestCertificates(dir.file("service"), param.certificateNames);
    auto stranger = testing::makeTestCertificates(dir.file("stranger"), {"DNS:localhost"});
    ::setenv("SSL_CERT_FILE", (param.trusted ? certs.caFile : stranger.caFile).c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir.file("no-such-folder").c_str(), 1);

    SkyvaultService::Options so;
    so.tls = true;
    so.certificateFile = certs.certificateFile;
    so.keyFile = certs.keyFile;
    SkyvaultService service(so);
    auto address = addressOf("https://" + param.dialledHost + ":" + std::to_string(service.port()));
    ASSERT_TRUE(address.secure);
    Connection c(address, quickOptions(dir.file("host")));
    c.put({"data", "test"}, {{"key", "value"}});

    if (param.accepted) {
        ASSERT_TRUE(eventually([&] { return c.acknowledgedWrites() == 1; }));
        EXPECT_EQ(service.openings().at(0).host,
                  param.dialledHost + ":" + std::to_string(service.port()));
    } else {
        ASSERT_TRUE(service.waitFor([&] { return service.tlsFailures() >= 2; }));
        EXPECT_EQ(service.opened(), 0);
        EXPECT_TRUE(service.allMessages().empty());
        EXPECT_EQ(c.pendingWrites(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsTest,
    ::testing::Values(
        TlsCase{"TrustedAndNamed", {"DNS:localhost"}, "localhost", true, true},
        TlsCase{"AnotherHostName", {"DNS:other.example"}, "localhost", true, false},
        TlsCase{"UntrustedRoot", {"DNS:localhost"}, "localhost", false, false},
        TlsCase{"WildcardDoesNotCoverTheName", {"DNS:*.localhost"}, "localhost", true, false},
        TlsCase{"AddressInTheCertificate", {"IP:127.0.0.1"}, "127.0.0.1", true, true},
        TlsCase{"NameCertificateForAnAddress", {"DNS:localhost"}, "127.0.0.1", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skyvault
