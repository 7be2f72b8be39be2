/*
 * Turns addresses, writes and client details into the text the service expects, and takes its
 * messages apart again. Outgoing bodies are built as JSON, wrapped by requestMessage and cut by
 * framesFor; incoming frames are tested by announcedPieces for a piece count, and a whole message
 * goes to parseIncoming. Every host, whether configured or named by the service, passes through
 * parseHostPort, so one set of rules covers both. Nothing here keeps state between calls, and
 * unusable input shows up in the result instead of an exception thrown by these checks.
 */
#include "platform/skyvault/Protocol.h"

#include <sys/utsname.h>

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>

#include "platform/foundation/NSBundle.h"

namespace skyvault {

namespace json = boost::json;

namespace {

// Plain ASCII arithmetic, so the result does not change with the process locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// A DNS name or dotted IPv4 address: labels of 1..63 name characters, 253 at most in all.
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;
    for (char c : name) {
        if (!isNameChar(c)) return false;
        if (c == '.') {
            // An empty label is refused, which rules out a leading dot and "a..b"; the final check
            // on the label does the same for a trailing dot.
            if (label == 0) return false;
            label = 0;
        } else if (++label > 63) {
            return false;
        }
    }
    return label > 0;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncoded(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: shifting a negative char would give an index outside the hex
    // table. A space, 0x20, becomes "%20".
    for (unsigned char c : s) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "/" and "_" would end a User-Agent field early; control characters would end the header.
std::string userAgentField(std::string_view s, bool replaceSeparators) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        out += (replaceSeparators && (c == '/' || c == '_')) ? '|' : c;
    }
    return out;
}

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads the first byte unchecked, so the caller must pass a non-empty text, as the loop in
    // validUtf8 does.
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // The narrower range for the second byte refuses overlong forms after E0 and F0, and code
        // points above U+10FFFF after F4. C0, C1 and stray continuation bytes fall through to 0.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no UTF-16 surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    }
    return n;
}

// Returns a pointer into the parsed document, or null when the key is absent or holds another
// type. It is valid only while that document lives, so parseIncoming copies what it keeps.
const json::object* objectAt(const json::object& o, std::string_view key) {
    auto it = o.find(key);
    return (it != o.end() && it->value().is_object()) ? &it->value().as_object() : nullptr;
}

const json::string* stringAt(const json::object& o, std::string_view key) {
    auto it = o.find(key);
    return (it != o.end() && it->value().is_string()) ? &it->value().as_string() : nullptr;
}

std::optional<std::int64_t> integerAt(const json::object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    const auto& v = it->value();
    if (v.is_int64()) return v.as_int64();
    if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v.as_uint64());
    if (v.is_double()) {
        double d = v.as_double();
        // The bounds lie just inside the int64 range, since converting a double outside it is
        // undefined. The fraction is dropped: 1500.7 gives 1500.
        if (d >= -9.0e18 && d <= 9.0e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A string comes back without its quotes; any other value is written as JSON, so null reads
// "null".
std::string asText(const json::value& v) {
    if (v.is_string()) return std::string(v.as_string());
    return json::serialize(v);
}

}  // namespace

std::string HostPort::text() const { return port ? name + ":" + std::to_string(*port) : name; }

std::optional<HostPort> parseHostPort(std::string_view text) {
    auto colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (!isHostName(name)) return std::nullopt;
    HostPort hp{lowered(name), std::nullopt};
    if (colon != std::string_view::npos) {
        std::string_view digits = text.substr(colon + 1);
        // Five digits always fit in an unsigned, so the range check below sees the true value. A
        // second colon in the text lands in these digits and fails the parse.
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first non-digit, so the end must be compared too; otherwise
        // "80a" would pass as 80.
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        if (value == 0 || value > 65535) return std::nullopt;
        hp.port = static_cast<std::uint16_t>(value);
    }
    return hp;
}

AddressResult parseDatabaseAddress(std::string_view url) {
    auto fail = [](std::string why) { return AddressResult{std::nullopt, std::move(why)}; };
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n'))
        url.remove_prefix(1);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\n'))
        url.remove_suffix(1);
    if (url.empty()) return fail("the address is empty");

    auto sep = url.find("://");
    if (sep == std::string_view::npos) return fail("the address does not start with https://");
    std::string scheme = lowered(url.substr(0, sep));
    if (scheme != "https" && scheme != "http")
        return fail("the address does not start with https:// (or http:// for a local service)");
    std::string_view rest = url.substr(sep + 3);

    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // A lone "/" after the host is accepted; anything longer, or a "?" or "#", is refused.
    if (end != std::string_view::npos && rest.substr(end) != "/")
        return fail("the address names more than a host (a path, query or fragment)");
    if (authority.find('@') != std::string_view::npos)
        return fail("the address carries a user name or password, which is not used");
    auto host = parseHostPort(authority);
    if (!host) return fail("the host or port of the address is not usable");

    ServiceAddress a;
    a.host = *host;
    a.secure = !(host->port && scheme != "https");
    a.nameSpace = host->name.substr(0, host->name.find('.'));
    // Built from the lowered host, so spellings that differ only in case, outer blanks or a final
    // "/" give the same text, which HostStore compares.
    a.canonical = (a.secure ? "https://" : "http://") + host->text();
    return AddressResult{std::move(a), {}};
}

// The namespace comes from the configured address, not from a host the service named later. An
// empty last session leaves the "ls" parameter out.
std::string openingTarget(const ServiceAddress& address, const std::string& lastSession) {
    std::string t = "/.ws?v=";
    t += kProtocolVersion;
    t += "&ns=" + percentEncoded(address.nameSpace);
    if (!lastSession.empty()) t += "&ls=" + percentEncoded(lastSession);
    return t;
}

std::string userAgent(const ClientInfo& info) {
    std::string ua = "Skyvault/";
    ua += kProtocolVersion;
    ua += "/";
    ua += kClientVersion;
    ua += "_";
    ua += kClientBuildDate;
    ua += "/" + userAgentField(info.osVersion, false);
    ua += "/" + userAgentField(info.deviceModel, true);
    ua += "_" + userAgentField(info.bundleIdentifier, true);
    return ua;
}

ClientInfo currentClientInfo() {
    ClientInfo info;
    struct utsname u {};
    // If uname() fails, the system and model stay empty and the User-Agent still keeps its shape.
    if (uname(&u) == 0) {
        info.osVersion = std::string(u.sysname) + " " + u.release;
        info.deviceModel = u.machine;
    }
    info.bundleIdentifier = NSBundle::mainBundle().bundleIdentifier().value_or("");
    return info;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = utf8SequenceLength(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped after a bad sequence, so a valid character right behind it
            // survives. The cut-off pair E2 82 therefore gives two replacement characters.
            n = 1;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string pathText(const std::vector<std::string>& segments) {
    if (segments.empty()) return "/";
    std::string p;
    for (const auto& s : segments) p += "/" + s;
    return p;
}

std::string putBody(const std::vector<std::string>& segments,
                    const std::map<std::string, std::string>& value) {
    json::object d;
    for (const auto& [k, v] : value) d[validUtf8(k)] = validUtf8(v);
    json::object body;
    body["p"] = validUtf8(pathText(segments));
    body["d"] = std::move(d);
    return json::serialize(body);
}

std::string statsBody() {
    json::object c;
    c[kClientKind] = 1;
    json::object body;
    body["c"] = std::move(c);
    return json::serialize(body);
}

// The body is inserted as it stands and must already be valid JSON; only the action is quoted
// here. Number 3, action "x" and body "{}" give {"t":"d","d":{"r":3,"a":"x","b":{}}}.
std::string requestMessage(std::uint64_t requestNumber, std::string_view action,
                           std::string_view body) {
    std::string m = R"({"t":"d","d":{"r":)";
    m += std::to_string(requestNumber);
    m += R"(,"a":)";
    m += json::serialize(json::string(action));
    m += R"(,"b":)";
    m += body;
    m += "}}";
    return m;
}

std::vector<std::string> framesFor(std::string_view text) {
    // Count characters (code points), cutting only between them.
    std::vector<std::size_t> cuts{0};
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) belong to the character before them, so they are neither
        // counted nor cut at.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // A cut is made only when another character follows a full piece, so no piece is empty.
        // 40000 characters give cuts at characters 0, 16384 and 32768, hence the frame "3" and
        // pieces of 16384, 16384 and 7232.
        if (chars > 0 && chars % kPieceCharacters == 0) cuts.push_back(i);
        ++chars;
    }
    if (chars <= kPieceCharacters) return {std::string(text)};
    std::vector<std::string> frames;
    frames.reserve(cuts.size() + 1);
    frames.push_back(std::to_string(cuts.size()));
    // The end of the text closes the last piece, and is added after the count was taken because it
    // starts none.
    cuts.push_back(text.size());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        frames.emplace_back(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
    return frames;
}

std::optional<std::size_t> announcedPieces(std::string_view frame) {
    // The length limit keeps the number at 9999 or less, so the sum below cannot overflow. Leading
    // zeros are accepted: "0012" announces 12.
    if (frame.empty() || frame.size() > kPieceCountDigits) return std::nullopt;
    std::size_t n = 0;
    for (char c : frame) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n == 0) return std::nullopt;
    return n;
}

// The kind stays Other until the parts a message needs are found, so each early return hands back
// a message to be ignored. Malformed is kept for text the parser rejects.
Incoming parseIncoming(std::string_view text) {
    Incoming in;
    boost::system::error_code ec;
    json::parse_options opts;
    // Nesting deeper than this is a parse error, which bounds the work a message can cause and
    // makes it Malformed.
    opts.max_depth = 32;
    json::value v = json::parse(text, ec, {}, opts);
    if (ec) {
        in.kind = Incoming::Kind::Malformed;
        return in;
    }
    if (!v.is_object()) return in;
    const auto& top = v.as_object();
    const auto* t = stringAt(top, "t");
    const auto* d = objectAt(top, "d");
    if (!t || !d) return in;

    if (*t == "c") {
        const auto* ct = stringAt(*d, "t");
        if (!ct) return in;
        auto cd = d->find("d");
        if (*ct == "h") {
            if (cd == d->end() || !cd->value().is_object()) return in;
            const auto& h = cd->value().as_object();
            in.kind = Incoming::Kind::Hello;
            in.serverTime = integerAt(h, "ts");
            // A host that does not parse leaves the field empty, yet the message still counts as a
            // hello.
            if (const auto* host = stringAt(h, "h")) in.host = parseHostPort(*host);
            if (const auto* s = stringAt(h, "s")) in.session = std::string(*s);
        } else if (*ct == "r") {
            if (cd == d->end() || !cd->value().is_string()) return in;
            in.kind = Incoming::Kind::Reset;
            in.host = parseHostPort(cd->value().as_string());
        } else if (*ct == "s") {
            in.kind = Incoming::Kind::Shutdown;
            if (cd != d->end()) in.detail = asText(cd->value());
        }
        return in;
    }
    if (*t == "d") {
        auto r = d->find("r");
        const auto* b = objectAt(*d, "b");
        if (r == d->end() || !b) return in;
        // The parser gives int64 whenever the number fits and uint64 only above that, so zero,
        // negatives and fractions reach the last branch and the message stays Other.
        if (r->value().is_int64() && r->value().as_int64() > 0) {
            in.request = static_cast<std::uint64_t>(r->value().as_int64());
        } else if (r->value().is_uint64()) {
            in.request = r->value().as_uint64();
        } else {
            return in;
        }
        in.kind = Incoming::Kind::Reply;
        if (const auto* s = stringAt(*b, "s")) in.status = std::string(*s);
        auto bd = b->find("d");
        if (bd != b->end()) in.detail = asText(bd->value());
    }
    return in;
}

std::chrono::milliseconds backoffDelay(int failures, std::chrono::milliseconds initial,
                                       std::chrono::milliseconds maximum) {
    if (failures <= 0) return std::chrono::milliseconds(0);
    auto delay = initial;
    // Stopping at the maximum keeps many failures from overflowing the delay. With 1000 and 30000
    // ms, the fifth failure waits 16000 and the sixth reaches 32000, cut to 30000.
    for (int i = 1; i < failures && delay < maximum; ++i) delay *= 2;
    return std::min(delay, maximum);
}

bool movesKeepAlive(std::chrono::steady_clock::time_point scheduled,
                    std::chrono::steady_clock::time_point candidate,
                    std::chrono::milliseconds slack) {
    // The difference is signed, so an earlier candidate never moves the firing. With a slack of
    // 5000 ms, 5000 later leaves it alone and 5001 moves it.
    return candidate - scheduled > slack;
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text) {
        // Checked before each character, so the dots appear only when text is left over and come
        // on top of the limit: with 3, "abc" stays and "abcd" becomes "abc...".
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        auto u = static_cast<unsigned char>(c);
        out += (u >= 0x20 && u < 0x7f) ? c : '?';
    }
    return out;
}

}  // namespace skyvault
