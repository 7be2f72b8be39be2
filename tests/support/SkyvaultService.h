#pragma once

// A small stand-in for the realtime database service, for tests and benchmarks: a WebSocket
// server (plain or TLS) on 127.0.0.1 at an ephemeral port, on a thread of its own. It says
// hello, acknowledges requests, joins counted pieces, records what it sees, and lets a test
// script the rest (resets, shutdowns, hostile frames, dropped connections). It stops by
// itself after its lifetime, and when destroyed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skyvault::testing {

class SkyvaultService {
  public:
    // One connection, as the service's thread sees it. Its calls are for the service's
    // callbacks (they run on that thread); other threads use SkyvaultService::send/drop.
    class Peer {
      public:
        virtual ~Peer() = default;
        virtual int id() const = 0;
        virtual void send(std::string text) = 0;
        // The count, then pieces of at most `pieceBytes` bytes.
        virtual void sendInPieces(const std::string& text, std::size_t pieceBytes) = 0;
        // Drops the TCP connection at once.
        virtual void drop() = 0;
        // Sends the start of a text frame that promises more bytes than follow, then drops.
        virtual void dropMidFrame() = 0;
    };

    struct Options {
        // 0: an ephemeral port.
        std::uint16_t port = 0;
        bool tls = false;
        std::string certificateFile;  // PEM, for tls
        std::string keyFile;          // PEM, for tls
        // False: accept TCP connections and never answer (an opening that never completes).
        bool completeOpening = true;
        // Send the hello as soon as a connection opens.
        bool hello = true;
        // "h" of the hello; empty means this service's own host().
        std::string helloHost;
        // Reply "ok" to every request.
        bool acknowledge = true;
        std::chrono::seconds lifetime{60};
        // After the hello (if any) of each connection.
        std::function<void(Peer&)> onOpen;
        // Each message received (pieces joined). Return true to take it over: no reply is
        // then sent for it.
        std::function<bool(Peer&, const std::string&)> onMessage;
    };

    struct Opening {
        int connection = 0;
        std::string target;
        std::string userAgent;
        std::string host;
    };

    explicit SkyvaultService(Options options);
    SkyvaultService() : SkyvaultService(Options{}) {}
    ~SkyvaultService();
    SkyvaultService(const SkyvaultService&) = delete;
    SkyvaultService& operator=(const SkyvaultService&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>"
    std::string host() const;
    // "http://127.0.0.1:<port>" (plain) or "https://localhost:<port>" (tls).
    std::string databaseUrl() const;

    // Writes a service configuration file naming this service, for a test that points a
    // whole app run at it (skyvault::App::setConfigurationFile, or a resources folder).
    void writeConfigurationFile(const std::string& path) const;

    // TCP connections accepted, WebSocket openings completed, TLS handshakes that failed.
    int accepted() const;
    int opened() const;
    int tlsFailures() const;
    std::vector<Opening> openings() const;
    // What a connection sent: every frame as it came, and the messages with pieces joined.
    std::vector<std::string> frames(int connection) const;
    std::vector<std::string> messages(int connection) const;
    // Every message of every connection, in the order received.
    std::vector<std::string> allMessages() const;
    // Requests (messages with "t" = "d") of every connection, in the order received.
    std::vector<std::string> requests() const;

    // Polls `condition` until it holds or `limit` passes; true when it held.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // From any thread: a text frame to, or the end of, an open connection.
    void send(int connection, std::string text);
    void drop(int connection);

    // Messages of the service.
    static std::string hello(const std::string& host, const std::string& session,
                             std::int64_t serverTimeMs);
    static std::string reset(const std::string& host);
    static std::string shutdown(const std::string& reason);
    static std::string reply(std::uint64_t request, const std::string& status,
                             const std::string& dataJson = "\"\"");
    // "r" of a request message; nothing when the text is not one.
    static std::optional<std::uint64_t> requestNumber(const std::string& message);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

// A test certificate authority and a server certificate it signs, written as PEM files.
struct TestCertificates {
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;
};
// `names` are subject alternative names: "DNS:localhost", "IP:127.0.0.1".
TestCertificates makeTestCertificates(const std::string& folder,
                                      const std::vector<std::string>& names);

}  // namespace skyvault::testing
