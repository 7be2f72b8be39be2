/*
 * Checks the property-list reader and writer against each other and against libplist. Values go
 * through writeBinary, are parsed by libplist as a second opinion, then come back through read and
 * must equal what went in. Other tests look at raw bytes of the output, and the rest give read
 * broken input: table() lays out a binary list from encoded objects, setTrailer() overwrites a
 * number in its trailer, and hostileTables() gathers the results together with malformed XML.
 * Limits are tried from both sides, so a reader that refuses too much fails here as well.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using plist::Value;

namespace {

using Bytes = std::vector<std::uint8_t>;

// plist_t is a plain void pointer, so a unique_ptr<void> can own a tree once the deleter casts it
// back. Freeing the root frees its children too, so nodes fetched from a Tree must not outlive it
// or be freed on their own.
struct TreeDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Tree = std::unique_ptr<void, TreeDeleter>;

// libplist's own reading of the bytes, as an independent reader of our writer.
Tree oracle(const Bytes& b) {
    // Starts as null, so bytes that libplist refuses come back as an empty Tree, which tests
    // false.
    plist_t t = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b.data()), static_cast<std::uint32_t>(b.size()),
                   &t);
    return Tree(t);
}

std::string oracleString(plist_t node) {
    std::uint64_t n = 0;
    // The pointer belongs to the node, so the text is copied out. Using the length n keeps any
    // zero bytes inside it, and a node of another type yields a marker text that makes the
    // comparison fail readably.
    const char* p = plist_get_string_ptr(node, &n);
    return p ? std::string(p, n) : std::string("<not a string>");
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string repeat(std::string_view unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// The innermost empty array counts as a level: depth 1 gives [], depth 3 gives [[[]]]. The tests
// use maxDepth, which must be read, and maxDepth + 1, which must be refused.
Value nested(std::size_t depth) {
    Value v = Value::Array{};
    for (std::size_t i = 1; i < depth; ++i) v = Value::Array{std::move(v)};
    return v;
}

struct RoundTrip {
    const char* name;
    Value value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it the
// parameter would be shown as raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class WriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The stages are asserted in order, so a failure tells whether the bytes are unsound, refused by
// libplist, or refused by our own reader. The last assertion also guards the dereference of back.
TEST_P(WriterRoundTrip, ReadsBackEqual) {
    const Value& v = GetParam().value;
    const Bytes written = plist::writeBinary(v);
    ASSERT_TRUE(plist::isSoundBinary(written));
    ASSERT_TRUE(oracle(written)) << "libplist refuses our output";
    auto back = plist::read(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

// The integers and uids sit on both sides of the points where one more size of storage is needed,
// such as 255 and 256 or 65535 and 65536. Text lengths do the same, but non-ASCII text counts in
// UTF-16 units: 20000 apples are 40000 units. Each name becomes part of a test's name, so it must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, WriterRoundTrip,
    ::testing::Values(
        RoundTrip{"EmptyDictionary", Value::Dictionary{}}, RoundTrip{"EmptyArray", Value::Array{}},
        RoundTrip{"EmptyText", Value("")},
        RoundTrip{"Scalars", Value::Array{true,
                                          false,
                                          std::int64_t{0},
                                          std::int64_t{255},
                                          std::int64_t{256},
                                          std::int64_t{65535},
                                          std::int64_t{65536},
                                          std::int64_t{4294967296},
                                          std::int64_t{-1},
                                          std::int64_t{INT64_MIN},
                                          std::int64_t{INT64_MAX},
                                          1.5,
                                          -0.0,
                                          1e300,
                                          plist::Date{-978307200.0},
                                          plist::Uid{0},
                                          plist::Uid{255},
                                          plist::Uid{256},
                                          plist::Uid{70000},
                                          plist::Uid{4294967295}}},
        RoundTrip{"Data", Value::Array{Value::Data{}, Value::Data{0, 1, 2, 0xFF},
                                       Value::Data(70000, 0xAB)}},
        RoundTrip{"NonAsciiTexts",
                  Value::Array{"Grüße", "日本語", "🍎🍏 apple", "a\u0301", "\xF0\x9F\x98\x80"}},
        // Lengths at each size byte: the nibble, then 1, 2 and 4-byte length integers.
        RoundTrip{"LongTexts",
                  Value::Array{repeat("a", 14), repeat("a", 15), repeat("b", 255), repeat("c", 256),
                               repeat("d", 70000), repeat("é", 40000), repeat("🍎", 20000)}},
        RoundTrip{"DictionaryKeepsFileOrder",
                  Value::Dictionary{{"z", 1}, {"a", 2}, {"m", Value::Dictionary{{"k", "v"}}}}},
        RoundTrip{"TextsSharedAcrossKeysAndValues",
                  Value::Array{Value::Dictionary{{"k", "k"}}, Value::Dictionary{{"k", "v"}}, "k"}},
        RoundTrip{"ManyEqualTexts", Value::Array{Value::Array(3000, Value(repeat("s", 64))),
                                                 Value::Array(3000, Value(repeat("l", 2000)))}},
        RoundTrip{"DeepestAccepted", nested(plist::maxDepth)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, ReferenceAndOffsetSizesGrowWithTheTable) {
    // 300 objects need 2-byte references; 70 000 need 4-byte ones and 4-byte offsets.
    for (std::size_t n : {std::size_t{300}, std::size_t{70000}}) {
        Value::Array a;
        // The texts all differ, so the object count grows with n even where equal texts share one
        // object. With the array itself there are n + 1 objects.
        for (std::size_t i = 0; i < n; ++i) a.emplace_back("item " + std::to_string(i));
        const Bytes written = plist::writeBinary(Value(a));
        // The trailer is the last 32 bytes, and its byte 7 holds the reference size. Indices up to
        // 300 need two bytes; indices up to 70000 exceed 65535 and take four.
        const std::uint8_t refSize = written[written.size() - 32 + 7];
        EXPECT_EQ(refSize, n < 65536 ? 2 : 4);
        Tree t = oracle(written);
        ASSERT_TRUE(t);
        auto* root = static_cast<plist_t>(t.get());
        ASSERT_EQ(plist_array_get_size(root), n);
        EXPECT_EQ(oracleString(plist_array_get_item(root, 0)), "item 0");
        // The last item is reached through the largest reference, which a size chosen too small
        // would cut short.
        EXPECT_EQ(oracleString(plist_array_get_item(root, n - 1)), "item " + std::to_string(n - 1));
    }
}

TEST(Writer, NonAsciiTextIsUtf16BigEndian) {
    const Bytes written = plist::writeBinary(Value("é🍎"));
    // One text object: marker 0x63 (three UTF-16 units), then 00 E9, D8 3C DF 4E.
    const Bytes expected = {0x63, 0x00, 0xE9, 0xD8, 0x3C, 0xDF, 0x4E};
    // The first object follows the 8-byte magic. This check keeps std::equal from reading past the
    // end of the output.
    ASSERT_GT(written.size(), 8 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 8));
    Tree t = oracle(written);
    ASSERT_TRUE(t);
    EXPECT_EQ(oracleString(static_cast<plist_t>(t.get())), "é🍎");
}

TEST(Writer, MalformedUtf8IsWrittenAsReplacementCharacters) {
    // The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that the text ends
    // before completing; each becomes one U+FFFD. The literal is split because b is a hex digit
    // and would otherwise be read as part of the \xFF escape.
    auto back =
        plist::read(plist::writeBinary(Value(std::string("a\xFF"
                                                         "b\xC3"))));
    ASSERT_TRUE(back && back->asString());
    EXPECT_EQ(*back->asString(),
              "a\uFFFD"
              "b\uFFFD");
}

TEST(Reader, ReadsXmlWithFileOrderAndUids) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>b</key><integer>-3</integer>
  <key>a</key><array><string>x</string><true/><real>2.5</real><data>AAEC</data></array>
  <key>u</key><dict><key>CF$UID</key><integer>7</integer></dict>
</dict></plist>)";
    auto v = plist::read(bytesOf(xml));
    ASSERT_TRUE(v && v->asDictionary());
    ASSERT_EQ(v->asDictionary()->size(), 3u);
    // The key b comes before a in the text, so a reader that sorted its keys would fail here.
    EXPECT_EQ(v->asDictionary()->front().first, "b");
    EXPECT_EQ(v->find("b")->asInteger(), -3);
    const Value::Array* a = v->find("a")->asArray();
    ASSERT_TRUE(a && a->size() == 4);
    EXPECT_EQ((*a)[0], Value("x"));
    EXPECT_EQ((*a)[1], Value(true));
    EXPECT_EQ((*a)[2], Value(2.5));
    // AAEC is base64 for the three bytes 0, 1 and 2.
    EXPECT_EQ((*a)[3], Value(Value::Data{0, 1, 2}));
    EXPECT_NE(v->find("u"), nullptr);
    EXPECT_EQ(v->find("missing"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hostile binary tables, made by hand.

// A table of the given objects (each already encoded), the given top object, with 1-byte
// references and offsets of 1 or 4 bytes as the table needs.
Bytes table(const std::vector<Bytes>& objects, std::uint64_t top = 0, std::uint8_t refSize = 1) {
    // For {A1 01} and {51 'x'} the objects start at 8 and 10, the offset table is the two bytes at
    // 12, and the trailer starts at 14, giving 46 bytes in all.
    Bytes b = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const Bytes& o : objects) {
        offsets.push_back(b.size());
        b.insert(b.end(), o.begin(), o.end());
    }
    const std::uint64_t tableAt = b.size();
    // Offsets only grow, so the last one decides the size for the whole table. There must be at
    // least one object, since back() needs an element.
    const std::uint8_t offsetSize = offsets.back() < 256 ? 1 : 4;
    for (std::uint64_t o : offsets)
        for (int i = offsetSize - 1; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(o >> (8 * i)));
    Bytes trailer(32, 0);
    trailer[6] = offsetSize;
    // This only declares the size. References are already encoded inside the objects, so a caller
    // that passes another size must encode them to match.
    trailer[7] = refSize;
    auto put = [&](std::size_t at, std::uint64_t v) {
        // Numbers are big-endian: i = 7 writes the highest byte first, at the field's start.
        for (int i = 7; i >= 0; --i) trailer[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(8, objects.size());
    put(16, top);
    put(24, tableAt);
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

void setTrailer(Bytes& b, std::size_t field, std::uint64_t v) {
    // The field is counted from the start of the trailer: 8 is the object count, 16 the top object
    // and 24 the position of the offset table. Eight bytes are overwritten and the length stays
    // the same.
    const std::size_t at = b.size() - 32 + field;
    for (int i = 7; i >= 0; --i) b[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Hostile {
    const char* name;
    Bytes bytes;
};

std::vector<Hostile> hostileTables() {
    std::vector<Hostile> cases;
    const Bytes good = table({{0xA1, 0x01}, {0x51, 'x'}});  // ["x"]
    // If the base were refused already, the refusals of its altered copies would prove nothing.
    // EXPECT is used because ASSERT returns without a value, which a function returning a vector
    // cannot do.
    EXPECT_TRUE(plist::read(good)) << "the base table must be sound";

    cases.push_back({"Empty", {}});
    cases.push_back({"MagicOnly", bytesOf("bplist00")});
    cases.push_back({"Garbage", bytesOf("this is not a property list at all, not even close")});
    {
        Bytes b = good;
        setTrailer(b, 8, 1000);  // more objects than the file holds
        cases.push_back({"ObjectCountOutside", b});
    }
    {
        Bytes b = good;
        setTrailer(b, 8, std::uint64_t{1} << 62);  // count * size overflows
        cases.push_back({"ObjectCountOverflows", b});
    }
    {
        Bytes b = good;
        setTrailer(b, 24, b.size() + 100);
        cases.push_back({"OffsetTableOutside", b});
    }
    {
        Bytes b = good;
        setTrailer(b, 24, 3);  // inside the header
        cases.push_back({"OffsetTableInHeader", b});
    }
    {
        Bytes b = good;
        // The base has objects 0 and 1, so 2 is the first index outside.
        setTrailer(b, 16, 2);
        cases.push_back({"TopObjectOutside", b});
    }
    {
        Bytes b = good;
        b[b.size() - 32 + 6] = 3;  // offset size 3
        cases.push_back({"OddOffsetSize", b});
    }
    {
        Bytes b = good;
        b[b.size() - 32 + 7] = 0;
        cases.push_back({"ZeroReferenceSize", b});
    }
    {
        Bytes b = good;
        // The byte just before the trailer is the last one-byte offset; 200 lies beyond the 46
        // bytes of the file.
        b[b.size() - 32 - 1] = 200;  // the last offset points past the objects
        cases.push_back({"ObjectOffsetOutside", b});
    }
    cases.push_back({"ReferenceOutOfRange", table({{0xA1, 0x05}, {0x51, 'x'}})});
    cases.push_back({"ArrayContainsItself", table({{0xA1, 0x00}})});
    cases.push_back({"TwoArraysInACycle", table({{0xA1, 0x01}, {0xA1, 0x00}})});
    // Key and value both refer to object 1, which is the integer 5.
    cases.push_back({"DictionaryKeyNotText", table({{0xD1, 0x01, 0x01}, {0x10, 0x05}})});
    // 5F says that the length follows as an integer object, and 10 FF makes it 255, more than the
    // bytes that remain.
    cases.push_back({"TextLongerThanFile", table({{0x5F, 0x10, 0xFF, 'a'}})});
    cases.push_back({"ArrayLongerThanFile", table({{0xAF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}})});
    cases.push_back({"LoneSurrogate", table({{0x61, 0xD8, 0x00}})});
    // The first unit opens a surrogate pair, but the second is 0041, a plain A, which cannot close
    // it.
    cases.push_back({"SurrogateWithoutPair", table({{0x62, 0xD8, 0x00, 0x00, 0x41}})});
    // The low four bits of a uid marker hold its byte count less one, so 82 announces three bytes
    // and 87 eight.
    cases.push_back({"UidOfThreeBytes", table({{0x82, 0x00, 0x00, 0x01}})});
    cases.push_back({"UidOfEightBytes", table({{0x87, 0, 0, 0, 0, 0, 0, 0, 1}})});
    cases.push_back({"NullMarker", table({{0x00}})});
    cases.push_back({"SetMarker", table({{0xC0}})});
    // The low four bits are a power of two: 5 announces 2^5 = 32 bytes.
    cases.push_back({"IntegerOf32Bytes", table({{0x15, 0x00}})});
    {
        // A chain of arrays each referring twice to the next: tiny on disk, 2^40 nodes once
        // shared references are expanded.
        std::vector<Bytes> objects;
        // Objects 0 to 39 are the arrays, and object 39 refers to the text added below at index
        // 40.
        for (std::uint8_t i = 0; i < 40; ++i)
            objects.push_back(
                {0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
        objects.push_back({0x51, 'x'});
        cases.push_back({"SharingExplodes", table(objects)});
    }
    // More than 255 objects: 2-byte references and offsets, so it is built with our writer.
    cases.push_back({"NestedTooDeep", plist::writeBinary(nested(plist::maxDepth + 1))});
    {
        // One array referring 250 times to one text of 60 000 bytes: 15 MB once expanded.
        Bytes text = {0x5F, 0x11, 0xEA, 0x60};
        // The length EA 60 is 60000, held in the two-byte integer that marker 11 opens.
        text.insert(text.end(), 60000, 'x');
        Bytes array = {0xAF, 0x10, 250};
        array.insert(array.end(), 250, 0x01);
        // The array takes 253 bytes, so the text starts at 261 and table() switches to four-byte
        // offsets.
        cases.push_back({"SharedTextExpandsTooFar", table({array, text})});
    }
    cases.push_back(
        {"XmlNestedTooDeep", bytesOf("<plist>" + repeat("<array>", 100000) + "</plist>")});
    // A depth count that took the closers inside comments for real ones would return to zero after
    // each array and miss the 5000 open levels.
    cases.push_back({"XmlNestingHiddenByCommentedClosers",
                     bytesOf("<plist>" + repeat("<array><!-- </array> -->", 5000) + "</plist>")});
    cases.push_back({"XmlNestedOtherElements", bytesOf(repeat("<plist>", 50000))});
    cases.push_back({"XmlOpeningsNeverClosed", bytesOf("<plist>" + repeat("<dict", 20000))});
    cases.push_back({"XmlCutShort", bytesOf("<?xml version=\"1.0\"?><plist><dict><key>a</key>")});
    cases.push_back({"XmlUnclosedString", bytesOf("<plist><string>abc")});
    return cases;
}

TEST(Reader, ATextSharedByManyReferencesIsAccepted) {
    // The same text referred to 250 times, as a writer that writes equal texts once lays it
    // out: well within what sharing may expand to.
    Bytes text = {0x5F, 0x10, 200};
    text.insert(text.end(), 200, 'y');
    Bytes array = {0xAF, 0x10, 250};
    array.insert(array.end(), 250, 0x01);
    // 250 references to 200 bytes expand to 50000 bytes, against the 15 million of the refused
    // case with the same layout.
    auto v = plist::read(table({array, text}));
    ASSERT_TRUE(v && v->asArray());
    EXPECT_EQ(v->asArray()->size(), 250u);
    EXPECT_EQ(v->asArray()->back(), Value(repeat("y", 200)));
}

TEST(Reader, RefusesEveryHostileTable) {
    for (const Hostile& h : hostileTables()) {
        EXPECT_FALSE(plist::read(h.bytes)) << h.name;
    }
}

TEST(Reader, RefusesEveryTinyInputAndEveryTruncation) {
    // 0..40 bytes of several fillings, with and without the magic.
    for (std::size_t n = 0; n <= 40; ++n) {
        // Even 40 bytes have room only for the 8-byte magic and the 32-byte trailer, with none
        // left for an object.
        for (std::uint8_t fill : {0x00, 0xFF, 0x08, 0xA1}) {
            Bytes b(n, fill);
            EXPECT_FALSE(plist::read(b)) << n;
            const char* magic = "bplist00";
            // Inputs shorter than 8 bytes get only the start of the magic, so a cut-off magic is
            // tried as well.
            std::copy_n(magic, std::min<std::size_t>(n, 8), b.begin());
            EXPECT_FALSE(plist::read(b)) << n;
        }
    }
    // Every proper prefix of a sound table.
    const Bytes whole = plist::writeBinary(
        Value::Dictionary{{"list", Value::Array{"a", "é", std::int64_t{300}}}, {"on", true}});
    ASSERT_TRUE(plist::read(whole));
    // The trailer is found from the end, so each shorter length puts other bytes in its place.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(plist::read(std::span(whole.data(), n))) << n;
    }
}

TEST(Reader, ReadFileTakesOnlyRegularFiles) {
    EXPECT_FALSE(plist::readFile("/nonexistent/for/sure.plist"));
    EXPECT_FALSE(plist::readFile("/tmp"));
    // This device never ends, so reading it until the end of the file would not return.
    EXPECT_FALSE(plist::readFile("/dev/zero"));
}

}  // namespace
