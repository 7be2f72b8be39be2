#include "PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace plist {

std::optional<std::int64_t> Value::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const Dictionary* dict = asDictionary();
    if (!dict) return nullptr;
    for (const auto& [k, v] : *dict)
        if (k == key) return &v;
    return nullptr;
}

namespace {

constexpr std::size_t headerSize = 8;  // "bplist00"
constexpr std::size_t trailerSize = 32;

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

bool isPowerOfTwoUpTo8(unsigned n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// ---------------------------------------------------------------------------------------------
// Binary table checks. The parser behind read() trusts its input too much, so everything it
// would follow is checked here first: the trailer, every offset, every object's extent, every
// reference, and the shape of the graph reachable from the top object.

enum class Kind : std::uint8_t { Scalar, String, Array, Dictionary };

struct ObjectInfo {
    Kind kind = Kind::Scalar;
    bool hasNul = false;        // a text holding U+0000
    std::uint64_t payload = 0;  // bytes of a text or data
    std::uint64_t count = 0;    // references (arrays), entries (dictionaries)
    std::size_t refsAt = 0;     // where the references start
};

class BinaryTable {
  public:
    explicit BinaryTable(std::span<const std::uint8_t> b) : b_(b) {}

    bool check() {
        if (b_.size() < headerSize + trailerSize) return false;
        if (std::memcmp(b_.data(), "bplist00", headerSize) != 0) return false;
        const std::uint8_t* t = b_.data() + b_.size() - trailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        const std::uint64_t count = readBigEndian(t + 8, 8);
        const std::uint64_t top = readBigEndian(t + 16, 8);
        const std::uint64_t tableAt = readBigEndian(t + 24, 8);
        if (!isPowerOfTwoUpTo8(offsetSize_) || !isPowerOfTwoUpTo8(refSize_)) return false;
        const std::size_t end = b_.size() - trailerSize;
        // At least one object lies between the header and the offset table.
        if (count == 0 || top >= count || tableAt <= headerSize || tableAt >= end) return false;
        if (count > (end - tableAt) / offsetSize_) return false;
        tableAt_ = static_cast<std::size_t>(tableAt);
        count_ = static_cast<std::size_t>(count);
        top_ = static_cast<std::size_t>(top);

        objects_.resize(count_);
        std::uint64_t totalRefs = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint64_t at =
                readBigEndian(b_.data() + tableAt_ + i * offsetSize_, offsetSize_);
            if (at < headerSize || at >= tableAt_) return false;
            // Objects that share an offset are checked once: a long text that many offsets
            // point at must not cost its length for every one of them.
            if (auto [it, fresh] = checked_.try_emplace(at, i); !fresh) {
                objects_[i] = objects_[it->second];
            } else if (!readObject(static_cast<std::size_t>(at), objects_[i])) {
                return false;
            }
            totalRefs +=
                objects_[i].kind == Kind::Dictionary ? 2 * objects_[i].count : objects_[i].count;
        }
        for (const ObjectInfo& o : objects_)
            if (!checkReferences(o)) return false;
        // The parser expands every reference into a copy of what it refers to. Sharing that
        // would multiply the table far beyond its own size (a text shared by many records is
        // fine, a chain of containers doubling at each step is not) is refused.
        return checkGraph(16 * (totalRefs + 1),
                          64 * std::uint64_t{b_.size()} + (std::uint64_t{4} << 20));
    }

  private:
    std::uint64_t ref(const ObjectInfo& o, std::uint64_t i) const {
        return readBigEndian(b_.data() + o.refsAt + i * refSize_, refSize_);
    }

    // A length: the marker's low nibble, or an integer object after it when that is 0xF.
    bool readLength(std::size_t& at, unsigned nibble, std::uint64_t& length) const {
        if (nibble != 0xF) {
            length = nibble;
            return true;
        }
        if (at >= tableAt_) return false;
        const std::uint8_t m = b_[at];
        if ((m >> 4) != 0x1 || (m & 0xF) > 3) return false;
        const std::size_t size = std::size_t{1} << (m & 0xF);
        if (tableAt_ - at - 1 < size) return false;
        length = readBigEndian(b_.data() + at + 1, size);
        at += 1 + size;
        return true;
    }

    bool fits(std::size_t at, std::uint64_t units, std::size_t unitSize) const {
        return at <= tableAt_ && units <= (tableAt_ - at) / unitSize;
    }

    bool readObject(std::size_t at, ObjectInfo& info) const {
        const std::uint8_t marker = b_[at];
        const unsigned type = marker >> 4, nibble = marker & 0xF;
        std::size_t p = at + 1;
        std::uint64_t n = 0;
        switch (type) {
            case 0x0:  // false, true; null and fill are not taken
                return nibble == 0x8 || nibble == 0x9;
            case 0x1:  // integer of 1, 2, 4, 8 or 16 bytes
                return nibble <= 4 && fits(p, std::uint64_t{1} << nibble, 1);
            case 0x2:  // real of 4 or 8 bytes
                return (nibble == 2 || nibble == 3) && fits(p, std::uint64_t{1} << nibble, 1);
            case 0x3:  // date: an 8-byte real
                return nibble == 3 && fits(p, 8, 1);
            case 0x4:  // data
            case 0x5:  // ASCII text
                if (!readLength(p, nibble, n) || !fits(p, n, 1)) return false;
                info.kind = type == 0x5 ? Kind::String : Kind::Scalar;
                info.payload = n;
                info.hasNul = std::memchr(b_.data() + p, 0, static_cast<std::size_t>(n));
                return true;
            case 0x6:  // UTF-16BE text: the length counts 16-bit units
                if (!readLength(p, nibble, n) || !fits(p, n, 2)) return false;
                info.kind = Kind::String;
                info.payload = 3 * n / 2;  // as UTF-8
                return isWellFormedUtf16(p, static_cast<std::size_t>(n), info.hasNul);
            case 0x8:  // UID of 1, 2 or 4 bytes: the parser mishandles other sizes
                return (nibble == 0 || nibble == 1 || nibble == 3) && fits(p, nibble + 1, 1);
            case 0xA:  // array
                if (!readLength(p, nibble, n) || !fits(p, n, refSize_)) return false;
                info.kind = Kind::Array;
                info.count = n;
                info.refsAt = p;
                return true;
            case 0xD:  // dictionary: keys' references, then values'
                if (!readLength(p, nibble, n) || n > (tableAt_ - p) / 2 ||
                    !fits(p, 2 * n, refSize_))
                    return false;
                info.kind = Kind::Dictionary;
                info.count = n;
                info.refsAt = p;
                return true;
            default:  // sets and unassigned markers
                return false;
        }
    }

    bool isWellFormedUtf16(std::size_t at, std::size_t units, bool& hasNul) const {
        for (std::size_t i = 0; i < units; ++i) {
            const unsigned u = readBigEndian(b_.data() + at + 2 * i, 2);
            if (u == 0) hasNul = true;
            if (u >= 0xDC00 && u <= 0xDFFF) return false;  // a low surrogate alone
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (++i == units) return false;
                const unsigned low = readBigEndian(b_.data() + at + 2 * i, 2);
                if (low < 0xDC00 || low > 0xDFFF) return false;
            }
        }
        return true;
    }

    bool checkReferences(const ObjectInfo& o) const {
        if (o.kind != Kind::Array && o.kind != Kind::Dictionary) return true;
        const std::uint64_t refs = o.kind == Kind::Dictionary ? 2 * o.count : o.count;
        for (std::uint64_t i = 0; i < refs; ++i) {
            const std::uint64_t r = ref(o, i);
            if (r >= count_) return false;
            // Keys are texts without NUL: the parser asserts on keys it cannot give back whole.
            if (o.kind == Kind::Dictionary && i < o.count &&
                (objects_[r].kind != Kind::String || objects_[r].hasNul))
                return false;
        }
        return true;
    }

    // Depth-first from the top object, without recursion: no cycles, nesting within maxDepth,
    // and, once every reference is expanded, at most `nodeLimit` nodes of at most `byteLimit`
    // bytes (a node counted as 16 bytes plus its text or data).
    bool checkGraph(std::uint64_t nodeLimit, std::uint64_t byteLimit) const {
        enum : std::uint8_t { unseen, open, closed };
        struct Size {
            std::uint64_t nodes, bytes;
        };
        std::vector<std::uint8_t> state(count_, unseen);
        std::vector<Size> expanded(count_);
        for (std::size_t i = 0; i < count_; ++i) expanded[i] = {1, 16 + objects_[i].payload};
        auto grow = [&](std::size_t parent, std::size_t child) {
            Size& p = expanded[parent];
            p.nodes = std::min(p.nodes + expanded[child].nodes, nodeLimit + 1);
            p.bytes = std::min(p.bytes + expanded[child].bytes, byteLimit + 1);
            return p.nodes <= nodeLimit && p.bytes <= byteLimit;
        };
        auto refsOf = [&](std::size_t i) {
            const ObjectInfo& o = objects_[i];
            if (o.kind == Kind::Array) return o.count;
            if (o.kind == Kind::Dictionary) return 2 * o.count;
            return std::uint64_t{0};
        };
        struct Frame {
            std::size_t object;
            std::uint64_t next;
        };
        std::vector<Frame> stack;
        stack.push_back({top_, 0});
        state[top_] = open;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == refsOf(f.object)) {
                state[f.object] = closed;
                const std::size_t done = f.object;
                stack.pop_back();
                if (!stack.empty() && !grow(stack.back().object, done)) return false;
                continue;
            }
            const std::size_t parent = f.object;
            const auto child = static_cast<std::size_t>(ref(objects_[parent], f.next++));
            if (state[child] == open) return false;  // a cycle
            if (state[child] == closed) {
                if (!grow(parent, child)) return false;
                continue;
            }
            const bool container =
                objects_[child].kind == Kind::Array || objects_[child].kind == Kind::Dictionary;
            if (container && stack.size() >= maxDepth) return false;
            if (refsOf(child) == 0) {  // a leaf: no need to descend
                state[child] = closed;
                if (!grow(parent, child)) return false;
                continue;
            }
            state[child] = open;
            stack.push_back({child, 0});
        }
        return expanded[top_].nodes <= nodeLimit && expanded[top_].bytes <= byteLimit;
    }

    std::span<const std::uint8_t> b_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::size_t tableAt_ = 0, count_ = 0, top_ = 0;
    std::vector<ObjectInfo> objects_;
    std::unordered_map<std::uint64_t, std::size_t> checked_;  // offset -> first object there
};

// ---------------------------------------------------------------------------------------------
// XML checks. The XML parser recurses per element, so the nesting is bounded first.

bool startsWith(std::span<const std::uint8_t> b, std::size_t at, std::string_view s) {
    return b.size() - at >= s.size() && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}

std::size_t findFrom(std::span<const std::uint8_t> b, std::size_t at, std::string_view s) {
    std::string_view all(reinterpret_cast<const char*>(b.data()), b.size());
    const std::size_t hit = all.find(s, at);
    return hit == std::string_view::npos ? b.size() : hit;
}

// XML cannot hold U+0000, and a key holding one trips an assertion in the parser: refuse a NUL
// byte and any character reference to U+0000.
bool xmlFreeOfNul(std::span<const std::uint8_t> b) {
    if (std::memchr(b.data(), 0, b.size())) return false;
    for (std::size_t i = findFrom(b, 0, "&#"); i < b.size(); i = findFrom(b, i + 2, "&#")) {
        std::size_t j = i + 2;
        const bool hex = j < b.size() && (b[j] == 'x' || b[j] == 'X');
        if (hex) ++j;
        bool zero = true, digits = false;
        for (; j < b.size() && std::isxdigit(b[j]) && (hex || std::isdigit(b[j])); ++j) {
            digits = true;
            if (b[j] != '0') zero = false;
        }
        if (digits && zero) return false;
    }
    return true;
}

// Every element counts, not only containers, since the parser may descend into any. The count
// errs on the side of depth: an opening counts wherever it stands (inside a comment or CDATA
// section too), a closing counts only outside them, and an opening is empty ("<x/>") only
// when its own '>' follows it with no '<' in between.
bool xmlNestingWithinBound(std::span<const std::uint8_t> b) {
    constexpr std::size_t bound = maxDepth + 2;  // <plist>, the containers, a leaf element
    std::size_t depth = 0;
    auto isOpening = [&](std::size_t i) {
        return i + 1 < b.size() && b[i] == '<' && b[i + 1] != '/' && b[i + 1] != '?' &&
               b[i + 1] != '!';
    };
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (depth > bound) return false;
        if (b[i] != '<') continue;
        if (startsWith(b, i, "<!--") || startsWith(b, i, "<![CDATA[")) {
            const bool comment = b[i + 2] == '-';
            const std::size_t end = findFrom(b, i + 4, comment ? "-->" : "]]>");
            for (std::size_t j = i + 1; j < end; ++j)
                if (isOpening(j) && ++depth > bound) return false;
            i = end;
        } else if (startsWith(b, i, "</")) {
            if (depth > 0) --depth;
        } else if (isOpening(i)) {
            std::size_t j = i + 1;
            while (j < b.size() && b[j] != '<' && b[j] != '>') ++j;
            const bool empty = j < b.size() && b[j] == '>' && b[j - 1] == '/';
            if (!empty) ++depth;
        }
    }
    return depth <= bound;
}

// ---------------------------------------------------------------------------------------------
// The parser's tree into ours.

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistTree = std::unique_ptr<void, PlistDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

std::optional<Value> convert(plist_t node, std::size_t depth) {
    if (!node || depth > maxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            // The parser keeps every integer as 64 bits; negative ones come back as their
            // two's complement, which is how they are read here.
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            std::uint64_t length = 0;
            const char* p = plist_get_string_ptr(node, &length);
            if (!p) return Value(std::string());
            return Value(std::string(p, static_cast<std::size_t>(length)));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            const auto* u = reinterpret_cast<const std::uint8_t*>(p);
            return Value(p ? Value::Data(u, u + length) : Value::Data());
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6});
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(Uid{u});
        }
        case PLIST_ARRAY: {
            // By iterator: indexing a parsed array walks it from the start every time.
            Value::Array array;
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            if (!it) return std::nullopt;
            std::unique_ptr<void, FreeDeleter> iterOwner(it);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                auto element = convert(item, depth + 1);
                if (!element) return std::nullopt;
                array.push_back(std::move(*element));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            Value::Dictionary dict;
            dict.reserve(plist_dict_get_size(node));
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return std::nullopt;
            std::unique_ptr<void, FreeDeleter> iterOwner(it);
            for (;;) {
                char* rawKey = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &rawKey, &item);
                std::unique_ptr<char, FreeDeleter> key(rawKey);
                if (!item) break;
                if (!key) return std::nullopt;
                auto value = convert(item, depth + 1);
                if (!value) return std::nullopt;
                dict.emplace_back(std::string(key.get()), std::move(*value));
            }
            return Value(std::move(dict));
        }
        default:
            return std::nullopt;
    }
}

// Some parser paths read a little past the end they were given; a copy with a zeroed tail
// keeps such reads inside memory we own.
std::vector<char> paddedCopy(std::span<const std::uint8_t> bytes) {
    std::vector<char> copy(bytes.size() + 64, '\0');
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return copy;
}

bool looksLikeXml(std::span<const std::uint8_t> b) {
    std::size_t i = startsWith(b, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
    return i < b.size() && b[i] == '<';
}

// ---------------------------------------------------------------------------------------------
// The writer.

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

unsigned bytesFor(std::uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

void appendInteger(std::vector<std::uint8_t>& out, std::int64_t v) {
    if (v < 0) {
        out.push_back(0x13);
        appendBigEndian(out, static_cast<std::uint64_t>(v), 8);
        return;
    }
    const unsigned size = bytesFor(static_cast<std::uint64_t>(v));
    out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(size)));
    appendBigEndian(out, static_cast<std::uint64_t>(v), size);
}

void appendMarker(std::vector<std::uint8_t>& out, unsigned type, std::uint64_t length) {
    if (length < 15) {
        out.push_back(static_cast<std::uint8_t>((type << 4) | length));
    } else {
        out.push_back(static_cast<std::uint8_t>((type << 4) | 0xF));
        appendInteger(out, static_cast<std::int64_t>(length));
    }
}

// UTF-8 into UTF-16 code units; a malformed sequence becomes U+FFFD.
std::vector<std::uint16_t> utf16(std::string_view s) {
    std::vector<std::uint16_t> units;
    units.reserve(s.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t c = p[i];
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && cont(1)) {
            cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
            const std::uint32_t v =
                ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            const std::uint32_t v = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                                    ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return units;
}

void appendText(std::vector<std::uint8_t>& out, std::string_view s) {
    const bool ascii = std::all_of(s.begin(), s.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        appendMarker(out, 0x5, s.size());
        out.insert(out.end(), s.begin(), s.end());
        return;
    }
    const std::vector<std::uint16_t> units = utf16(s);
    appendMarker(out, 0x6, units.size());
    for (std::uint16_t u : units) appendBigEndian(out, u, 2);
}

class BinaryWriter {
  public:
    // Equal texts up to this length are written once. Longer ones are written each time, so
    // that sharing never makes a table expand beyond what the reader accepts.
    static constexpr std::size_t maxSharedText = 64;

    std::vector<std::uint8_t> write(const Value& root) {
        // Number the objects breadth-first, so that no recursion is needed at any depth.
        add(&root, nullptr);
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            const Value* v = objects_[i].value;
            if (!v) continue;
            objects_[i].firstRef = refs_.size();
            if (const Value::Array* a = v->asArray()) {
                for (const Value& e : *a) refs_.push_back(add(&e, nullptr));
            } else if (const Value::Dictionary* d = v->asDictionary()) {
                for (const auto& entry : *d) refs_.push_back(add(nullptr, &entry.first));
                for (const auto& entry : *d) refs_.push_back(add(&entry.second, nullptr));
            }
        }

        const unsigned refSize = bytesFor(objects_.size() - 1);
        std::vector<std::uint8_t> out(headerSize);
        std::memcpy(out.data(), "bplist00", headerSize);
        out.reserve(64 + objects_.size() * 12);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Entry& e : objects_) {
            offsets.push_back(out.size());
            if (e.key) {
                appendText(out, *e.key);
                continue;
            }
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        out.push_back(x ? 0x09 : 0x08);
                    } else if constexpr (std::is_same_v<T, std::int64_t>) {
                        appendInteger(out, x);
                    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                        out.push_back(0x14);  // 16 bytes: the upper half zero
                        appendBigEndian(out, 0, 8);
                        appendBigEndian(out, x, 8);
                    } else if constexpr (std::is_same_v<T, double>) {
                        out.push_back(0x23);
                        appendBigEndian(out, std::bit_cast<std::uint64_t>(x), 8);
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        appendText(out, x);
                    } else if constexpr (std::is_same_v<T, Value::Data>) {
                        appendMarker(out, 0x4, x.size());
                        out.insert(out.end(), x.begin(), x.end());
                    } else if constexpr (std::is_same_v<T, Date>) {
                        out.push_back(0x33);
                        appendBigEndian(
                            out, std::bit_cast<std::uint64_t>(x.secondsSinceReferenceDate), 8);
                    } else if constexpr (std::is_same_v<T, Uid>) {
                        const unsigned size = bytesFor(x.value);
                        out.push_back(static_cast<std::uint8_t>(0x80 | (size - 1)));
                        appendBigEndian(out, x.value, size);
                    } else if constexpr (std::is_same_v<T, Value::Array>) {
                        appendMarker(out, 0xA, x.size());
                        appendRefs(out, e.firstRef, x.size(), refSize);
                    } else if constexpr (std::is_same_v<T, Value::Dictionary>) {
                        appendMarker(out, 0xD, x.size());
                        appendRefs(out, e.firstRef, 2 * x.size(), refSize);
                    }
                },
                e.value->storage());
        }

        const std::uint64_t tableAt = out.size();
        const unsigned offsetSize = bytesFor(offsets.back());
        for (std::uint64_t o : offsets) appendBigEndian(out, o, offsetSize);
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(refSize));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8);  // the root is object 0
        appendBigEndian(out, tableAt, 8);
        return out;
    }

  private:
    struct Entry {
        const Value* value;      // or
        const std::string* key;  // a dictionary key
        std::size_t firstRef = 0;
    };

    std::uint64_t add(const Value* value, const std::string* key) {
        const std::string* text = key ? key : value->asString();
        if (text && text->size() <= maxSharedText) {
            auto [it, fresh] = texts_.try_emplace(std::string_view(*text), objects_.size());
            if (!fresh) return it->second;
            objects_.push_back({nullptr, text});
        } else {
            objects_.push_back({value, key});
        }
        return objects_.size() - 1;
    }

    void appendRefs(std::vector<std::uint8_t>& out, std::size_t first, std::size_t n,
                    unsigned refSize) const {
        for (std::size_t i = 0; i < n; ++i) appendBigEndian(out, refs_[first + i], refSize);
    }

    std::vector<Entry> objects_;
    std::vector<std::uint64_t> refs_;
    std::unordered_map<std::string_view, std::uint64_t> texts_;
};

}  // namespace

bool isSoundBinary(std::span<const std::uint8_t> bytes) { return BinaryTable(bytes).check(); }

std::optional<Value> read(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > UINT32_MAX) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    if (startsWith(bytes, 0, "bplist")) {
        if (!isSoundBinary(bytes)) return std::nullopt;
        const std::vector<char> copy = paddedCopy(bytes);
        plist_from_bin(copy.data(), length, &raw);
    } else if (looksLikeXml(bytes)) {
        if (!xmlFreeOfNul(bytes) || !xmlNestingWithinBound(bytes)) return std::nullopt;
        const std::vector<char> copy = paddedCopy(bytes);
        plist_from_xml(copy.data(), length, &raw);
    } else {
        return std::nullopt;
    }
    PlistTree tree(raw);
    if (!tree) return std::nullopt;
    return convert(static_cast<plist_t>(tree.get()), 1);
}

std::optional<Value> readFile(const std::string& path) {
    // Non-blocking, so that a FIFO put in the file's place cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxFileSize) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the file shrank while being read
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return read(bytes);
}

std::vector<std::uint8_t> writeBinary(const Value& root) { return BinaryWriter().write(root); }

}  // namespace plist
