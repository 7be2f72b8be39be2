/*
 * Keeps a WebSocket to the service open on a thread of its own and delivers queued writes over it.
 * run() repeats connectOnce(), which resolves the host, opens a transport and reads until the
 * session ends; endSession() then clears the per-connection state and a timer sets the pause
 * before the next attempt. Frames pass through onFrame() to onMessage(), where a hello starts the
 * sending of pending writes and a reply settles one. put() posts its work to the loop and the
 * getters read atomics, so the loop's own state needs no lock.
 */
#include "platform/skyvault/Connection.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/skyvault/HostStore.h"

namespace skyvault {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// Makes a co_await store its error in `ec` instead of throwing. It keeps a reference, so `ec` must
// live until the operation ends.
auto withError(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Wall-clock time, not the steady Clock used for deadlines, because it is compared with the
// server's time.
std::int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The most counted pieces a receiver can be told of: the count travels in four digits.
constexpr std::size_t kMaxPieces = 9999;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "é" is C3 A9: C3 masks to C0
// and counts, A9 masks to 80 and does not, giving 1.
std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The addresses of a host name, by the system's resolver (run off the connection's thread).
std::vector<tcp::endpoint> lookUp(const std::string& name, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Asks only for address families this machine has configured, and takes the port as a number,
    // with no service name look-up.
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::vector<tcp::endpoint> found;
    // A failed look-up gives an empty list, which connectOnce() treats as a failed attempt.
    if (::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return found;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET || a->ai_family == AF_INET6) {
            tcp::endpoint e;
            // The copied socket address already holds the port, since getaddrinfo() was given it.
            // resize() then records the length that belongs to the family.
            std::memcpy(e.data(), a->ai_addr, a->ai_addrlen);
            e.resize(a->ai_addrlen);
            found.push_back(e);
        }
    }
    ::freeaddrinfo(list);
    return found;
}

// One WebSocket, plain or over TLS.
class Transport {
  public:
    virtual ~Transport() = default;
    // TCP, TLS when secure, then the WebSocket opening; all of it by the deadline.
    virtual asio::awaitable<error_code> open(const std::vector<tcp::endpoint>& endpoints,
                                             const HostPort& host, const std::string& target,
                                             const std::string& userAgent,
                                             Clock::time_point deadline,
                                             std::size_t maxMessage) = 0;
    // Reads one whole message, appended to `buffer`; the caller must consume it before the next
    // read. `text` tells a text message from a binary one.
    virtual asio::awaitable<error_code> read(beast::flat_buffer& buffer, bool& text) = 0;
    // `frame` must live until `done` runs.
    virtual void write(const std::string& frame, std::function<void(error_code)> done) = 0;
    // The closing handshake, bounded by `timeout`.
    virtual asio::awaitable<void> close(std::chrono::milliseconds timeout) = 0;
    // Drops the TCP connection; pending operations end with an error.
    virtual void abort() = 0;
};

// Next is the layer below the WebSocket: a bare TCP stream, or a TLS stream around one. The TLS
// steps in open() are compiled for the latter only.
template <class Next>
class WebSocketTransport final : public Transport {
    static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

  public:
    template <class... A>
    explicit WebSocketTransport(A&&... args) : ws_(std::forward<A>(args)...) {}

    asio::awaitable<error_code> open(const std::vector<tcp::endpoint>& endpoints,
                                     const HostPort& host, const std::string& target,
                                     const std::string& userAgent, Clock::time_point deadline,
                                     std::size_t maxMessage) override {
        error_code ec;
        auto& tcpLayer = beast::get_lowest_layer(ws_);
        // One expiry on the lowest layer covers the connect, the TLS handshake and the WebSocket
        // handshake together, so a slow step leaves less time for the next.
        tcpLayer.expires_at(deadline);
        co_await tcpLayer.async_connect(endpoints, withError(ec));
        if (ec) co_return ec;
        // Small frames, each wanted at once: no waiting to coalesce them.
        error_code ignored;
        tcpLayer.socket().set_option(tcp::no_delay(true), ignored);

        if constexpr (kTls) {
            SSL* handle = ws_.next_layer().native_handle();
            X509_VERIFY_PARAM* param = SSL_get0_param(handle);
            // Refuses certificate names with a wildcard inside a label, such as "f*.example.com";
            // "*.example.com" still matches.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            error_code notIp;
            asio::ip::make_address_v4(host.name, notIp);
            // An IPv4 literal must match an address in the certificate, and anything else must
            // match a host name. Both are set before the handshake, since verification happens
            // during it.
            bool named = notIp ? X509_VERIFY_PARAM_set1_host(param, host.name.c_str(), 0) == 1
                               : X509_VERIFY_PARAM_set1_ip_asc(param, host.name.c_str()) == 1;
            // Server name indication carries names only, never address literals.
            if (!named || (notIp && SSL_set_tlsext_host_name(handle, host.name.c_str()) != 1))
                co_return asio::error::make_error_code(asio::error::invalid_argument);
            ws_.next_layer().set_verify_mode(ssl::verify_peer);
            co_await ws_.next_layer().async_handshake(ssl::stream_base::client, withError(ec));
            if (ec) co_return ec;
        }

        // Runs when the upgrade request is built, so the header must be registered before the
        // handshake. The lambda holds its own copy of the text.
        ws_.set_option(websocket::stream_base::decorator([userAgent](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, userAgent);
        }));
        // A message above this size makes the read fail, which ends the session.
        ws_.read_message_max(maxMessage);
        // Each write leaves as one WebSocket frame, so the pieces made by framesFor() are not
        // split again.
        ws_.auto_fragment(false);
        ws_.text(true);
        co_await ws_.async_handshake(host.text(), target, withError(ec));
        if (ec) co_return ec;
        // The deadline was for opening only. Left in place, it would cut off reads on a healthy
        // connection once it passed.
        tcpLayer.expires_never();
        co_return ec;
    }

    asio::awaitable<error_code> read(beast::flat_buffer& buffer, bool& text) override {
        error_code ec;
        co_await ws_.async_read(buffer, withError(ec));
        text = ws_.got_text();
        co_return ec;
    }

    void write(const std::string& frame, std::function<void(error_code)> done) override {
        // asio::buffer() only points at the text and copies nothing, which is why the frame must
        // stay in place until `done`.
        ws_.async_write(asio::buffer(frame),
                        [done = std::move(done)](error_code ec, std::size_t) { done(ec); });
    }

    asio::awaitable<void> close(std::chrono::milliseconds timeout) override {
        // A peer that does not answer the close frame is given up after `timeout`; the TCP
        // connection is dropped either way.
        beast::get_lowest_layer(ws_).expires_after(timeout);
        error_code ec;
        co_await ws_.async_close(websocket::close_code::normal, withError(ec));
        abort();
    }

    void abort() override { beast::get_lowest_layer(ws_).close(); }

  private:
    websocket::stream<Next> ws_;
};

using PlainTransport = WebSocketTransport<beast::tcp_stream>;
using SecureTransport = WebSocketTransport<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

// Holds all the state behind Connection. The coroutine, timers and handlers run on one thread,
// which also calls ioc.run().
struct Connection::Impl {
    // Name look-ups run on short threads of their own (the system resolver cannot be
    // interrupted); they hand their result back only while the loop still exists.
    struct Gate {
        // Held while a look-up thread checks `open` and posts. Once stop() has cleared `open`
        // under it, no look-up can touch the io_context, even one that ends much later.
        std::mutex mutex;
        bool open = true;
    };
    // The timer is both the time limit and the wake-up signal: cancelling it ends the wait in
    // resolve(). `done` tells a result from a timeout.
    struct Lookup {
        explicit Lookup(asio::io_context& ioc) : timer(ioc) {}
        asio::steady_timer timer;
        std::vector<tcp::endpoint> found;
        bool done = false;
    };
    // One opened connection. Write completions hold it, so frames outlive their writes.
    struct Session {
        std::shared_ptr<Transport> transport;
        // The front frame is the one being written, so it is removed only after its write
        // completes.
        std::deque<std::string> outbox;
        bool writing = false;
        bool open = true;
        // Lets a keep-alive handler notice that it was armed for an earlier session.
        std::uint64_t generation = 0;
    };
    // `body` is kept so the write can be sent again after a reconnect; `path` serves the log
    // messages.
    struct Write {
        std::string path;
        std::string body;
    };
    // What the read loop does after a frame: go on, leave at once, or leave after a closing
    // handshake. Whether to reconnect is decided in run() from `shutDown`.
    enum class Next { Read, Drop, Close };

    Impl(ServiceAddress a, ConnectionOptions o)
        : address(std::move(a)), options(std::move(o)), hostStore(options.hostFile) {
        error_code ignored;  // without trusted roots every TLS peer is refused, which is safe
        tls.set_default_verify_paths(ignored);
        tls.set_verify_mode(ssl::verify_peer);
        SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
        kept = hostStore.load(address);
        // A host kept from an earlier run takes precedence over the configured one.
        host = kept.value_or(address.host);
        // This only queues the coroutine. It starts when the thread below calls ioc.run(), after
        // the members it uses are set.
        asio::co_spawn(ioc, run(), [](std::exception_ptr) {});
        thread = std::thread([this] {
            // A handler that throws (out of memory) loses its own work, not the thread.
            for (;;) {
                try {
                    ioc.run();
                    return;
                } catch (const std::exception&) {
                }
            }
        });
    }

    ~Impl() { stop(); }

    // Closes the gate, stops the loop, then waits for the thread. The lock makes a second caller
    // wait until the first has finished, and the exchange then turns its call into a no-op.
    void stop() {
        std::lock_guard lock(stopMutex);
        if (stopped.exchange(true)) return;
        {
            std::lock_guard g(gate->mutex);
            gate->open = false;
        }
        ioc.stop();
        if (thread.joinable()) {
            // A thread cannot join itself, so a stop() from one of the loop's own handlers
            // detaches instead.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
        // Set after the join so the loop cannot overwrite it. ShutDown is kept, since it says that
        // the service ended the connection.
        if (state != State::ShutDown) state = State::Stopped;
    }

    // ---- the loop, on the connection's thread only ----

    asio::awaitable<void> run() {
        while (!shutDown) {
            try {
                co_await connectOnce();
            } catch (const std::exception&) {
                // Out of memory or threads: treat it as a failed attempt.
            }
            // Runs after every attempt, including one that failed before a session existed, so the
            // next attempt starts with clean state.
            endSession();
            if (shutDown) break;
            std::chrono::milliseconds delay{0};
            if (reconnectAtOnce) {
                reconnectAtOnce = false;
            } else {
                // endSession() has just zeroed `failures` if the hello arrived. A connection lost
                // after its hello thus waits backoffDelay(1, ...), while the third failed attempt
                // in a row waits backoffDelay(3, ...).
                delay = backoffDelay(++failures, options.backoffInitial, options.backoffMaximum);
            }
            state = State::Waiting;
            backoffTimer.expires_after(delay);
            error_code ec;
            co_await backoffTimer.async_wait(withError(ec));
        }
        state = State::ShutDown;
    }

    // Gives the host's endpoints, or an empty list on failure or when the deadline passes. An IPv4
    // literal needs no look-up and no thread.
    asio::awaitable<std::vector<tcp::endpoint>> resolve(const HostPort& h,
                                                        Clock::time_point deadline) {
        std::uint16_t port = address.portFor(h);
        error_code ec;
        auto ip = asio::ip::make_address_v4(h.name, ec);
        if (!ec) co_return std::vector<tcp::endpoint>{tcp::endpoint(ip, port)};

        auto lookup = std::make_shared<Lookup>(ioc);
        lookup->timer.expires_at(deadline);
        // The thread holds the gate by shared_ptr and the Lookup by weak_ptr. It may outlive both
        // this coroutine and the Impl, and a result that comes after the deadline is dropped.
        std::thread([gate = gate, weak = std::weak_ptr<Lookup>(lookup), name = h.name, port,
                     executor = ioc.get_executor()] {
            auto found = lookUp(name, port);
            std::lock_guard lock(gate->mutex);
            if (!gate->open) return;
            asio::post(executor, [weak, found = std::move(found)]() mutable {
                if (auto l = weak.lock()) {
                    l->found = std::move(found);
                    l->done = true;
                    l->timer.cancel();
                }
            });
        }).detach();
        // The posted handler runs on this same thread, so it cannot run before the wait has
        // started and its cancel is not lost.
        co_await lookup->timer.async_wait(withError(ec));
        co_return lookup->done ? std::move(lookup->found) : std::vector<tcp::endpoint>{};
    }

    asio::awaitable<void> connectOnce() {
        ++attempts;
        state = State::Connecting;
        // Shared by the name look-up and open(): if resolving takes 3 seconds, opening has 3
        // seconds less.
        auto deadline = Clock::now() + options.openTimeout;
        auto endpoints = co_await resolve(host, deadline);
        if (endpoints.empty()) co_return;

        auto s = std::make_shared<Session>();
        s->generation = ++generation;
        if (address.secure) {
            s->transport = std::make_shared<SecureTransport>(ioc, tls);
        } else {
            s->transport = std::make_shared<PlainTransport>(ioc);
        }
        // Passes the session text from the last hello, which is empty until one has arrived.
        error_code ec =
            co_await s->transport->open(endpoints, host, openingTarget(address, lastSession),
                                        options.userAgent, deadline, options.maxMessageBytes);
        if (ec) {
            s->transport->abort();
            co_return;
        }
        // Set only after a successful opening; until then sendText() drops what it is given.
        session = s;
        state = State::Open;
        armKeepAlive(Clock::now() + options.keepAliveInterval);

        beast::flat_buffer buffer;
        for (;;) {
            bool text = true;
            ec = co_await s->transport->read(buffer, text);
            if (ec || !s->open) break;
            noteFrame();
            Next next = Next::Read;
            // Binary messages are not parsed, but they have already pushed the keep-alive back.
            if (text) {
                auto data = buffer.data();
                next =
                    onFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
            }
            // The view given to onFrame() points into this buffer, so it is emptied only
            // afterwards. Without this the next message would be appended to the old one.
            buffer.consume(buffer.size());
            if (next == Next::Close) co_await s->transport->close(options.closeTimeout);
            if (next != Next::Read) break;
        }
    }

    void endSession() {
        if (session) {
            // Cleared before the abort, so the handler of a write still under way returns without
            // touching the connection's state.
            session->open = false;
            session->transport->abort();
            session.reset();
        }
        if (ready) failures = 0;  // a connection that got as far as the hello
        ready = false;
        // Replies to these requests can no longer come. Their writes stay in `pending`, and
        // afterHello() sends them again under new request numbers.
        inFlight.clear();
        piecesLeft = 0;
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(joined);
        keepAliveTimer.cancel();
    }

    // Joins messages that arrive in pieces. After an announcement of 3, the next three frames are
    // appended to `joined`, and the third brings piecesLeft to 0 and passes the whole text to
    // onMessage().
    Next onFrame(std::string_view frame) {
        if (piecesLeft > 0) {
            // The transport limits single messages only, so the joined text needs its own check
            // before it grows.
            if (joined.size() + frame.size() > options.maxMessageBytes) return Next::Drop;
            joined.append(frame);
            if (--piecesLeft > 0) return Next::Read;
            std::string message;
            message.swap(joined);
            return onMessage(message);
        }
        if (auto n = announcedPieces(frame)) {
            piecesLeft = *n;
            joined.clear();
            return Next::Read;
        }
        return onMessage(frame);
    }

    Next onMessage(std::string_view text) {
        Incoming in = parseIncoming(text);
        switch (in.kind) {
            case Incoming::Kind::Malformed:
                return Next::Drop;
            case Incoming::Kind::Hello:
                // Server time minus local time in milliseconds: a server at 5000 with a local
                // clock at 4200 gives 800.
                if (in.serverTime) offset = *in.serverTime - nowMilliseconds();
                if (in.host) adoptHost(*in.host);
                // An empty or overlong session text is ignored and the previous one stays in use.
                if (!in.session.empty() && in.session.size() <= 256) lastSession = in.session;
                resetSinceHello = false;
                // A repeated hello on the same connection refreshes the values above but must not
                // send the pending writes twice.
                if (!ready) {
                    ready = true;
                    state = State::Ready;
                    afterHello();
                }
                return Next::Read;
            case Incoming::Kind::Reset:
                if (!in.host) return Next::Read;
                adoptHost(*in.host);
                // Straight to the new host, unless resets keep coming without a hello.
                reconnectAtOnce = !resetSinceHello;
                // The first reset finds this false and reconnects at once. A second one before any
                // hello finds it true and goes through the backoff, so two hosts pointing at each
                // other cannot cause a tight loop.
                resetSinceHello = true;
                return Next::Drop;
            case Incoming::Kind::Shutdown:
                // Makes run() leave its loop after this session, and put() refuses new writes once
                // the state is ShutDown.
                shutDown = true;
                std::fprintf(stderr,
                             "Skyvault: the service shut the connection (%s); no more writes are "
                             "sent in this run\n",
                             printable(in.detail).c_str());
                return Next::Close;
            case Incoming::Kind::Reply:
                onReply(in);
                return Next::Read;
            case Incoming::Kind::Other:
                return Next::Read;
        }
        return Next::Read;
    }

    void onReply(const Incoming& in) {
        auto it = inFlight.find(in.request);
        if (it == inFlight.end()) return;  // a request never made on this connection
        std::uint64_t writeId = it->second;
        inFlight.erase(it);
        auto w = pending.find(writeId);
        // Write 0 marks the stats request, which has no entry in `pending`; real writes are
        // numbered from 1.
        if (writeId == 0 || w == pending.end()) return;
        if (in.status == "ok") {
            ++acknowledged;
        } else {
            // Refused for good (rules, a bad path): sending it again would be refused again.
            std::fprintf(stderr, "Skyvault: the service refused the write at %s: %s %s\n",
                         printable(w->second.path).c_str(), printable(in.status, 60).c_str(),
                         printable(in.detail).c_str());
        }
        // Accepted and refused writes both leave the queue, but only accepted ones count as
        // acknowledged.
        pending.erase(w);
        pendingCount = pending.size();
    }

    // Stats go out once per Connection object, not once per connection. The map is ordered by
    // write number, so pending writes are sent in the order they were made. A write whose reply
    // was lost is sent again.
    void afterHello() {
        if (!statsSent) {
            statsSent = true;
            sendRequest("s", statsBody(), 0);
        }
        for (const auto& [id, w] : pending) sendRequest("p", w.body, id);
    }

    void onPut(const std::vector<std::string>& segments,
               const std::map<std::string, std::string>& value) {
        Write w{pathText(segments), putBody(segments, value)};
        // A text has at most as many characters as bytes, so the cheap size test spares most
        // writes the full count.
        if (w.body.size() > kPieceCharacters * kMaxPieces &&
            characterCount(w.body) > kPieceCharacters * kMaxPieces) {
            std::fprintf(stderr, "Skyvault: a write at %s is too large to send\n",
                         printable(w.path).c_str());
            return;
        }
        std::uint64_t id = nextWrite++;
        auto [it, _] = pending.emplace(id, std::move(w));
        pendingCount = pending.size();
        // Before the hello the write just waits in `pending`, and afterHello() sends it.
        if (ready) sendRequest("p", it->second.body, id);
    }

    void sendRequest(std::string_view action, const std::string& body, std::uint64_t writeId) {
        std::uint64_t r = nextRequest++;
        inFlight[r] = writeId;
        sendText(requestMessage(r, action, body));
    }

    // Queues a text as one frame, or as the frames from framesFor() when it is longer than a
    // piece. Without an open session the text is dropped, which loses no write because `pending`
    // still has it.
    void sendText(std::string text) {
        if (!session || !session->open) return;
        // Compares bytes with a limit in characters: a text that passes is surely short enough,
        // and any other goes to framesFor().
        if (text.size() <= kPieceCharacters) {
            session->outbox.push_back(std::move(text));
        } else {
            for (auto& f : framesFor(text)) session->outbox.push_back(std::move(f));
        }
        flush(session);
    }

    // Starts the next write unless one is under way, because a Beast stream allows one async_write
    // at a time. Each completion calls flush() again, so the outbox drains in order.
    void flush(const std::shared_ptr<Session>& s) {
        if (s->writing || s->outbox.empty() || !s->open) return;
        s->writing = true;
        // Appending to a deque leaves references to its elements valid, so frames can be queued
        // while the front one is being written.
        s->transport->write(s->outbox.front(), [this, s](error_code ec) {
            s->writing = false;
            if (!s->open) return;
            if (ec) {
                s->transport->abort();  // the read ends with an error and the session with it
                return;
            }
            s->outbox.pop_front();
            noteFrame();
            flush(s);
        });
    }

    void armKeepAlive(Clock::time_point at) {
        keepAliveAt = at;
        // Setting a new expiry cancels the wait before it, whose handler then returns on the
        // error.
        keepAliveTimer.expires_at(at);
        keepAliveTimer.async_wait([this, g = generation](error_code ec) {
            if (ec || !session || !session->open || session->generation != g) return;
            // The keep-alive frame. It goes through the outbox like any other, so it cannot
            // overlap a write.
            sendText("0");
            armKeepAlive(Clock::now() + options.keepAliveInterval);
        });
    }

    // Every frame sent or received pushes the keep-alive back, when that moves it enough.
    void noteFrame() {
        if (!session || !session->open) return;
        auto candidate = Clock::now() + options.keepAliveInterval;
        if (movesKeepAlive(keepAliveAt, candidate, options.keepAliveSlack)) armKeepAlive(candidate);
    }

    void adoptHost(const HostPort& h) {
        // Takes effect at the next attempt; an open connection stays where it is.
        host = h;
        // `kept` changes only after a successful save, so a failed one is tried again the next
        // time a host is adopted.
        if (kept != h && hostStore.save(address, h)) kept = h;
    }

    ServiceAddress address;
    ConnectionOptions options;
    HostStore hostStore;
    // Declared before the loop so it outlives every stream made from it.
    ssl::context tls{ssl::context::tls_client};
    asio::io_context ioc{1};
    // The timers are declared after the loop and so are destroyed before it, as they need its
    // services.
    asio::steady_timer backoffTimer{ioc};
    asio::steady_timer keepAliveTimer{ioc};
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::thread thread;
    std::mutex stopMutex;
    std::atomic<bool> stopped{false};

    // Loop state: touched on the connection's thread only.
    HostPort host;
    std::optional<HostPort> kept;  // what the host file holds
    std::shared_ptr<Session> session;
    std::uint64_t generation = 0;
    bool ready = false;
    bool statsSent = false;
    bool shutDown = false;
    bool reconnectAtOnce = false;
    bool resetSinceHello = false;
    int failures = 0;
    // Not reset between connections, so a request number is not used twice in one run.
    std::uint64_t nextRequest = 1;
    std::uint64_t nextWrite = 1;
    std::map<std::uint64_t, Write> pending;           // writes not yet acknowledged, in order made
    std::map<std::uint64_t, std::uint64_t> inFlight;  // request number -> write (0: stats)
    std::string lastSession;
    // Above 0 while a message in pieces is being received; the next frame is then data, not an
    // announcement.
    std::size_t piecesLeft = 0;
    std::string joined;
    Clock::time_point keepAliveAt;

    // Seen from other threads.
    std::atomic<State> state{State::Connecting};
    std::atomic<std::uint64_t> acknowledged{0};
    std::atomic<std::uint64_t> attempts{0};
    // Copies the size of `pending`, since the map itself may not be read from other threads.
    std::atomic<std::size_t> pendingCount{0};
    std::atomic<std::int64_t> offset{0};
};

Connection::Connection(ServiceAddress address, ConnectionOptions options)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(options))) {}

// Destroying the Impl calls stop(), so no separate call is needed beforehand.
Connection::~Connection() = default;

// Returns at once; the write is built and queued later on the loop's thread. pendingWrites()
// therefore does not count it until onPut() has run. After a stop or a shutdown by the service the
// write is dropped without a message.
void Connection::put(std::vector<std::string> segments, std::map<std::string, std::string> value) {
    State s = impl_->state.load();
    if (impl_->stopped || s == State::ShutDown) return;
    asio::post(impl_->ioc, [impl = impl_.get(), segments = std::move(segments),
                            value = std::move(value)] { impl->onPut(segments, value); });
}

void Connection::stop() { impl_->stop(); }

Connection::State Connection::state() const { return impl_->state.load(); }
std::uint64_t Connection::acknowledgedWrites() const { return impl_->acknowledged.load(); }
std::size_t Connection::pendingWrites() const { return impl_->pendingCount.load(); }
std::int64_t Connection::serverTimeOffset() const { return impl_->offset.load(); }
std::uint64_t Connection::attempts() const { return impl_->attempts.load(); }

}  // namespace skyvault
