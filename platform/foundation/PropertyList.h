#pragma once

// Property lists: the value tree, our own binary ("bplist00") writer, and a guarded reader of
// binary and XML property lists. The reader checks every binary table itself (bounds, object
// references, cycles, nesting) before the parser sees it, so it is safe on any bytes at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plist {

// A keyed-archive object reference. The reader takes UIDs of up to 32 bits.
struct Uid {
    std::uint64_t value = 0;
    friend bool operator==(const Uid&, const Uid&) = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, as property lists count time.
struct Date {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

class Value {
  public:
    using Array = std::vector<Value>;
    // Entries in file order; look-ups take the first entry with the key.
    using Dictionary = std::vector<std::pair<std::string, Value>>;
    using Data = std::vector<std::uint8_t>;

    // An empty dictionary.
    Value() : v_(Dictionary{}) {}
    Value(bool b) : v_(b) {}
    Value(std::int64_t i) : v_(i) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(std::uint64_t u)
        : v_(u <= std::uint64_t{INT64_MAX} ? Storage(static_cast<std::int64_t>(u)) : Storage(u)) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Uid u) : v_(u) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    using Storage = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, Data, Date,
                                 Uid, Array, Dictionary>;

    // Each accessor gives nothing (nullptr) for a value of another kind.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    // Integers: a value that fits std::int64_t is kept as one, a larger unsigned one as
    // std::uint64_t (written as a 16-byte integer). asInteger() gives nothing for the latter.
    // The reader gives every integer as std::int64_t: libplist keeps 64 bits without a sign,
    // so one above INT64_MAX comes back as its two's complement.
    std::optional<std::int64_t> asInteger() const;
    const std::uint64_t* asUnsigned() const { return std::get_if<std::uint64_t>(&v_); }
    bool isInteger() const { return asInteger() || asUnsigned(); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    const Uid* asUid() const { return std::get_if<Uid>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

    // The value under a key of a dictionary; nullptr when missing or not a dictionary.
    const Value* find(std::string_view key) const;

    const Storage& storage() const { return v_; }

    friend bool operator==(const Value&, const Value&) = default;

  private:
    Storage v_;
};

// Deepest nesting of arrays and dictionaries the reader accepts (the root counts as 1).
inline constexpr std::size_t maxDepth = 256;
// Largest file readFile() takes.
inline constexpr std::size_t maxFileSize = std::size_t{256} << 20;

// A binary or XML property list; nothing for anything malformed, truncated, nested deeper than
// maxDepth, or otherwise not a property list.
std::optional<Value> read(std::span<const std::uint8_t> bytes);
// read() of a regular file's contents; nothing when it is missing, not a regular file, larger
// than maxFileSize, or unreadable.
std::optional<Value> readFile(const std::string& path);

// The value as a binary property list, in time linear in its size. Equal short texts (up to
// 64 bytes: keys, mostly) are written once. Texts that are not valid UTF-8 have their faulty bytes
// written as U+FFFD.
std::vector<std::uint8_t> writeBinary(const Value& root);

// True when the bytes pass the binary table checks that read() runs before parsing. Exposed
// for tests.
bool isSoundBinary(std::span<const std::uint8_t> bytes);

}  // namespace plist
