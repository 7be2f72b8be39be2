// GroceryListClass and its record: a name, an array of item records, an owner record.

#include <gtest/gtest.h>

#include <string>

#include "ModelTestSupport.h"
#include "model/GroceryListClass.h"
#include "platform/foundation/NSKeyedArchiver.h"

namespace {

using namespace model_test;

// Checks how a grocery list holds its name, owner and items and how these pass through a record.
// Some tests encode to or decode from a MapCoder, whose keys and objects can be inspected, while
// the round trips go through NSKeyedArchiver and back. The owner belongs to the fixture, so a test
// gets a fresh one, and items are made with one fixed time unless told otherwise. Decoding gives a
// list or a null pointer, so a result is checked for null before its contents are compared.
class GroceryListClassTest : public ::testing::Test {
  protected:
    void SetUp() override { setVariable("TZ", "UTC"); }

    std::shared_ptr<UserClass> owner = std::make_shared<UserClass>("Me", "defEmail", "defUid");

    static std::shared_ptr<ItemClass> item(const char* name, bool purchased,
                                           long long t = kExample) {
        return std::make_shared<ItemClass>(name, at(t), purchased);
    }
    // Gives null both when archiving yields no data and when the object read back is not a
    // GroceryListClass, since the cast of a null or foreign pointer is null. Callers assert on the
    // result before using it.
    static std::shared_ptr<GroceryListClass> roundTrip(const id& root) {
        auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
        if (!data) return nullptr;
        return std::dynamic_pointer_cast<GroceryListClass>(
            NSKeyedUnarchiver::unarchiveObjectWithData(*data));
    }
};

TEST_F(GroceryListClassTest, TheInitializerStoresWhatItIsGiven) {
    auto milk = item("Milk", false);
    GroceryListClass list("", owner, {milk});
    EXPECT_EQ(list.listName(), "");
    EXPECT_EQ(list.listOwner(), owner);
    ASSERT_TRUE(list.listItems());
    EXPECT_EQ(list.listItems()->at(0), milk);
    // Items are shared: a change through what the list yields is the list's own.
    list.listItems()->at(0)->setItemPurchased(true);
    EXPECT_EQ(milk->itemPurchased(), true);
    // The push goes into the vector that listItems shows, so the count rises from 1 to 2 without a
    // setter call.
    list.mutableListItems()->push_back(item("Bread", false));
    EXPECT_EQ(list.listItems()->size(), 2u);
}

TEST_F(GroceryListClassTest, WritesNameItemsOwnerInOrder) {
    auto milk = item("Milk", false);
    GroceryListClass list("Weekly", owner, {milk});
    MapCoder coder;
    list.encodeWithCoder(coder);
    EXPECT_EQ(coder.writtenKeys(),
              (std::vector<std::string>{"listName", "listItems", "listOwner"}));
    EXPECT_EQ(coder.writtenText("listName"), "Weekly");
    // Index 1 holds listItems and index 2 listOwner, following the order of keys checked above.
    // The array must hold the very milk object of the list, as shared pointers compare by address.
    auto array = std::dynamic_pointer_cast<NSArray>(coder.written[1].second);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->objects(), (std::vector<id>{milk}));
    EXPECT_EQ(coder.written[2].second, owner);
}

// No items still means an array of count 0 and not nil, because initWithCoder refuses a record
// whose listItems is nil.
TEST_F(GroceryListClassTest, AnEmptyListIsWrittenWithAnEmptyArray) {
    GroceryListClass list("", owner, {});
    MapCoder coder;
    list.encodeWithCoder(coder);
    auto array = std::dynamic_pointer_cast<NSArray>(coder.written[1].second);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 0u);
}

TEST_F(GroceryListClassTest, ReadsNameOwnerItemsInThatOrder) {
    auto milk = item("Milk", true);
    MapCoder coder({{"listItems", NSArray::from(ItemArray{milk})},
                    {"listOwner", owner},
                    {"listName", NSString::make("Weekly")},
                    {"listCount", NSNumber::make(std::int64_t{1})}});
    auto list = GroceryListClass::initWithCoder(coder);
    ASSERT_NE(list, nullptr);
    // Reading asks for the owner before the items, unlike writing, which puts the items second.
    // The comparison is exact, so it also shows that the extra listCount entry was not asked for.
    EXPECT_EQ(coder.asked, (std::vector<std::string>{"listName", "listOwner", "listItems"}));
    EXPECT_EQ(list->listName(), "Weekly");
    EXPECT_EQ(list->listOwner(), owner);
    EXPECT_EQ(list->listItems(), ItemArray{milk});
}

TEST_F(GroceryListClassTest, RefusesARecordThatIsNotAListRecord) {
    const id milk = item("Milk", false);
    // The last field tells a key left out of the record (true) from one that is there with the
    // given object (false), so a nil owner and no owner entry at all are separate cases.
    const RecordChange cases[] = {
        {"no name", "listName", nullptr, true},
        {"no owner", "listOwner", nullptr, true},
        {"no items", "listItems", nullptr, true},
        {"nil owner", "listOwner", nullptr, false},
        {"nil items", "listItems", nullptr, false},
        {"number for the name", "listName", NSNumber::make(std::int64_t{3}), false},
        {"text for the owner", "listOwner", NSString::make("Me"), false},
        {"item for the owner", "listOwner", milk, false},
        {"one item for the array", "listItems", milk, false},
        {"a text among the items", "listItems", NSArray::make({milk, NSString::make("Bread")}),
         false},
        // A refused item record comes back as nil in the array.
        {"a refused item", "listItems", NSArray::make({milk, nullptr}), false},
    };
    expectEachChangeRefused({{"listName", NSString::make("Weekly")},
                             {"listOwner", owner},
                             {"listItems", NSArray::make({milk})}},
                            cases,
                            [](NSCoder& coder) { return GroceryListClass::initWithCoder(coder); });
}

TEST_F(GroceryListClassTest, RoundTripsThroughAKeyedArchive) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, bool>> items;
    } cases[] = {
        {"Sample List", {{"Sample Item", false}, {"Sample Purchased Item", true}}},
        {"", {}},
        {"Party", {{"Cake", false}, {"", true}, {"Cake", false}, {"Candles", true}}},
    };
    // The Party case holds Cake twice and an item with an empty name: positions, duplicates and
    // empty texts must survive, which is why the items are compared index by index.
    for (const auto& c : cases) {
        ItemArray items;
        for (const auto& [name, purchased] : c.items) items.push_back(item(name, purchased));
        auto back = roundTrip(std::make_shared<GroceryListClass>(c.name, owner, items));
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->listName(), c.name);
        ASSERT_TRUE(back->listItems()) << c.name;  // present, even when empty
        // Asserted, not just expected, because the loop below indexes the list read back up to the
        // size of the original.
        ASSERT_EQ(back->listItems()->size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ((*back->listItems())[i]->itemName(), c.items[i].first);
            EXPECT_EQ((*back->listItems())[i]->itemPurchased(), c.items[i].second);
        }
        ASSERT_NE(back->listOwner(), nullptr);
        EXPECT_EQ(back->listOwner()->name(), "Me");
        EXPECT_EQ(back->listOwner()->email(), "defEmail");
        EXPECT_EQ(back->listOwner()->uid(), "defUid");
    }
}

TEST_F(GroceryListClassTest, ToggledFlagIsWhatTheNextArchiveHolds) {
    auto list = std::make_shared<GroceryListClass>(
        "Weekly", owner, ItemArray{item("Milk", false), item("Eggs", true)});
    auto first = roundTrip(list);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first->listItems())[0]->itemPurchased(), false);

    // Copies the vector but not the items, as its elements are shared pointers. Flipping a flag
    // through the copy therefore changes the item in the list: Milk goes from false to true, Eggs
    // from true to false.
    const ItemArray items = list->listItems().value();
    for (const auto& i : items) i->setItemPurchased(!*i->itemPurchased());
    auto second = roundTrip(list);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ((*second->listItems())[0]->itemPurchased(), true);
    EXPECT_EQ((*second->listItems())[1]->itemPurchased(), false);
    EXPECT_EQ((*second->listItems())[1]->itemName(), "Eggs");
    EXPECT_EQ((*second->listItems())[1]->itemTime(), at(kExample));
}

TEST_F(GroceryListClassTest, RuntimeEntries) {
    const ObjCClass* cls = NSClassFromString("Larderly.GroceryListClass");
    ASSERT_NE(cls, nullptr);
    for (const char* selector : {"listName", "setListName:", "listItems",
                                 "setListItems:", "listOwner", "setListOwner:", "encodeWithCoder:"})
        EXPECT_NE(cls->instanceMethod(selector), nullptr) << selector;
    const id items = NSArray::from(ItemArray{item("Milk", false)});
    // The owner is turned into an id so that it is passed as the same type as items; which of the
    // two it is must then be told from the object itself, as the refusal below shows.
    id made = std::any_cast<id>(cls->sendClass("initWithInpListName:inpListOwner:inpListItems:",
                                               {std::string("Weekly"), id(owner), items}));
    auto list = std::dynamic_pointer_cast<GroceryListClass>(made);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listOwner(), owner);
    EXPECT_EQ(list->listItems()->size(), 1u);
    // Objects of the wrong kind make no list.
    EXPECT_EQ(std::any_cast<id>(cls->sendClass("initWithInpListName:inpListOwner:inpListItems:",
                                               {std::string("Weekly"), items, items})),
              nullptr);
    EXPECT_NE(cls->classMethod("initWithCoder:"), nullptr);
}

}  // namespace
