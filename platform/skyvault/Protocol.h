#pragma once

// The wire format of the realtime database service, as pure functions: the service address,
// the opening request, the messages both ways, counted pieces, the User-Agent, and the timing
// rules of back-off and keep-alive. The connection (Connection.h) puts them to work.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyvault {

inline constexpr std::string_view kProtocolVersion = "5";
inline constexpr std::string_view kClientVersion = "1.0.0";
inline constexpr std::string_view kClientBuildDate = "20261218";
// The key of the stats request: this client's kind and version.
inline constexpr std::string_view kClientKind = "skyvault.cpp.1-0-0";
// Longest text sent as one frame; longer ones go in counted pieces of this many characters.
inline constexpr std::size_t kPieceCharacters = 16384;
// A piece count travels in a frame of at most this many characters.
inline constexpr std::size_t kPieceCountDigits = 4;

// A host as the client dials it: a DNS name or IPv4 address, and an optional port.
struct HostPort {
    std::string name;  // lower case
    std::optional<std::uint16_t> port;

    std::string text() const;  // "name" or "name:port"
    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// "name" or "name:port" with a name of letters, digits, '-' and '.' only; nothing otherwise.
// Used for the configured address and for every host the service names.
std::optional<HostPort> parseHostPort(std::string_view text);

// The configured database address, checked and taken apart.
struct ServiceAddress {
    bool secure = true;     // wss; false only for an "http" address whose host carries a port
    HostPort host;          // the configured host
    std::string nameSpace;  // first dot-separated part of the configured host, lower case
    std::string canonical;  // "https://host[:port]", identifies the database across runs

    std::uint16_t portFor(const HostPort& h) const { return h.port.value_or(secure ? 443 : 80); }
};

struct AddressResult {
    std::optional<ServiceAddress> address;
    std::string problem;  // why the address cannot be used, when it cannot
};

// "https://<host>[:port][/]" or "http://<host>[:port][/]".
AddressResult parseDatabaseAddress(std::string_view url);

// The request target of the opening: "/.ws?v=5&ns=<ns>[&ls=<last session>]".
std::string openingTarget(const ServiceAddress& address, const std::string& lastSession);

struct ClientInfo {
    std::string osVersion;
    std::string deviceModel;
    std::string bundleIdentifier;
};
// "Skyvault/5/<version>_<build date>/<os>/<model>_<bundle id>", with "/" and "_" inside the
// model and the bundle identifier replaced by "|". Control characters are dropped so the
// header stays one line.
std::string userAgent(const ClientInfo& info);
// The info of this machine and app (uname, the main bundle's identifier).
ClientInfo currentClientInfo();

// Invalid UTF-8 sequences replaced by U+FFFD, so every frame we send is valid text.
std::string validUtf8(std::string_view text);

// Each segment preceded by "/"; "/" for the root.
std::string pathText(const std::vector<std::string>& segments);
// The body of a put: {"p": path, "d": {key: value, ...}}.
std::string putBody(const std::vector<std::string>& segments,
                    const std::map<std::string, std::string>& value);
// The body of the stats request: {"c": {"<client kind>": 1}}.
std::string statsBody();
// {"t":"d","d":{"r":n,"a":action,"b":body}}, the body already JSON.
std::string requestMessage(std::uint64_t requestNumber, std::string_view action,
                           std::string_view body);

// A text longer than kPieceCharacters characters as frames: the count, then the pieces.
// A shorter text is one frame, itself.
std::vector<std::string> framesFor(std::string_view text);
// The number of pieces a received frame announces: a frame of at most four characters holding
// a positive whole number; nothing for any other frame.
std::optional<std::size_t> announcedPieces(std::string_view frame);

// One received message, taken apart.
struct Incoming {
    enum class Kind {
        Hello,     // "t":"c", "d":{"t":"h", ...}
        Reset,     // "t":"c", "d":{"t":"r", "d": host}
        Shutdown,  // "t":"c", "d":{"t":"s", "d": reason}
        Reply,     // "t":"d", "d":{"r": n, "b":{"s": status, "d": ...}}
        Other,     // valid JSON this client has no use for
        Malformed  // not JSON at all
    };
    Kind kind = Kind::Other;
    std::optional<std::int64_t> serverTime;  // hello "ts", milliseconds
    std::optional<HostPort> host;            // hello "h" or reset "d", when usable
    std::string session;                     // hello "s"
    std::uint64_t request = 0;               // reply "r"
    std::string status;                      // reply "s"
    std::string detail;                      // reply "d" or shutdown reason, as text
};
Incoming parseIncoming(std::string_view text);

// Delay before the next attempt after `failures` failed ones in a row (1, 2, ...): the initial
// delay, doubled each time, up to the maximum.
std::chrono::milliseconds backoffDelay(int failures, std::chrono::milliseconds initial,
                                       std::chrono::milliseconds maximum);

// Whether a frame at a time that would put the keep-alive's next firing at `candidate` moves it
// from `scheduled`: only when that moves it by more than `slack`.
bool movesKeepAlive(std::chrono::steady_clock::time_point scheduled,
                    std::chrono::steady_clock::time_point candidate,
                    std::chrono::milliseconds slack);

// Printable ASCII only, at most `limit` bytes: for peer texts that reach standard error.
std::string printable(std::string_view text, std::size_t limit = 200);

}  // namespace skyvault
