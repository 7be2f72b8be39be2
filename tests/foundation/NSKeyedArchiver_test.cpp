/*
 * Checks keyed archiving in both directions: object graphs to bytes or files, and back. Small
 * record classes are registered with the runtime and then driven through the archiver and
 * unarchiver; the results are compared as graphs, as property list values, or through libplist as
 * an independent reader. Tests of broken input take a sound archive apart as a Value, change one
 * thing and encode it again. Those helpers find some keys by position, so they depend on the order
 * in which Note encodes its keys and on "$class" coming last. The file tests use a temporary
 * folder and check what remains in it after successful and failed saves.
 */
#include "platform/foundation/NSKeyedArchiver.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSValues.h"
#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;
using plist::Uid;
using plist::Value;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A record with a text and two object keys; counts how often it is decoded.
class Note : public NSObject {
  public:
    std::optional<std::string> text;
    id child;
    id items;
    // Shared by Note and Memo and never reset by the classes themselves, so a test that counts
    // decodes sets it to 0 first.
    static inline int decoded = 0;

    explicit Note(std::optional<std::string> t = std::nullopt, id c = nullptr, id i = nullptr)
        : text(std::move(t)), child(std::move(c)), items(std::move(i)) {}

    // The order text, child, items matters to the tests: childUid takes entry 1 of the record, and
    // the case of an array holding its own record takes entry 2.
    void encodeWithCoder(NSCoder& coder) {
        coder.encodeObjectForKey(NSString::from(text), "text");
        coder.encodeObjectForKey(child, "child");
        coder.encodeObjectForKey(items, "items");
    }
    static id initWithCoder(NSCoder& coder) {
        ++decoded;
        // A text that is absent or nil leaves the optional empty, which stays distinct from "".
        auto note = std::make_shared<Note>(textOf(coder.decodeObjectForKey("text")));
        note->child = coder.decodeObjectForKey("child");
        note->items = coder.decodeObjectForKey("items");
        return note;
    }
};

// A subclass, for the "$classes" chain.
class Memo : public Note {
  public:
    using Note::Note;
    // Lets Note read the keys, then copies the fields into a Memo, because the inherited decoder
    // would make a plain Note. Passing through Note also means that a Memo adds one to the decode
    // count.
    static id initWithCoder(NSCoder& coder) {
        auto base = std::static_pointer_cast<Note>(Note::initWithCoder(coder));
        return std::make_shared<Memo>(base->text, base->child, base->items);
    }
};

// A record whose initWithCoder always refuses.
class Refuser : public NSObject {
  public:
    // Writes a key like any sound record, so archiving succeeds and the refusal appears only when
    // reading.
    void encodeWithCoder(NSCoder& coder) { coder.encodeObjectForKey(NSString::make("x"), "x"); }
    static id initWithCoder(NSCoder&) { return nullptr; }
};

// Registered with the runtime but without coding operations.
class Mute : public NSObject {};
// Made from a coder but never archived, as a view controller from a storyboard: not a class
// an archive may name.
class DecodeOnly : public NSObject {
  public:
    // Counts objects made from a coder. It is never reset, so it must stay 0 through all the tests
    // that look at it.
    static inline int made = 0;
    static id initWithCoder(NSCoder&) {
        ++made;
        return std::make_shared<DecodeOnly>();
    }
};
// Never registered at all.
class Stranger : public NSObject {};

// Nothing reads these references; their initialisers are what registers the classes, under the
// names that the archives then carry.
[[maybe_unused]] const ObjCClass& noteClass =
    ClassTable<Note>("Test.Note", "NSObject")
        .method("encodeWithCoder:", &Note::encodeWithCoder)
        .classMethod("initWithCoder:", [](NSCoder& c) -> id { return Note::initWithCoder(c); })
        .done();
// Registers no encoder of its own: a Memo is archived with the one of its parent, Test.Note, and
// only decoding is replaced.
[[maybe_unused]] const ObjCClass& memoClass =
    ClassTable<Memo>("Test.Memo", "Test.Note")
        .classMethod("initWithCoder:", [](NSCoder& c) -> id { return Memo::initWithCoder(c); })
        .done();
[[maybe_unused]] const ObjCClass& refuserClass =
    ClassTable<Refuser>("Test.Refuser", "NSObject")
        .method("encodeWithCoder:", &Refuser::encodeWithCoder)
        .classMethod("initWithCoder:", [](NSCoder& c) -> id { return Refuser::initWithCoder(c); })
        .done();
// Has neither coding operation, so it serves both as an object that cannot be archived and as a
// class name that cannot be decoded.
[[maybe_unused]] const ObjCClass& muteClass = ClassTable<Mute>("Test.Mute", "NSObject").done();
[[maybe_unused]] const ObjCClass& decodeOnlyClass =
    ClassTable<DecodeOnly>("Test.DecodeOnly", "NSObject")
        .classMethod("initWithCoder:", [](NSCoder& c) -> id { return DecodeOnly::initWithCoder(c); })
        .done();

// ---------------------------------------------------------------------------------------------
// Helpers

// Structural equality of two decoded graphs.
bool same(const id& a, const id& b) {
    // Nil equals only nil. Past this line both objects exist.
    if (!a || !b) return !a && !b;
    // Each kind is tried on a first; if b is of another kind the second cast gives null and the
    // answer is false.
    if (auto s = std::dynamic_pointer_cast<NSString>(a)) {
        auto t = std::dynamic_pointer_cast<NSString>(b);
        return t && s->value() == t->value();
    }
    if (auto n = std::dynamic_pointer_cast<NSNumber>(a)) {
        auto m = std::dynamic_pointer_cast<NSNumber>(b);
        return m && n->value() == m->value();
    }
    // Compares elements in order and recursively. Visited objects are not remembered, so a graph
    // that contains itself would never finish, and sharing between objects goes unnoticed.
    if (auto x = std::dynamic_pointer_cast<NSArray>(a)) {
        auto y = std::dynamic_pointer_cast<NSArray>(b);
        if (!y || x->count() != y->count()) return false;
        for (std::size_t i = 0; i < x->count(); ++i)
            if (!same(x->objects()[i], y->objects()[i])) return false;
        return true;
    }
    if (auto n = std::dynamic_pointer_cast<Note>(a)) {
        auto m = std::dynamic_pointer_cast<Note>(b);
        // The cast to Note also succeeds for a Memo, so typeid is needed to notice that a subclass
        // came back as its base.
        return m && typeid(*n) == typeid(*m) && n->text == m->text && same(n->child, m->child) &&
               same(n->items, m->items);
    }
    // Kinds not handled above never count as equal, not even an object compared with itself.
    return false;
}

// Null means that either step failed; a test that needs to know which one calls the two steps
// separately.
id roundTrip(const id& root) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    if (!data) return nullptr;
    return NSKeyedUnarchiver::unarchiveObjectWithData(*data);
}

Bytes archive(const id& root) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    // The fatal assertions of gtest cannot be used in a function that returns a value, so a
    // failure is recorded here and the caller goes on with empty bytes.
    EXPECT_TRUE(data);
    return data.value_or(Bytes{});
}

Value readBack(const Bytes& b) {
    auto v = plist::read(b);
    EXPECT_TRUE(v);
    return v.value_or(Value());
}

// Encodes the value as a real binary property list first, so a changed archive passes through the
// same byte reader as a file would.
id decodeValue(const Value& archiveValue) {
    return NSKeyedUnarchiver::unarchiveObjectWithData(plist::writeBinary(archiveValue));
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct Graph {
    const char* name;
    // A function rather than a finished graph, so the objects are built when the test runs and not
    // when the list of cases is set up.
    std::function<id()> make;
};
// gtest finds this by its name and prints the case's name instead of the raw bytes of the struct.
void PrintTo(const Graph& g, std::ostream* os) { *os << g.name; }

class ArchiveRoundTrip : public ::testing::TestWithParam<Graph> {};

TEST_P(ArchiveRoundTrip, DecodesToAnEqualGraph) {
    const id original = GetParam().make();
    const id back = roundTrip(original);
    // Stops here on null, which would otherwise be reported merely as an unequal graph.
    ASSERT_TRUE(back);
    EXPECT_TRUE(same(original, back));
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ArchiveRoundTrip,
    ::testing::Values(
        Graph{"Text", [] { return NSString::make("hello"); }},
        Graph{"EmptyText", [] { return NSString::make(""); }},
        Graph{"NonAsciiTexts",
              [] {
                  // The last text is an "e" followed by a combining accent. It must come back as
                  // those two code points and not joined into "é", because the values are compared
                  // as they are.
                  return NSArray::make({NSString::make("Grüße"), NSString::make("日本語のリスト"),
                                        NSString::make("🍎 apples 🍏"), NSString::make("e\u0301")});
              }},
        Graph{"LongTexts",
              [] {
                  // Both texts are longer than 65,535 bytes in UTF-8: 70,000 for the first, and
                  // 20,000 times 4, or 80,000, for the second.
                  return NSArray::make(
                      {NSString::make(repeat("a", 70000)), NSString::make(repeat("🍞", 20000))});
              }},
        Graph{"EmptyArray", [] { return NSArray::make({}); }},
        Graph{"Numbers",
              [] {
                  return NSArray::make({NSNumber::make(true), NSNumber::make(std::int64_t{-5}),
                                        NSNumber::make(2.25)});
              }},
        Graph{"RecordWithNilUnderEveryKey", [] { return std::make_shared<Note>(); }},
        Graph{"RecordWithEmptyTextAndEmptyArray",
              [] { return std::make_shared<Note>("", nullptr, NSArray::make({})); }},
        Graph{"NestedRecordsAndSubclass",
              [] {
                  // The same leaf hangs below "mid" and inside the nested array, so the graph
                  // mixes a subclass with a shared object.
                  auto leaf = std::make_shared<Memo>("leaf");
                  return std::make_shared<Note>(
                      "root", std::make_shared<Note>("mid", leaf),
                      NSArray::make({std::make_shared<Note>("a"), NSArray::make({leaf})}));
              }},
        Graph{"ArrayHoldingNil",
              [] {
                  // The nil must keep its place, since the comparison checks the count as well as
                  // each element.
                  return NSArray::make({NSString::make("a"), nullptr});
              }},
        Graph{"ManyRecords",  // more than 65 535 objects: 4-byte references
              [] {
                  // Each note brings its own record and its own text, so 40,000 notes make at
                  // least 80,000 objects.
                  std::vector<id> notes;
                  for (int i = 0; i < 40000; ++i)
                      notes.push_back(std::make_shared<Note>("n" + std::to_string(i)));
                  return NSArray::make(std::move(notes));
              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Archive, SharedObjectIsWrittenOnceAndDecodedOnceIntoOneObject) {
    auto shared = std::make_shared<Note>("shared");
    // The shared note is referred to three times: once as child and twice from the array.
    auto root = std::make_shared<Note>("root", shared, NSArray::make({shared, shared}));
    const Bytes data = archive(root);

    // Written once: two records of the class, the root and the shared one.
    const Value v = readBack(data);
    // Only records with a "text" key count as notes; the array's record also has a "$class" but no
    // text.
    int notes = 0;
    for (const Value& o : *v.find("$objects")->asArray())
        if (o.find("$class")) notes += o.find("text") != nullptr;
    EXPECT_EQ(notes, 2);

    Note::decoded = 0;
    auto back = std::dynamic_pointer_cast<Note>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    // One decode for the root and one for the shared note, in spite of its three references.
    EXPECT_EQ(Note::decoded, 2);
    auto items = std::dynamic_pointer_cast<NSArray>(back->items);
    ASSERT_TRUE(items && items->count() == 2);
    // These compare pointers, not contents: all three references must lead to one object.
    EXPECT_EQ(back->child, items->objects()[0]);
    EXPECT_EQ(back->child, items->objects()[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<Note>(back->child)->text, "shared");
}

TEST(Archive, ObjectsThatCannotBeArchivedGiveNothing) {
    // An unregistered class, then a registered one without an encoder, then an unregistered object
    // deep inside a good record. The last must fail the whole archive, unlike decoding, where an
    // element that refuses becomes nil in its place.
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<Stranger>()));
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<Mute>()));
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(
        std::make_shared<Note>("ok", nullptr, NSArray::make({std::make_shared<Stranger>()}))));
}

// ---------------------------------------------------------------------------------------------
// Our output as libplist reads it

struct Tree {
    // Stays null when libplist cannot parse the bytes, which the test asserts on before it goes
    // further. The Tree owns all nodes reached from here, so they are usable only while it lives,
    // and a copied Tree would free them twice.
    plist_t root = nullptr;
    explicit Tree(const Bytes& b) {
        plist_from_bin(reinterpret_cast<const char*>(b.data()),
                       static_cast<std::uint32_t>(b.size()), &root);
    }
    ~Tree() { plist_free(root); }
};

// Gives a recognisable text for a missing or different node, so a wrong layout shows up as a
// failed comparison instead of a crash.
std::string str(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "<not a string>";
    std::uint64_t n = 0;
    const char* p = plist_get_string_ptr(node, &n);
    return std::string(p, n);
}
std::uint64_t uid(plist_t node) {
    // All bits set stands for "not a UID". Using 0 would hide the mistake, because 0 is the valid
    // reference for nil.
    std::uint64_t u = ~0ull;
    if (node && plist_get_node_type(node) == PLIST_UID) plist_get_uid_val(node, &u);
    return u;
}
std::vector<std::string> strings(plist_t array) {
    std::vector<std::string> out;
    // Anything but an array gives an empty list, which cannot equal the class chains that are
    // expected.
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return out;
    for (std::uint32_t i = 0; i < plist_array_get_size(array); ++i)
        out.push_back(str(plist_array_get_item(array, i)));
    return out;
}

TEST(ArchiveLayout, IsThePlatformLayoutAsLibplistReadsIt) {
    auto root =
        std::make_shared<Memo>("memo é", nullptr, NSArray::make({NSString::make("x"), nullptr}));
    // A Memo with a nil child and a nil array element covers a class chain, inline text and both
    // places where nil can stand.
    Tree t(archive(root));
    ASSERT_TRUE(t.root);
    ASSERT_EQ(plist_get_node_type(t.root), PLIST_DICT);
    EXPECT_EQ(str(plist_dict_get_item(t.root, "$archiver")), "NSKeyedArchiver");
    std::uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(t.root, "$version"), &version);
    EXPECT_EQ(version, 100000u);

    plist_t objects = plist_dict_get_item(t.root, "$objects");
    ASSERT_TRUE(objects && plist_get_node_type(objects) == PLIST_ARRAY);
    // The first object is the placeholder for nil, which is why a reference of 0 means nil further
    // down.
    EXPECT_EQ(str(plist_array_get_item(objects, 0)), "$null");
    // Follows a reference: a UID is an index into "$objects".
    auto object = [&](std::uint64_t u) { return plist_array_get_item(objects, std::uint32_t(u)); };

    plist_t top = plist_dict_get_item(t.root, "$top");
    // The way to the root is "$top", then "root", then the object with that index; its class is
    // reached in the same manner through "$class".
    const std::uint64_t rootUid = uid(plist_dict_get_item(top, "root"));
    plist_t record = object(rootUid);
    ASSERT_TRUE(record && plist_get_node_type(record) == PLIST_DICT);

    plist_t cls = object(uid(plist_dict_get_item(record, "$class")));
    EXPECT_EQ(str(plist_dict_get_item(cls, "$classname")), "Test.Memo");
    // The chain runs from the object's own class up to the base class, in that order.
    EXPECT_EQ(strings(plist_dict_get_item(cls, "$classes")),
              (std::vector<std::string>{"Test.Memo", "Test.Note", "NSObject"}));

    EXPECT_EQ(str(object(uid(plist_dict_get_item(record, "text")))), "memo é");  // inline text
    EXPECT_EQ(uid(plist_dict_get_item(record, "child")), 0u);                    // nil

    plist_t array = object(uid(plist_dict_get_item(record, "items")));
    plist_t arrayClass = object(uid(plist_dict_get_item(array, "$class")));
    EXPECT_EQ(str(plist_dict_get_item(arrayClass, "$classname")), "NSArray");
    EXPECT_EQ(strings(plist_dict_get_item(arrayClass, "$classes")),
              (std::vector<std::string>{"NSArray", "NSObject"}));
    plist_t elements = plist_dict_get_item(array, "NS.objects");
    ASSERT_TRUE(elements && plist_array_get_size(elements) == 2);
    EXPECT_EQ(str(object(uid(plist_array_get_item(elements, 0)))), "x");
    // Inside an array, nil is also written as a reference to object 0 and not left out.
    EXPECT_EQ(uid(plist_array_get_item(elements, 1)), 0u);
}

// ---------------------------------------------------------------------------------------------
// Archives from another writer

std::string fixture(const std::string& name) {
    // The folder comes from a macro that the build must define. A file that cannot be opened gives
    // an empty text, so callers check for that.
    std::ifstream in(std::string(LARDERLY_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OtherWriters, XmlWithMutableArraysStringRecordsAndCfUidsDecodes) {
    const std::string xml = fixture("other-writer.xml");
    ASSERT_FALSE(xml.empty());
    const Bytes bytes(xml.begin(), xml.end());
    // Reset so that the count below covers this one decode only; the later conversions would add
    // to it.
    Note::decoded = 0;
    auto root = std::dynamic_pointer_cast<Note>(NSKeyedUnarchiver::unarchiveObjectWithData(bytes));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, "Weekly shop");
    auto items = std::dynamic_pointer_cast<NSArray>(root->items);
    ASSERT_TRUE(items && items->count() == 3);
    auto first = std::dynamic_pointer_cast<Memo>(items->objects()[0]);
    // The cast to Memo proves that the subclass named in the foreign archive was used, not just
    // its base.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "Käse");  // an NSMutableString record
    EXPECT_EQ(textOf(items->objects()[1]), "bread");
    EXPECT_EQ(items->objects()[2], first);  // shared, decoded once
    EXPECT_EQ(root->child, nullptr);
    // The root and the first item. The third item is the first one again and adds nothing.
    EXPECT_EQ(Note::decoded, 2);

    // The same archive as another writer lays it out in binary (libplist's own writer) reads
    // the same, and so does our writer's binary form of it.
    plist_t tree = nullptr;
    // Goes from XML to a libplist tree and on to binary, which gives bytes that our own writer had
    // no part in.
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    ASSERT_TRUE(tree);
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(tree, &bin, &length);
    plist_free(tree);
    ASSERT_TRUE(bin);
    // Copied before the buffer is released; libplist allocated it, so libplist's own function
    // frees it.
    const Bytes theirs(bin, bin + length);
    plist_to_bin_free(bin);
    EXPECT_TRUE(same(root, NSKeyedUnarchiver::unarchiveObjectWithData(theirs)));

    // The third route reads the XML with our reader and writes binary with our writer, with
    // libplist uninvolved.
    auto asValue = plist::read(bytes);
    ASSERT_TRUE(asValue);
    EXPECT_TRUE(
        same(root, NSKeyedUnarchiver::unarchiveObjectWithData(plist::writeBinary(*asValue))));
}

// ---------------------------------------------------------------------------------------------
// What a record cannot decode

// A sound archive of a Note, as a value to tamper with.
Value noteArchive(const id& root) { return readBack(archive(root)); }

// Returns a reference into the archive, so edits change it directly. Adding objects may move the
// existing ones: fetch references to single records again after appending.
Value::Array& objectsOf(Value& a) {
    for (auto& [k, v] : *a.asDictionary())
        if (k == "$objects") return *v.asArray();
    throw std::logic_error("no $objects");
}
// Object i must be a dictionary; there is no check, and the tests pass only indices they took from
// a sound archive.
Value::Dictionary& dictAt(Value& a, std::size_t i) { return *objectsOf(a)[i].asDictionary(); }
// Expects an archive whose "$top" still holds a UID under "root", so call it before that part is
// changed.
std::uint64_t rootUidOf(const Value& a) { return a.find("$top")->find("root")->asUid()->value; }
// Replaces a value in its place and appends only a new key. Keeping the position matters, since
// other helpers find "child", "items" and "$class" by where they stand.
void set(Value::Dictionary& d, const std::string& key, Value v) {
    for (auto& [k, x] : d)
        if (k == key) {
            x = std::move(v);
            return;
        }
    d.emplace_back(key, std::move(v));
}

TEST(Decoding, ARecordThatRefusesIsNilUnderItsKey) {
    auto back = std::dynamic_pointer_cast<Note>(
        roundTrip(std::make_shared<Note>("kept", std::make_shared<Refuser>())));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "kept");
    // Only the key that led to the refusing record becomes nil; the rest of the root survives.
    EXPECT_EQ(back->child, nullptr);
}

TEST(Decoding, AnArrayElementThatCannotBeDecodedStandsAsNil) {
    auto back = std::dynamic_pointer_cast<NSArray>(roundTrip(NSArray::make(
        {std::make_shared<Note>("a"), std::make_shared<Refuser>(), std::make_shared<Note>("b")})));
    ASSERT_TRUE(back);
    // The refused element is not dropped, so the count stays 3 and "b" keeps index 2.
    ASSERT_EQ(back->count(), 3u);
    EXPECT_TRUE(back->objects()[0]);
    EXPECT_EQ(back->objects()[1], nullptr);
    EXPECT_FALSE(back->objectsOfKind<Note>());  // so a model wanting only notes refuses it
}

TEST(Decoding, KeysAreDecodedOnlyWhenAsked) {
    // An extra key refers to a record of a class nobody knows; nothing asks for it.
    Value a = noteArchive(std::make_shared<Note>("lazy"));
    Value::Array& objects = objectsOf(a);
    // The size before appending is the index that the new object gets. If the archive held 5
    // objects, the class record becomes 5 and the record that uses it becomes 6.
    const std::uint64_t unknownClass = objects.size();
    objects.emplace_back(Value::Dictionary{{"$classname", "Nobody.Knows"},
                                           {"$classes", Value::Array{"Nobody.Knows", "NSObject"}}});
    const std::uint64_t unknown = objects.size();
    objects.emplace_back(Value::Dictionary{{"$class", Uid{unknownClass}}});
    set(dictAt(a, rootUidOf(a)), "extra", Uid{unknown});
    // Decoding succeeds because a record's references are followed when initWithCoder asks for
    // them, and Note never asks for "extra".
    auto back = std::dynamic_pointer_cast<Note>(decodeValue(a));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "lazy");
}

TEST(Decoding, InlineValuesUnderAKeyAreNotObjects) {
    Value a = noteArchive(std::make_shared<Note>("t"));
    set(dictAt(a, rootUidOf(a)), "child", std::int64_t{5});  // not a UID
    auto back = std::dynamic_pointer_cast<Note>(decodeValue(a));
    ASSERT_TRUE(back);
    // The integer stands directly under the key instead of being referred to, so asking for an
    // object there gives nil while the record itself decodes.
    EXPECT_EQ(back->child, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hostile archives: each gives nothing.

struct Tamper {
    const char* name;
    // Changes the sound archive in place; the test then encodes and decodes the result.
    std::function<void(Value&)> apply;
};
void PrintTo(const Tamper& t, std::ostream* os) { *os << t.name; }

class HostileArchive : public ::testing::TestWithParam<Tamper> {};

TEST_P(HostileArchive, GivesNothing) {
    auto child = std::make_shared<Note>("child");
    Value a = noteArchive(std::make_shared<Note>("root", child, NSArray::make({child})));
    // Shows that the starting point is good, so the nil below can come only from the change that
    // was applied.
    ASSERT_TRUE(decodeValue(a)) << "the untampered archive must decode";
    GetParam().apply(a);
    EXPECT_EQ(decodeValue(a), nullptr);
    EXPECT_EQ(DecodeOnly::made, 0) << "no object of a class that does not archive is made";
}

// Works only while the root is an untouched Note record, with "child" as its second entry and a
// UID as the value.
std::uint64_t childUid(Value& a) {
    return dictAt(a, rootUidOf(a)).at(1).second.asUid()->value;  // keys: text, child, items
}

INSTANTIATE_TEST_SUITE_P(
    Tampered, HostileArchive,
    ::testing::Values(
        Tamper{"UidOutOfRange",
               [](Value& a) { set(dictAt(a, rootUidOf(a)), "child", Uid{100000}); }},
        Tamper{"RootUidOutOfRange",
               [](Value& a) {
                   set(*a.asDictionary(), "$top", Value::Dictionary{{"root", Uid{999}}});
               }},
        Tamper{"RecordContainsItself",
               [](Value& a) { set(dictAt(a, rootUidOf(a)), "child", Uid{rootUidOf(a)}); }},
        Tamper{"TwoRecordsInACycle",
               [](Value& a) { set(dictAt(a, childUid(a)), "child", Uid{rootUidOf(a)}); }},
        Tamper{"ArrayContainsItsRecord",
               [](Value& a) {
                   Value::Dictionary& root = dictAt(a, rootUidOf(a));
                   // Entry 2 is "items". Its array is then made to hold the root, so the cycle
                   // runs through an array and not directly from record to record.
                   const std::uint64_t array = root.at(2).second.asUid()->value;
                   set(dictAt(a, array), "NS.objects", Value::Array{Uid{rootUidOf(a)}});
               }},
        Tamper{"ClassRecordIsNotADictionary",
               [](Value& a) {
                   // The class of the root is the child's text, an inline string.
                   set(dictAt(a, rootUidOf(a)), "$class", dictAt(a, childUid(a)).at(0).second);
               }},
        Tamper{"ClassRecordWithoutName",
               [](Value& a) {
                   // The archiver puts "$class" after the keys a record encodes, so the last entry
                   // is the reference to the class.
                   const std::uint64_t cls = dictAt(a, rootUidOf(a)).back().second.asUid()->value;
                   // Replaces the class record with one that has the chain but no "$classname".
                   objectsOf(a)[cls] = Value::Dictionary{{"$classes", Value::Array{"NSObject"}}};
               }},
        Tamper{"ClassIsNil", [](Value& a) { set(dictAt(a, rootUidOf(a)), "$class", Uid{0}); }},
        Tamper{"RecordWithoutClass",
               [](Value& a) {
                   // Damages the child and leaves the root sound: a malformed record inside makes
                   // the whole archive fail, whereas a record that merely refuses becomes nil.
                   auto& d = dictAt(a, childUid(a));
                   std::erase_if(d, [](const auto& e) { return e.first == "$class"; });
               }},
        Tamper{"UnknownClassName",
               [](Value& a) {
                   // Changes the shared class record and not the note, so the root now claims a
                   // class that nobody registered.
                   const std::uint64_t cls = dictAt(a, rootUidOf(a)).back().second.asUid()->value;
                   set(dictAt(a, cls), "$classname", "Nobody.Knows");
               }},
        Tamper{"ClassWithoutInitWithCoder",
               [](Value& a) {
                   // Test.Mute is registered, so the name is found, but the class has nothing to
                   // decode with.
                   const std::uint64_t cls = dictAt(a, rootUidOf(a)).back().second.asUid()->value;
                   set(dictAt(a, cls), "$classname", "Test.Mute");
               }},
        Tamper{"ClassThatOnlyDecodes",
               [](Value& a) {
                   // This class could build an object from a coder. It must still be turned down
                   // because it has no encoder, and the test's check on the made count confirms
                   // that none was built.
                   const std::uint64_t cls = dictAt(a, rootUidOf(a)).back().second.asUid()->value;
                   set(dictAt(a, cls), "$classname", "Test.DecodeOnly");
               }},
        Tamper{"RootIsNotADictionary", [](Value& a) { a = Value::Array{objectsOf(a)}; }},
        Tamper{"WrongArchiver", [](Value& a) { set(*a.asDictionary(), "$archiver", "Other"); }},
        Tamper{"WrongVersion",
               [](Value& a) { set(*a.asDictionary(), "$version", std::int64_t{99999}); }},
        Tamper{"NoTop",
               [](Value& a) {
                   // Removes the entry altogether, where the neighbouring cases keep "$top" and
                   // change what it holds.
                   std::erase_if(*a.asDictionary(),
                                 [](const auto& e) { return e.first == "$top"; });
               }},
        Tamper{"TopRootIsNotAUid",
               [](Value& a) {
                   set(*a.asDictionary(), "$top", Value::Dictionary{{"root", "x"}});
               }},
        Tamper{"ObjectsIsNotAnArray", [](Value& a) { set(*a.asDictionary(), "$objects", "x"); }},
        Tamper{"FirstObjectIsNotNull", [](Value& a) { objectsOf(a)[0] = Value("nil"); }},
        Tamper{"RootIsNil",
               [](Value& a) {
                   set(*a.asDictionary(), "$top", Value::Dictionary{{"root", Uid{0}}});
               }},
        Tamper{"NestedTooDeep",
               [](Value& a) {
                   // A chain of 300 records, each the child of the one before.
                   Value::Array& objects = objectsOf(a);
                   // Copied by value, because the objects appended below may move the record it
                   // comes from.
                   const Value cls = dictAt(a, rootUidOf(a)).back().second;
                   // Index of the first record added. With first = 8, record 0 gets index 8 and
                   // refers to 9, and so on up to record 299 at 307, whose child is 0, meaning
                   // nil. The chain therefore ends properly and only its depth can be the reason
                   // for refusing it.
                   const std::uint64_t first = objects.size();
                   for (std::uint64_t i = 0; i < 300; ++i)
                       objects.emplace_back(Value::Dictionary{
                           {"child", Uid{i + 1 < 300 ? first + i + 1 : 0}}, {"$class", cls}});
                   set(dictAt(a, rootUidOf(a)), "child", Uid{first});
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileBytes, DamagedArchivesGiveNothing) {
    const Bytes good = archive(std::make_shared<Note>("root", std::make_shared<Note>("c")));
    ASSERT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(good));
    // Tries every shorter beginning of the archive, from no bytes at all to one byte short of the
    // whole, so a cut at any point must be noticed.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(std::span(good.data(), n))) << n;
    // Short runs of all zeros and all ones. The lengths start at 0, so an empty input is included.
    for (std::size_t n = 0; n <= 40; ++n) {
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(Bytes(n, 0))) << n;
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(Bytes(n, 0xFF))) << n;
    }
    const std::string garbage = "<<<this is garbage, not an archive>>>";
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(Bytes(garbage.begin(), garbage.end())));
    // A property list that is not an archive.
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(plist::writeBinary(Value::Array{"x"})));
}

TEST(HostileBytes, EverySeedOfTheFuzzCorpusIsHandled) {
    // The corpus holds sound archives and inputs that once broke the reader; none may crash.
    int sound = 0;
    // The folder comes from a build macro. Whatever a seed decodes to is accepted; the point is
    // that the loop reaches the end, since a crash would end the test program.
    for (const auto& entry : fs::directory_iterator(LARDERLY_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        if (NSKeyedUnarchiver::unarchiveObjectWithData(bytes)) ++sound;
    }
    // Fails if the folder is empty or if the reader refuses everything, either of which would make
    // the loop prove nothing.
    EXPECT_GT(sound, 0);
}

// ---------------------------------------------------------------------------------------------
// Files

class ArchiveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("archive-test-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by a run that was killed could have the same
        // name; each test starts from an empty one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "data.plist").string();
    }
    void TearDown() override {
        // The read-only test takes the write permission away. If it stops before restoring it, the
        // entries could not be deleted without this line.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    // Names starting with a dot are listed too, so a leftover temporary file shows up. They are
    // sorted because a folder is listed in no particular order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A missing file reads as empty, so a comparison with the old contents also notices that the
    // file has gone.
    Bytes contents() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(ArchiveFile, WritesAndReadsBackAndReplacesTheWholeFile) {
    // The first text is 10,000 characters long and the second only 5. Had the second save written
    // over the first without replacing it, old bytes would remain at the end.
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(
        std::make_shared<Note>(repeat("long ", 2000)), path_));
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("short"), path_));
    auto back = std::dynamic_pointer_cast<Note>(NSKeyedUnarchiver::unarchiveObjectWithFile(path_));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "short");
    EXPECT_EQ(entries(), std::vector<std::string>{"data.plist"});
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithFile((dir_ / "missing.plist").string()),
              nullptr);
    // A folder given as the path also reads as nothing.
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithFile(dir_.string()), nullptr);
}

TEST_F(ArchiveFile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("old"), path_));
    const Bytes old = contents();
    // Makes the target a folder that is not empty, which a file cannot replace by being renamed
    // over it.
    fs::create_directories(dir_ / "occupied.plist" / "inside");

    struct Failure {
        const char* name;
        std::string path;
        id root;
    };
    // The causes range from the object itself to the destination path; each must leave the folder
    // exactly as it was.
    const std::vector<Failure> failures = {
        {"UnarchivableObject", path_, std::make_shared<Stranger>()},
        {"MissingFolder", (dir_ / "no" / "such" / "data.plist").string(), std::make_shared<Note>()},
        {"FolderIsAFile", path_ + "/data.plist", std::make_shared<Note>()},
        {"TargetIsAFolder", (dir_ / "occupied.plist").string(), std::make_shared<Note>()},
        {"EmptyPath", "", std::make_shared<Note>()},
    };
    for (const Failure& f : failures) {
        EXPECT_FALSE(NSKeyedArchiver::archiveRootObjectToFile(f.root, f.path)) << f.name;
        // Checked after every failure and not once at the end, so the message names the case that
        // did the damage.
        EXPECT_EQ(contents(), old) << f.name;
        EXPECT_EQ(entries(), (std::vector<std::string>{"data.plist", "occupied.plist"})) << f.name;
    }
}

TEST_F(ArchiveFile, TemporaryFilesOfKilledWritersAreRemovedAndLiveOnesKept) {
    // A writer that died mid-save (its process is gone), one that is still running (this
    // test's parent), and a file of another name: only the first is swept.
    pid_t child = ::fork();
    // Leaves at once, without running the exit handlers or flushing the buffers that the child
    // inherited from the test program. The parent then waits for it, after which the id no longer
    // belongs to a process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The number after "tmp-" is the writer's process id, which decides whether a leftover file is
    // removed.
    const std::string dead = ".data.plist.tmp-" + std::to_string(child) + "-0-1";
    const std::string live = ".data.plist.tmp-" + std::to_string(::getppid()) + "-0-1";
    // Has a dead writer as well but belongs to user.plist, so saving data.plist must leave it
    // alone.
    const std::string other = ".user.plist.tmp-" + std::to_string(child) + "-0-1";
    for (const auto& name : {dead, live, other}) std::ofstream(dir_ / name) << "partial";

    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("new"), path_));
    std::vector<std::string> expected{live, other, "data.plist"};
    // The order of the two temporary names depends on the process ids, so the expected list is
    // sorted in the same way as the listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

TEST_F(ArchiveFile, AReadOnlyFolderFailsCleanly) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("old"), path_));
    const Bytes old = contents();
    // Read and execute permission still allow listing the folder and opening its files, but no
    // entry can be created, renamed or removed.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("new"), path_));
    // Restored before the checks, so they and the cleanup work on an ordinary folder.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(contents(), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"data.plist"});
}

TEST_F(ArchiveFile, AWriteCutShortByTheFileSizeLimitFailsWithoutKillingTheProcess) {
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(std::make_shared<Note>("old"), path_));
    const Bytes old = contents();
    // The limit applies to a whole process, so it is set in a child and the test program keeps its
    // own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A limit below the archive's size: the write stops part-way.
        struct rlimit limit {
            // Soft and hard limit in bytes; the text saved below alone has 100,000. On Linux,
            // writing past the limit also raises a signal that ends the process by default, so the
            // archiver has to survive that as well as report the failure.
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child passes its result on through the exit code, with 0 for the expected refusal
        // and 1 for a save that claims success.
        const bool ok = NSKeyedArchiver::archiveRootObjectToFile(
            std::make_shared<Note>(repeat("x", 100000)), path_);
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this comes before the code is looked at.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(contents(), old);
    // The part that had been written must be gone as well, leaving just the old file.
    EXPECT_EQ(entries(), std::vector<std::string>{"data.plist"});
}

}  // namespace
