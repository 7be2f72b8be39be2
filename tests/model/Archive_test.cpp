// The model's records inside whole keyed archives: what our archiver writes, read back with
// libplist itself, and archives laid out by hand as another writer lays them out.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ModelTestSupport.h"
#include "model/GroceryListClass.h"
#include "platform/foundation/NSKeyedArchiver.h"

#ifndef LARDERLY_MODEL_FIXTURES
#error "LARDERLY_MODEL_FIXTURES names the folder of the checked-in archives"
#endif

namespace {

using namespace model_test;

// Fixes the local zone before each test. Item times are written as local time with an offset, so
// the expected text ending in +0100 holds only where March is one hour ahead of UTC.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override { setVariable("TZ", "Europe/Berlin"); }
};

// Reads a written archive through libplist and follows its references.
class WrittenArchive {
  public:
    // The parsed tree lives as long as this object. The nodes handed out by the methods below are
    // borrowed from it, so they must be neither freed nor kept longer.
    explicit WrittenArchive(const std::vector<std::uint8_t>& bytes) : root_(parsePlist(bytes)) {}

    // To be checked first: the other methods look things up in root_ and have nothing to find when
    // the bytes did not parse.
    bool valid() const { return root_ && plist_get_node_type(root_.get()) == PLIST_DICT; }
    plist_t top(const char* key) const { return plist_dict_get_item(root_.get(), key); }
    plist_t objects() const { return top("$objects"); }
    std::uint32_t objectCount() const { return plist_array_get_size(objects()); }
    // A uid in the archive is an index into $objects, so the number from uidOf goes straight in
    // here.
    plist_t object(std::uint64_t index) const {
        return plist_array_get_item(objects(), static_cast<std::uint32_t>(index));
    }
    plist_t rootObject() const {
        // The way to the root has two steps: $top holds an entry named root, whose uid gives the
        // index of the object itself.
        auto uid = uidOf(plist_dict_get_item(top("$top"), "root"));
        return uid ? object(*uid) : nullptr;
    }
    // The object a record's entry refers to.
    plist_t follow(plist_t record, const char* key) const {
        // An entry that holds no uid gives null. A value written directly into the record
        // therefore does not pass for a reference.
        auto uid = uidOf(plist_dict_get_item(record, key));
        return uid ? object(*uid) : nullptr;
    }
    // $class is itself a reference, to a separate object that describes the class. Objects that
    // are not records, such as texts, have no such entry and give no name, which lets a caller try
    // this on the whole table.
    std::optional<std::string> className(plist_t record) const {
        return stringOf(plist_dict_get_item(follow(record, "$class"), "$classname"));
    }
    // An entry that is not text is kept as "?", so the chain keeps its length and the comparison
    // shows where it went wrong. Without $classes the chain is empty.
    std::vector<std::string> classChain(plist_t record) const {
        std::vector<std::string> chain;
        plist_t classes = plist_dict_get_item(follow(record, "$class"), "$classes");
        for (std::uint32_t i = 0; classes && i < plist_array_get_size(classes); ++i)
            chain.push_back(stringOf(plist_array_get_item(classes, i)).value_or("?"));
        return chain;
    }
    // A reference that holds no uid leaves a null in its place, so positions and the size still
    // match the archive. A record without NS.objects gives an empty vector, as an empty array
    // does.
    std::vector<plist_t> arrayElements(plist_t record) const {
        std::vector<plist_t> elements;
        plist_t refs = plist_dict_get_item(record, "NS.objects");
        for (std::uint32_t i = 0; refs && i < plist_array_get_size(refs); ++i) {
            auto uid = uidOf(plist_array_get_item(refs, i));
            elements.push_back(uid ? object(*uid) : nullptr);
        }
        return elements;
    }

  private:
    Plist root_;
};

// Comparing sets ignores the order in which keys were written, yet still fails on a missing or an
// additional key.
std::set<std::string> keySet(plist_t dict) {
    auto keys = dictKeys(dict);
    return {keys.begin(), keys.end()};
}

TEST_F(ArchiveTest, TheWrittenArchiveAsLibplistReadsIt) {
    // Both lists get this one owner, which the end of the test relies on. The second list is
    // otherwise bare, with an empty name and no items.
    auto owner = std::make_shared<UserClass>("Me", "defEmail", "defUid");
    auto lists = ListArray{
        std::make_shared<GroceryListClass>(
            "Sample List", owner,
            ItemArray{
                std::make_shared<ItemClass>("Sample Item", at(kExample, 400), false),
                std::make_shared<ItemClass>("Sample Purchased Item", at(kExample, 900), true)}),
        std::make_shared<GroceryListClass>("", owner, ItemArray{})};
    auto bytes = NSKeyedArchiver::archivedDataWithRootObject(NSArray::from(lists));
    ASSERT_TRUE(bytes);
    // Guards the step of 8 bytes past begin() on the next line.
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");

    WrittenArchive archive(*bytes);
    ASSERT_TRUE(archive.valid());
    EXPECT_EQ(stringOf(archive.top("$archiver")), "NSKeyedArchiver");
    // Object 0 stands for nil, so a reference to index 0 means that there is no object.
    EXPECT_EQ(stringOf(archive.object(0)), "$null");
    plist_t version = archive.top("$version");
    // The node's type is checked first because plist_get_uint_val is meant for integer nodes only.
    ASSERT_TRUE(version && plist_get_node_type(version) == PLIST_UINT);
    std::uint64_t versionValue = 0;
    plist_get_uint_val(version, &versionValue);
    EXPECT_EQ(versionValue, 100000u);

    plist_t root = archive.rootObject();
    ASSERT_NE(root, nullptr);
    // The chain runs from the object's own class up to NSObject.
    EXPECT_EQ(archive.classChain(root), (std::vector<std::string>{"NSArray", "NSObject"}));
    auto listRecords = archive.arrayElements(root);
    ASSERT_EQ(listRecords.size(), 2u);

    const std::vector<std::string> listChain{"Larderly.GroceryListClass", "NSObject"};
    const std::vector<std::string> itemChain{"Larderly.ItemClass", "NSObject"};
    const std::vector<std::string> userChain{"Larderly.UserClass", "NSObject"};
    // $class belongs to the set because the comparison covers the whole record, not only the
    // fields that the model encodes.
    const std::set<std::string> listKeys{"$class", "listName", "listItems", "listOwner"};
    const std::set<std::string> itemKeys{"$class", "itemName", "itemTime", "itemPurchased"};
    const std::set<std::string> userKeys{"$class", "name", "email", "uid"};

    plist_t first = listRecords[0];
    EXPECT_EQ(archive.className(first), "Larderly.GroceryListClass");
    EXPECT_EQ(archive.classChain(first), listChain);
    EXPECT_EQ(keySet(first), listKeys);
    // Texts are objects of their own in the table, so a field holds a uid and has to be followed
    // before it can be read.
    EXPECT_EQ(stringOf(archive.follow(first, "listName")), "Sample List");
    // An empty name is written as an empty text, not as $null and not left out.
    EXPECT_EQ(stringOf(archive.follow(listRecords[1], "listName")), "");

    // The time and the flag are texts, never numbers or dates.
    auto items = archive.arrayElements(archive.follow(first, "listItems"));
    ASSERT_EQ(items.size(), 2u);
    const char* names[] = {"Sample Item", "Sample Purchased Item"};
    const char* flags[] = {"false", "true"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(archive.classChain(items[i]), itemChain);
        EXPECT_EQ(keySet(items[i]), itemKeys);
        EXPECT_EQ(stringOf(archive.follow(items[i], "itemName")), names[i]);
        // Both items give the same text although at() was called with 400 for one and 900 for the
        // other, so nothing of that second argument reaches the archive, not even by rounding the
        // seconds up.
        EXPECT_EQ(stringOf(archive.follow(items[i], "itemTime")), "2017-03-05 14:22:10+0100");
        EXPECT_EQ(stringOf(archive.follow(items[i], "itemPurchased")), flags[i]);
    }
    EXPECT_TRUE(archive.arrayElements(archive.follow(listRecords[1], "listItems")).empty());

    // One owner object, written once and referred to by both lists.
    auto ownerRef = uidOf(plist_dict_get_item(first, "listOwner"));
    // Without this check, two lists that both lacked an owner reference would compare equal on the
    // next line.
    ASSERT_TRUE(ownerRef);
    EXPECT_EQ(uidOf(plist_dict_get_item(listRecords[1], "listOwner")), ownerRef);
    plist_t user = archive.object(*ownerRef);
    EXPECT_EQ(archive.classChain(user), userChain);
    EXPECT_EQ(keySet(user), userKeys);
    EXPECT_EQ(stringOf(archive.follow(user, "name")), "Me");
    EXPECT_EQ(stringOf(archive.follow(user, "email")), "defEmail");
    EXPECT_EQ(stringOf(archive.follow(user, "uid")), "defUid");
    int userRecords = 0;
    // Walks the whole table, since a second copy of the owner could lie there without either list
    // referring to it.
    for (std::uint32_t i = 0; i < archive.objectCount(); ++i)
        if (archive.className(archive.object(i)) == "Larderly.UserClass") ++userRecords;
    EXPECT_EQ(userRecords, 1);
}

TEST_F(ArchiveTest, ASharedOwnerIsReadBackAsOneObject) {
    auto owner = std::make_shared<UserClass>("Me", "defEmail", "defUid");
    auto lists = ListArray{std::make_shared<GroceryListClass>("A", owner, ItemArray{}),
                           std::make_shared<GroceryListClass>("B", owner, ItemArray{})};
    auto bytes = NSKeyedArchiver::archivedDataWithRootObject(NSArray::from(lists));
    ASSERT_TRUE(bytes);
    auto root =
        std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(*bytes));
    // The cast gives null both when decoding fails and when the root is of another class, so this
    // one check covers the two.
    ASSERT_NE(root, nullptr);
    auto back = root->objectsOfKind<GroceryListClass>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    // Two null owners would also be equal, so the comparison below means something only after this
    // check.
    ASSERT_NE((*back)[0]->listOwner(), nullptr);
    EXPECT_EQ((*back)[0]->listOwner(), (*back)[1]->listOwner());
    // The decoded owner is a new object; the lists share it with each other but not with the one
    // that was archived.
    EXPECT_NE((*back)[0]->listOwner(), owner);
    EXPECT_EQ((*back)[0]->listOwner()->uid(), "defUid");
}

// One list record laid out by hand, with one fault chosen per case.
struct Fault {
    // Printed when the case fails, as the cases run in one loop and would otherwise look alike.
    const char* what;
    // Changes the entries of the user, item or list record before they are added.
    std::function<void(HandArchive&, HandArchive::Entries& user, HandArchive::Entries& item,
                       HandArchive::Entries& list)>
        apply;
};

// Entries hold raw nodes, so a node that is replaced has to be freed here or it would leak. The
// new node passes to the entries; a key that is not there yet is added at the end.
void setEntry(HandArchive::Entries& entries, const std::string& key, plist_t node) {
    for (auto& [k, v] : entries)
        if (k == key) {
            plist_free(v);
            v = node;
            return;
        }
    entries.emplace_back(key, node);
}
// Frees the node before its entry goes, since erasing the pair would drop only the pointer. The
// return must follow at once because erase invalidates the iterator. A missing key changes
// nothing.
void removeEntry(HandArchive::Entries& entries, const std::string& key) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == key) {
            plist_free(it->second);
            entries.erase(it);
            return;
        }
}

// The list archive with the fault applied, the list record as its root.
std::vector<std::uint8_t> handMadeList(const Fault& fault) {
    // Built afresh on each call, so the faults of different cases cannot add up.
    HandArchive a;
    using H = HandArchive;
    // Each text becomes an object in the archive first, and the entry holds only a reference to
    // it.
    HandArchive::Entries user{{"name", H::ref(a.text("Ann"))},
                              {"email", H::ref(a.text("ann@example.org"))},
                              {"uid", H::ref(a.text("u-7"))}};
    HandArchive::Entries item{{"itemName", H::ref(a.text("Milk"))},
                              {"itemTime", H::ref(a.text("2017-03-05 14:22:10+0100"))},
                              {"itemPurchased", H::ref(a.text("True"))}};
    HandArchive::Entries list{{"listName", H::ref(a.text("Weekly"))}};
    // Has to run before the records are made from these entries, or the change would not reach the
    // archive. An empty function means no fault.
    if (fault.apply) fault.apply(a, user, item, list);
    // The owner and the item come before the list, whose entries need their references.
    const auto userRef = a.record("Larderly.UserClass", user);
    const auto itemRef = a.record("Larderly.ItemClass", item);
    const auto items = a.array({itemRef});
    HandArchive::Entries full{{"listOwner", H::ref(userRef)}, {"listItems", H::ref(items)}};
    // Copies the node pointers and not the nodes, so list must not be freed or changed after this.
    for (auto& entry : list) full.push_back(entry);
    return a.xml(a.record("Larderly.GroceryListClass", full));
}

TEST_F(ArchiveTest, AHandMadeListRecordReads) {
    // The null function leaves the archive as it is. This case shows that the layout itself is
    // readable, so the refusals in the next test come from their faults.
    auto list = std::dynamic_pointer_cast<GroceryListClass>(
        NSKeyedUnarchiver::unarchiveObjectWithData(handMadeList({"intact", nullptr})));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listName(), "Weekly");
    EXPECT_EQ(list->listOwner()->name(), "Ann");
    ASSERT_EQ(list->listItems()->size(), 1u);
    EXPECT_EQ(list->listItems()->at(0)->itemTime(), at(kExample));
    // The hand-made flag is "True" with a capital, while our own archiver writes "true"; both must
    // read as true.
    EXPECT_EQ(list->listItems()->at(0)->itemPurchased(), true);
}

TEST_F(ArchiveTest, RefusedRecordsRefuseTheListThatHoldsThem) {
    using H = HandArchive;
    using E = H::Entries;
    // The faults come in three kinds: an entry missing, an entry that is $null, and an entry of
    // the wrong type or form. Those in the owner or the item must spread upwards, as the expected
    // result is no list at all and not a list with a gap.
    const Fault faults[] = {
        {"list without a name", [](H&, E&, E&, E& l) { removeEntry(l, "listName"); }},
        {"list name is $null", [](H&, E&, E&, E& l) { setEntry(l, "listName", H::ref(H::kNull)); }},
        {"list name is a number",
         [](H& a, E&, E&, E& l) { setEntry(l, "listName", H::ref(a.number(42))); }},
        {"list name is an integer, not a reference",
         [](H&, E&, E&, E& l) { setEntry(l, "listName", plist_new_uint(42)); }},
        {"owner without a uid", [](H&, E& u, E&, E&) { removeEntry(u, "uid"); }},
        {"owner's email is $null",
         [](H&, E& u, E&, E&) { setEntry(u, "email", H::ref(H::kNull)); }},
        {"owner's name is a number",
         [](H& a, E& u, E&, E&) { setEntry(u, "name", H::ref(a.number(1))); }},
        {"item without a flag", [](H&, E&, E& i, E&) { removeEntry(i, "itemPurchased"); }},
        {"item name is $null", [](H&, E&, E& i, E&) { setEntry(i, "itemName", H::ref(H::kNull)); }},
        {"item time is a number",
         [](H& a, E&, E& i, E&) { setEntry(i, "itemTime", H::ref(a.number(1488720130))); }},
        {"item time is a date",
         [](H& a, E&, E& i, E&) {
             // The date is stored as an object and properly referred to, so only its type differs
             // from what the record needs.
             setEntry(i, "itemTime", H::ref(a.add(plist_new_date(510416530, 0))));
         }},
        {"item flag is a boolean",
         [](H& a, E&, E& i, E&) {
             // A real boolean is refused where the text "True" is read, so the flag's type matters
             // and not just its meaning.
             setEntry(i, "itemPurchased", H::ref(a.add(plist_new_bool(1))));
         }},
        {"item time unreadable",
         [](H& a, E&, E& i, E&) {
             // Here the type is right and only the form of the text is wrong.
             setEntry(i, "itemTime", H::ref(a.text("5 March 2017, 14:22")));
         }},
    };
    for (const Fault& fault : faults) {
        EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(handMadeList(fault)), nullptr)
            << fault.what;
    }
}

TEST_F(ArchiveTest, AListWhoseOwnerOrItemIsOfAnotherClassIsRefused) {
    using H = HandArchive;
    // One archive holds every variant, and the index given to xml() chooses which of them is the
    // root.
    HandArchive a;
    const auto name = a.text("Weekly");
    const auto user = a.record("Larderly.UserClass", {{"name", H::ref(a.text("Ann"))},
                                                      {"email", H::ref(a.text("e"))},
                                                      {"uid", H::ref(a.text("u"))}});
    // Serves two cases: as an owner it is an array instead of a user, and as the items it holds a
    // user instead of an item.
    const auto userArray = a.array({user});
    // The user record where the owner belongs in one list, and among the items in another.
    const auto ownerIsArray =
        a.record("Larderly.GroceryListClass", {{"listName", H::ref(name)},
                                               {"listOwner", H::ref(userArray)},
                                               {"listItems", H::ref(a.array({}))}});
    const auto itemIsUser =
        a.record("Larderly.GroceryListClass", {{"listName", H::ref(name)},
                                               {"listOwner", H::ref(user)},
                                               {"listItems", H::ref(userArray)}});
    // The items refer to the text of the name, so the object exists but is no array.
    const auto itemsNotArray = a.record(
        "Larderly.GroceryListClass",
        {{"listName", H::ref(name)}, {"listOwner", H::ref(user)}, {"listItems", H::ref(name)}});
    for (auto root : {ownerIsArray, itemIsUser, itemsNotArray})
        EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(a.xml(root)), nullptr) << root;
    // The same archive's sound list, for contrast.
    const auto sound = a.record("Larderly.GroceryListClass", {{"listName", H::ref(name)},
                                                              {"listOwner", H::ref(user)},
                                                              {"listItems", H::ref(a.array({}))}});
    // The faulty records are still in the same table, so this also shows that records which the
    // root does not reach do no harm to the decoding.
    EXPECT_NE(std::dynamic_pointer_cast<GroceryListClass>(
                  NSKeyedUnarchiver::unarchiveObjectWithData(a.xml(sound))),
              nullptr);
}

TEST_F(ArchiveTest, AnArchiveWrittenElsewhereDecodes) {
    // Two lists sharing one owner, laid out by another writer: its own key order, an extra
    // key in a record, mixed-case flags and times in winter and summer.
    const std::string path = std::string(LARDERLY_MODEL_FIXTURES) + "/data-written-elsewhere.plist";
    // Replaces the zone set in SetUp. Its offset from UTC includes a half hour, unlike Berlin's,
    // so times that were read as local would miss the expected values.
    setVariable("TZ", "America/St_Johns");
    auto root =
        std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithFile(path));
    // The path is printed because a fixture folder that is set wrongly also ends up as null here.
    ASSERT_NE(root, nullptr) << path;
    auto lists = root->objectsOfKind<GroceryListClass>();
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 2u);

    // These references point into objects that lists keeps alive, so lists has to stay in scope
    // until the last check.
    const GroceryListClass& weekly = *(*lists)[0];
    EXPECT_EQ(weekly.listName(), "Weekly shop");
    ASSERT_EQ(weekly.listItems()->size(), 3u);
    // The second time lies 122 days after the first: 26 days to the end of March, 30, 31 and 30
    // for the next three months, and 5 more make 5 July, so an offset for summer is covered.
    const struct {
        const char* name;
        long long time;
        bool purchased;
    } expected[] = {
        {"Milk", kExample, true}, {"Brot", kExample + 122 * 86400, false}, {"", 1490490000, false}};
    // The bound matches the table above, and the size was asserted before, so at(i) stays in
    // range.
    for (std::size_t i = 0; i < 3; ++i) {
        const ItemClass& it = *weekly.listItems()->at(i);
        EXPECT_EQ(it.itemName(), expected[i].name) << i;
        EXPECT_EQ(it.itemTime(), at(expected[i].time)) << i;
        EXPECT_EQ(it.itemPurchased(), expected[i].purchased) << i;
    }
    const GroceryListClass& empty = *(*lists)[1];
    EXPECT_EQ(empty.listName(), "");
    // A list without items holds an empty array and not a null one, so callers can ask for its
    // size.
    ASSERT_TRUE(empty.listItems());
    EXPECT_TRUE(empty.listItems()->empty());

    ASSERT_NE(weekly.listOwner(), nullptr);
    // Compares pointers: the two lists must share one decoded owner, not two with equal fields.
    EXPECT_EQ(weekly.listOwner(), empty.listOwner());
    EXPECT_EQ(weekly.listOwner()->name(), "Ann");
    EXPECT_EQ(weekly.listOwner()->email(), "ann@example.org");
    EXPECT_EQ(weekly.listOwner()->uid(), "u-7");
}

}  // namespace
