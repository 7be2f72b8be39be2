#pragma once

// The client's one connection to the service, run on a thread of its own. Writes are handed
// over with put() and kept until the service acknowledges them; the connection opens, says
// nothing until the service's hello, then sends the stats request (first connection only)
// and every write not yet acknowledged, in the order made. It reconnects with growing
// back-off, follows the service's resets, stops for good on its shutdown, and never calls
// back into the app.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/skyvault/Protocol.h"

namespace skyvault {

struct ConnectionOptions {
    // An opening (name look-up, TCP, TLS, WebSocket) not done within this is given up.
    std::chrono::milliseconds openTimeout{30'000};
    // The keep-alive "0" goes out this long after the last frame either way...
    std::chrono::milliseconds keepAliveInterval{45'000};
    // ...when a frame moves its next firing by more than this.
    std::chrono::milliseconds keepAliveSlack{5'000};
    // Back-off between failed attempts: doubled from the initial delay up to the maximum.
    std::chrono::milliseconds backoffInitial{1'000};
    std::chrono::milliseconds backoffMaximum{30'000};
    // How long a closing handshake may take when the service shuts the connection.
    std::chrono::milliseconds closeTimeout{5'000};
    // Largest message taken from the service, as one frame or joined from pieces.
    std::size_t maxMessageBytes = std::size_t{8} << 20;
    // Where the service's host is kept across runs; empty keeps nothing.
    std::string hostFile;
    std::string userAgent;
};

class Connection {
  public:
    enum class State {
        Connecting,  // opening a connection
        Open,        // open, waiting for the service's hello
        Ready,       // hello received: writes go out at once
        Waiting,     // between attempts
        ShutDown,    // the service shut the connection; no more attempts in this process
        Stopped      // stop() was called
    };

    Connection(ServiceAddress address, ConnectionOptions options);
    // Stops the thread; pending writes are dropped.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Hands a write over to the connection's thread and returns at once.
    void put(std::vector<std::string> segments, std::map<std::string, std::string> value);
    // Ends the connection and joins its thread; idempotent. Writes after it go nowhere.
    void stop();

    // What the connection is doing, for tests, benchmarks and diagnostics. Thread-safe.
    State state() const;
    std::uint64_t acknowledgedWrites() const;
    std::size_t pendingWrites() const;
    // The service's clock minus ours, from the last hello, in milliseconds.
    std::int64_t serverTimeOffset() const;
    // How many times an opening was started.
    std::uint64_t attempts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace skyvault
