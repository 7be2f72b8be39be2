/*
 * Runs a scripted WebSocket server on one background thread, where coroutines accept connections,
 * complete the openings and read frames until each connection ends. Every frame is recorded,
 * counted pieces are joined into messages, and each message goes first to the test's callback and
 * then, unless that took it over, to an automatic reply. Outgoing text passes through a queue per
 * connection, which keeps writes in order and one at a time. Test threads read the records under a
 * mutex and reach connections only by posting work to the server's thread.
 */
#include "tests/support/SkyvaultService.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

namespace skyvault::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
// Makes an awaited operation store its failure in `ec` instead of throwing, so a closed connection
// ends a coroutine by a plain check.
auto withError(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Accepts one to four digits with a value above zero, so "12" announces twelve pieces while "0" is
// left for the keep-alive test. The length limit also keeps std::stoi from overflowing.
bool isCount(const std::string& frame) {
    if (frame.empty() || frame.size() > 4) return false;
    for (char c : frame)
        if (c < '0' || c > '9') return false;
    return std::stoi(frame) > 0;
}
}  // namespace

// State in two groups. The sockets, peers and nextId belong to the thread that runs `ioc` and need
// no lock; the counters and records from `accepted` to `all` are shared with test threads and are
// touched only under `mutex`.
struct SkyvaultService::Impl {
    Options options;
    ssl::context tls{ssl::context::tls_server};
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::steady_timer lifetime{ioc};
    std::thread thread;
    std::vector<tcp::socket> silent;  // connections held open without an answer
    std::map<int, std::shared_ptr<Peer>> peers;
    int nextId = 1;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    int accepted = 0, opened = 0, tlsFailures = 0;
    std::vector<Opening> openings;
    std::map<int, std::vector<std::string>> frames, messages;
    std::vector<std::string> all;

    // Changes the shared records under the lock, then wakes the waiters after releasing it so that
    // they can take it at once. `fn` must not call record() or a public getter, because the mutex
    // is not recursive.
    template <class Fn>
    void record(Fn fn) {
        {
            std::lock_guard lock(mutex);
            fn();
        }
        changed.notify_all();
    }

    asio::awaitable<void> acceptLoop();
    template <class Next>
    asio::awaitable<void> serve(std::shared_ptr<websocket::stream<Next>> ws, int id);
};

namespace {

// The sending side of one connection, for plain and TLS streams alike. It has no lock, so its
// methods must run on the service's thread.
template <class Next>
class PeerImpl final : public SkyvaultService::Peer,
                       public std::enable_shared_from_this<PeerImpl<Next>> {
  public:
    PeerImpl(std::shared_ptr<websocket::stream<Next>> ws, int id) : ws_(std::move(ws)), id_(id) {}

    int id() const override { return id_; }

    void send(std::string text) override {
        // Once a drop is under way, later sends are silently discarded.
        if (closing_) return;
        outbox_.push_back({std::move(text), false});
        flush();
    }

    void sendInPieces(const std::string& text, std::size_t pieceBytes) override {
        // Rounds up: 10 bytes in pieces of 4 give (10 + 3) / 4 = 3, so "3" is sent, then 4, 4 and
        // 2 bytes. `pieceBytes` must be above zero.
        std::size_t count = (text.size() + pieceBytes - 1) / pieceBytes;
        send(std::to_string(count));
        for (std::size_t i = 0; i < count; ++i) send(text.substr(i * pieceBytes, pieceBytes));
    }

    void drop() override {
        closing_ = true;
        // Closes the socket under the TLS and WebSocket layers, so the client gets no close frame.
        // Text still queued is lost, and the pending read in serve() fails, which ends that
        // coroutine.
        beast::get_lowest_layer(*ws_).close();
    }

    void dropMidFrame() override {
        if (closing_) return;
        // After what is queued: a text frame of 100 bytes, of which 10 come.
        outbox_.push_back({"\x81\x64" + std::string(10, 'x'), true});
        // Set after the frame is queued: flush() does not look at this flag, so everything queued
        // earlier still goes out before the broken frame.
        closing_ = true;
        flush();
    }

  private:
    struct Out {
        std::string bytes;
        bool rawThenDrop;  // written under the WebSocket layer, then the connection dropped
    };

    // Starts the write of the front entry unless one is running; the completion handler removes it
    // and calls flush() again until the queue is empty. The stream allows just one write at a
    // time, which `writing_` ensures.
    void flush() {
        if (writing_ || outbox_.empty()) return;
        writing_ = true;
        // The handler holds a shared pointer to the peer, so the stream and the buffer being
        // written outlive serve(). The entry stays at the front until its write is done, and
        // adding to the back of a deque does not move it.
        auto done = [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return;
            if (self->outbox_.front().rawThenDrop) {
                beast::get_lowest_layer(*self->ws_).close();
                return;
            }
            self->outbox_.pop_front();
            self->flush();
        };
        if (outbox_.front().rawThenDrop) {
            // Bypasses the WebSocket layer, which would otherwise wrap these bytes in a correct
            // frame of its own. With TLS they are still encrypted.
            asio::async_write(ws_->next_layer(), asio::buffer(outbox_.front().bytes), done);
        } else {
            ws_->async_write(asio::buffer(outbox_.front().bytes), done);
        }
    }

    std::shared_ptr<websocket::stream<Next>> ws_;
    int id_;
    std::deque<Out> outbox_;
    bool writing_ = false;
    bool closing_ = false;
};

}  // namespace

asio::awaitable<void> SkyvaultService::Impl::acceptLoop() {
    for (;;) {
        error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(withError(ec));
        // An accept error ends the loop for good; connections already open go on.
        if (ec) co_return;
        // Numbers start at 1 and are given before any handshake, so a connection whose TLS or
        // WebSocket opening fails uses one up too.
        int id = nextId++;
        socket.set_option(tcp::no_delay(true), ec);
        record([&] { ++accepted; });
        if (!options.completeOpening) {
            // Keeping the socket here holds the connection open; it would close when the local
            // variable went out of scope.
            silent.push_back(std::move(socket));
            continue;
        }
        if (options.tls) {
            auto ws = std::make_shared<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(
                std::move(socket), tls);
            // Each connection gets its own coroutine, so a slow handshake does not hold up the
            // next accept.
            asio::co_spawn(ioc, serve(ws, id), asio::detached);
        } else {
            auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(socket));
            asio::co_spawn(ioc, serve(ws, id), asio::detached);
        }
    }
}

template <class Next>
asio::awaitable<void> SkyvaultService::Impl::serve(std::shared_ptr<websocket::stream<Next>> ws,
                                                   int id) {
    error_code ec;
    // A plain TCP stream has no handshake to call, so this branch is compiled for the TLS stream
    // only.
    if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
        co_await ws->next_layer().async_handshake(ssl::stream_base::server, withError(ec));
        if (ec) {
            record([&] { ++tlsFailures; });
            co_return;
        }
    }
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // The HTTP upgrade request is read here rather than by async_accept, so that its target and
    // headers can be recorded below.
    co_await http::async_read(ws->next_layer(), buffer, request, withError(ec));
    if (ec) co_return;
    co_await ws->async_accept(request, withError(ec));
    if (ec) co_return;
    ws->text(true);
    // Sends each message as a single frame, whatever its size.
    ws->auto_fragment(false);
    // 64 << 20 is 67,108,864 bytes, or 64 MiB; a larger message fails the read and ends the
    // connection.
    ws->read_message_max(64u << 20);
    // Nothing suspends between this record and the first read. A test that sees opened() rise can
    // therefore call send() at once: the posted work runs after the peer is registered and the
    // hello is queued.
    record([&] {
        ++opened;
        openings.push_back({id, std::string(request.target()),
                            std::string(request[http::field::user_agent]),
                            std::string(request[http::field::host])});
    });

    auto peer = std::make_shared<PeerImpl<Next>>(ws, id);
    peers[id] = peer;
    if (options.hello) {
        std::string h = options.helloHost.empty()
                            ? "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port())
                            : options.helloHost;
        peer->send(hello(h,
                         "session-" + std::to_string(acceptor.local_endpoint().port()) + "-" +
                             std::to_string(id),
                         1'700'000'000'000));
    }
    if (options.onOpen) options.onOpen(*peer);

    std::size_t piecesLeft = 0;
    std::string joined;
    beast::flat_buffer in;
    for (;;) {
        co_await ws->async_read(in, withError(ec));
        if (ec) break;
        std::string frame = beast::buffers_to_string(in.data());
        in.consume(in.size());
        record([&] { frames[id].push_back(frame); });
        std::string message;
        // While pieces are due, every frame counts as content, even "0" or digits. After "3", the
        // frames "ab", "cd" and "ef" bring piecesLeft to 0 and give the single message "abcdef".
        if (piecesLeft > 0) {
            joined += frame;
            if (--piecesLeft > 0) continue;
            message.swap(joined);
        } else if (isCount(frame)) {
            piecesLeft = static_cast<std::size_t>(std::stoi(frame));
            joined.clear();
            continue;
        } else if (frame == "0") {
            continue;  // keep-alive
        } else {
            message = frame;
        }
        // Recorded before the callback and the reply, so a client that has its answer can rely on
        // the message being in the records.
        record([&] {
            messages[id].push_back(message);
            all.push_back(message);
        });
        // The callback runs without the lock, so it may use the getters. It is on the service's
        // thread, and blocking there stalls every connection.
        bool handled = options.onMessage && options.onMessage(*peer, message);
        if (!handled && options.acknowledge) {
            if (auto r = requestNumber(message)) peer->send(reply(*r, "ok"));
        }
    }
    // From here on, send() and drop() for this number do nothing; a write still in progress keeps
    // the peer alive by itself.
    peers.erase(id);
}

// Binds and listens before the thread starts, so the port is known and clients can connect as soon
// as the constructor returns. A certificate, key or port that cannot be used throws.
SkyvaultService::SkyvaultService(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (impl_->options.tls) {
        impl_->tls.use_certificate_chain_file(impl_->options.certificateFile);
        impl_->tls.use_private_key_file(impl_->options.keyFile, ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl_->options.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Asked of the socket, because with port 0 the system chooses the number at bind.
    port_ = impl_->acceptor.local_endpoint().port();

    impl_->lifetime.expires_after(impl_->options.lifetime);
    // Stops the loop when the time is up, which ends all traffic, though the records stay
    // readable. The raw pointer holds because the destructor joins the thread before Impl goes.
    impl_->lifetime.async_wait([impl = impl_.get()](error_code ec) {
        if (!ec) impl->ioc.stop();
    });
    // Queued before the thread starts, so run() has work waiting.
    asio::co_spawn(impl_->ioc, impl_->acceptLoop(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

SkyvaultService::~SkyvaultService() {
    // Without the stop, join() would wait until the lifetime ran out.
    impl_->ioc.stop();
    impl_->thread.join();
}

std::string SkyvaultService::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string SkyvaultService::databaseUrl() const {
    // With TLS the URL uses a name instead of the address, so a client that checks host names
    // needs a certificate covering localhost.
    return impl_->options.tls ? "https://localhost:" + std::to_string(port_)
                              : "http://127.0.0.1:" + std::to_string(port_);
}

void SkyvaultService::writeConfigurationFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>DATABASE_URL</key>\n\t<string>" << databaseUrl() << "</string>\n"
        << "</dict>\n</plist>\n";
}

int SkyvaultService::accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}
int SkyvaultService::opened() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->opened;
}
int SkyvaultService::tlsFailures() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tlsFailures;
}
std::vector<SkyvaultService::Opening> SkyvaultService::openings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->openings;
}
std::vector<std::string> SkyvaultService::frames(int connection) const {
    std::lock_guard lock(impl_->mutex);
    // Uses find() so that an unknown connection gives an empty result and adds no entry.
    auto it = impl_->frames.find(connection);
    return it == impl_->frames.end() ? std::vector<std::string>{} : it->second;
}
std::vector<std::string> SkyvaultService::messages(int connection) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->messages.find(connection);
    return it == impl_->messages.end() ? std::vector<std::string>{} : it->second;
}
std::vector<std::string> SkyvaultService::allMessages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->all;
}
std::vector<std::string> SkyvaultService::requests() const {
    std::vector<std::string> out;
    // Filters a copy, so the lock is not held while each message is parsed.
    for (auto& m : allMessages())
        if (requestNumber(m)) out.push_back(m);
    return out;
}

bool SkyvaultService::waitFor(const std::function<bool()>& condition,
                              std::chrono::milliseconds limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Called without the lock, since conditions usually call getters that take it.
        if (condition()) return true;
        std::unique_lock lock(impl_->mutex);
        // A change made between the check and this wait would go unnoticed, so each wait lasts at
        // most 20 ms. A limit of 50 ms with no changes gives waits of about 20, 20 and 10 ms.
        if (impl_->changed.wait_until(
                lock, std::min(deadline,
                               std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            // One last check, for a condition that came true during the final wait.
            return condition();
        }
    }
}

void SkyvaultService::send(int connection, std::string text) {
    // The lookup happens on the service's thread, the only one that may touch `peers`. The call
    // returns before anything is sent, and an unknown or ended connection is ignored.
    asio::post(impl_->ioc, [impl = impl_.get(), connection, text = std::move(text)]() mutable {
        if (auto it = impl->peers.find(connection); it != impl->peers.end())
            it->second->send(std::move(text));
    });
}

void SkyvaultService::drop(int connection) {
    asio::post(impl_->ioc, [impl = impl_.get(), connection] {
        if (auto it = impl->peers.find(connection); it != impl->peers.end()) it->second->drop();
    });
}

std::string SkyvaultService::hello(const std::string& host, const std::string& session,
                                   std::int64_t serverTimeMs) {
    json::object d{{"ts", serverTimeMs}, {"v", "5"}, {"h", host}, {"s", session}};
    json::object c{{"t", "h"}, {"d", std::move(d)}};
    return json::serialize(json::object{{"t", "c"}, {"d", std::move(c)}});
}

std::string SkyvaultService::reset(const std::string& host) {
    json::object c{{"t", "r"}, {"d", host}};
    return json::serialize(json::object{{"t", "c"}, {"d", std::move(c)}});
}

std::string SkyvaultService::shutdown(const std::string& reason) {
    json::object c{{"t", "s"}, {"d", reason}};
    return json::serialize(json::object{{"t", "c"}, {"d", std::move(c)}});
}

// `status` is escaped, but `dataJson` is inserted as it stands and must be valid JSON. Request 7
// with "ok" and the default data gives {"t":"d","d":{"r":7,"b":{"s":"ok","d":""}}}.
std::string SkyvaultService::reply(std::uint64_t request, const std::string& status,
                                   const std::string& dataJson) {
    return R"({"t":"d","d":{"r":)" + std::to_string(request) + R"(,"b":{"s":)" +
           json::serialize(json::string(status)) + R"(,"d":)" + dataJson + "}}}";
}

std::optional<std::uint64_t> SkyvaultService::requestNumber(const std::string& message) {
    error_code ec;
    // Text that is not JSON sets `ec` instead of throwing, so any message can be passed in.
    json::value v = json::parse(message, ec);
    if (ec || !v.is_object()) return std::nullopt;
    const auto& o = v.as_object();
    auto t = o.find("t");
    auto d = o.find("d");
    if (t == o.end() || d == o.end() || !t->value().is_string() || t->value().as_string() != "d" ||
        !d->value().is_object())
        return std::nullopt;
    auto r = d->value().as_object().find("r");
    if (r == d->value().as_object().end()) return std::nullopt;
    // The parser stores whole numbers that fit as int64 and uses uint64 only for larger ones, so
    // both are checked. A negative number, or 7.0, which is a double, gives nothing.
    if (r->value().is_int64() && r->value().as_int64() >= 0)
        return static_cast<std::uint64_t>(r->value().as_int64());
    if (r->value().is_uint64()) return r->value().as_uint64();
    return std::nullopt;
}

}  // namespace skyvault::testing
