#pragma once

// Helpers shared by the client's tests: a scratch folder, quick timings, JSON comparison.

#include <gtest/gtest.h>
#include <stdlib.h>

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
