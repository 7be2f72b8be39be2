#pragma once

// Helpers shared by the client's tests: a scratch folder, quick timings, JSON comparison.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/skyvault/Connection.h"
#include "platform/skyvault/Protocol.h"
#include "tests/support/SkyvaultService.h"

namespace skyvault::testing {

using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyvault-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A loopback port that refuses connections and that no other test can take meanwhile: the
// socket is bound but never listens. (A port freed by a closed service could be taken by a
// service of a test running beside this one.)
class ReservedPort {
  public:
    ReservedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot reserve a loopback port");
        port_ = ntohs(a.sin_port);
    }
    ~ReservedPort() { release(); }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    std::uint16_t port() const { return port_; }
    // Frees the port, for a service that starts on it right away.
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Timings short enough that no test waits long; nothing fires on its own unless asked.
inline ConnectionOptions quickOptions(const std::string& hostFile) {
    ConnectionOptions o;
    o.openTimeout = 2s;
    o.keepAliveInterval = 60s;
    o.keepAliveSlack = 5s;
    o.backoffInitial = 10ms;
    o.backoffMaximum = 50ms;
    o.closeTimeout = 500ms;
    o.hostFile = hostFile;
    o.userAgent = "Skyvault/5/test";
    return o;
}

inline ServiceAddress addressOf(const std::string& url) {
    auto a = parseDatabaseAddress(url);
    if (!a.address) throw std::runtime_error("test address: " + a.problem);
    return *a.address;
}

inline boost::json::value json(const std::string& text) { return boost::json::parse(text); }

// Waits for a condition on anything (not only the service's records).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace skyvault::testing
