// ItemClass and its record: three texts, the time and the flag through Convert.

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "ModelTestSupport.h"
#include "model/ItemClass.h"
#include "platform/foundation/NSKeyedArchiver.h"

namespace {

using namespace model_test;

// Checks how an item turns into a record of three texts and back, first against a MapCoder, then
// through NSKeyedArchiver, and last through the runtime's selectors. The object keeps the time it
// was given with its fraction, while the record holds whole seconds with the offset of the zone in
// force at encoding. SetUp therefore puts the zone at Europe/Berlin, so that a March time is
// written with +0100 and differs visibly from UTC. A record with a missing, nil or wrong-typed
// value makes no item.
class ItemClassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setVariable("TZ", "Europe/Berlin");
        setVariable("LC_ALL", nullptr);
        setVariable("LC_TIME", nullptr);
        setVariable("LANG", "C.UTF-8");
    }

    static std::shared_ptr<ItemClass> roundTrip(const std::shared_ptr<ItemClass>& item) {
        auto data = NSKeyedArchiver::archivedDataWithRootObject(item);
        if (!data) return nullptr;
        return std::dynamic_pointer_cast<ItemClass>(
            NSKeyedUnarchiver::unarchiveObjectWithData(*data));
    }
};

TEST_F(ItemClassTest, TheInitializerStoresWhatItIsGiven) {
    auto item = std::make_shared<ItemClass>("", at(kExample, 400), true);
    EXPECT_EQ(item->itemName(), "");
    EXPECT_EQ(item->itemTime(), at(kExample, 400));  // the fraction stays until archived
    EXPECT_EQ(item->itemPurchased(), true);
}

TEST_F(ItemClassTest, WritesThreeTextsInOrder) {
    // The sample purchased item, made at 13:22:10.4 UTC in a zone one hour ahead.
    ItemClass item("Sample Purchased Item", at(kExample, 400), true);
    MapCoder coder;
    item.encodeWithCoder(coder);
    EXPECT_EQ(coder.writtenKeys(),
              (std::vector<std::string>{"itemName", "itemTime", "itemPurchased"}));
    EXPECT_EQ(coder.writtenText("itemName"), "Sample Purchased Item");
    EXPECT_EQ(coder.writtenText("itemTime"), "2017-03-05 14:22:10+0100");
    EXPECT_EQ(coder.writtenText("itemPurchased"), "true");

    ItemClass unbought("", at(kExample), false);
    // A second coder, so that its texts are not mixed with those of the first item. An empty name
    // gives an empty text here, where an absent name gives nil in the next test.
    MapCoder second;
    unbought.encodeWithCoder(second);
    EXPECT_EQ(second.writtenText("itemName"), "");
    EXPECT_EQ(second.writtenText("itemPurchased"), "false");
}

TEST_F(ItemClassTest, AbsentValuesAreWrittenAsNothing) {
    ItemClass item("Milk", at(kExample), false);
    item.setItemName(std::nullopt);
    item.setItemTime(std::nullopt);
    item.setItemPurchased(std::nullopt);
    MapCoder coder;
    item.encodeWithCoder(coder);
    ASSERT_EQ(coder.written.size(), 3u);
    // The keys are still written, three in all, with nil as their object. initWithCoder refuses
    // nil under each of these keys, so such a record cannot be read back as an item.
    for (const auto& [key, object] : coder.written) EXPECT_EQ(object, nullptr) << key;
}

TEST_F(ItemClassTest, ReadsTheKeysInOrderAndMakesTheItem) {
    MapCoder coder({{"itemPurchased", NSString::make("TRUE")},
                    {"itemTime", NSString::make("2017-03-05 13:22:10+0000")},
                    {"itemName", NSString::make("Milk")},
                    {"unrelated", NSString::make("ignored")}});
    auto item = ItemClass::initWithCoder(coder);
    ASSERT_NE(item, nullptr);
    // The keys are asked for in the order they are written, not in the order the map lists them,
    // and the unrelated entry is not looked up.
    EXPECT_EQ(coder.asked, (std::vector<std::string>{"itemName", "itemTime", "itemPurchased"}));
    EXPECT_EQ(item->itemName(), "Milk");
    // The text carries +0000 while the zone in force is Berlin; were the zone used instead of the
    // offset, the result would be an hour early.
    EXPECT_EQ(item->itemTime(), at(kExample));
    EXPECT_EQ(item->itemPurchased(), true);
}

// Texts other than true give an item with the flag false, not a refusal: "yes" and even an empty
// text are accepted. For a refusal the flag has to be missing, nil or something other than a text,
// as the next test shows.
TEST_F(ItemClassTest, ThePurchasedTextReadsAsTrueOnlyForTrueInAnyCase) {
    const struct {
        const char* text;
        bool purchased;
    } cases[] = {{"true", true}, {"True", true}, {"TRUE", true},   {"false", false}, {"yes", false},
                 {"1", false},   {"", false},    {" true", false}, {"true ", false}};
    for (const auto& c : cases) {
        MapCoder coder({{"itemName", NSString::make("Milk")},
                        {"itemTime", NSString::make("2017-03-05 13:22:10+0000")},
                        {"itemPurchased", NSString::make(c.text)}});
        auto item = ItemClass::initWithCoder(coder);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->itemPurchased(), c.purchased) << c.text;
    }
}

TEST_F(ItemClassTest, RefusesARecordThatIsNotAnItemRecord) {
    const id number = NSNumber::make(std::int64_t{1});
    // The time is held to its form, unlike the flag: the last two rows are texts, but no time can
    // be read from them, and without a time no item is made.
    const RecordChange cases[] = {
        {"no name", "itemName", nullptr, true},
        {"no time", "itemTime", nullptr, true},
        {"no flag", "itemPurchased", nullptr, true},
        {"nil name", "itemName", nullptr, false},
        {"nil time", "itemTime", nullptr, false},
        {"nil flag", "itemPurchased", nullptr, false},
        {"number for the name", "itemName", number, false},
        {"number for the time", "itemTime", number, false},
        {"number for the flag", "itemPurchased", number, false},
        {"unreadable time", "itemTime", NSString::make("5 March 2017"), false},
        {"time without offset", "itemTime", NSString::make("2017-03-05 13:22:10"), false},
    };
    expectEachChangeRefused({{"itemName", NSString::make("Milk")},
                             {"itemTime", NSString::make("2017-03-05 13:22:10+0000")},
                             {"itemPurchased", NSString::make("true")}},
                            cases, [](NSCoder& coder) { return ItemClass::initWithCoder(coder); });
}

TEST_F(ItemClassTest, RoundTripsThroughAKeyedArchive) {
    const struct {
        const char* name;
        int millis;
        bool purchased;
    } cases[] = {{"Sample Item", 0, false},
                 {"Sample Purchased Item", 400, true},
                 {"", 900, false},
                 {"Crème fraîche ½ l", 0, true}};
    // An empty name and one with multi-byte UTF-8 letters must come back unchanged. The fraction
    // does not: 10.9 seconds returns as 10.
    for (const auto& c : cases) {
        auto back =
            roundTrip(std::make_shared<ItemClass>(c.name, at(kExample, c.millis), c.purchased));
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->itemName(), c.name);
        EXPECT_EQ(back->itemTime(), at(kExample));  // whole seconds only
        EXPECT_EQ(back->itemPurchased(), c.purchased);
    }
}

TEST_F(ItemClassTest, AnArchiveWrittenInOneZoneReadsTheSameInAnother) {
    const std::pair<const char*, const char*> moves[] = {{"Asia/Kolkata", "America/St_Johns"},
                                                         {"America/St_Johns", "Europe/Berlin"},
                                                         {"Europe/Berlin", "UTC"}};
    for (const auto& [writer, reader] : moves) {
        // The zone counts when the archive is made, as the time becomes text then: under
        // Asia/Kolkata the record holds 2017-03-05 18:52:10+0530. The reader's zone, set
        // afterwards, must not move the instant, because 18:52:10 less 5:30 is 13:22:10 UTC again.
        setVariable("TZ", writer);
        auto data = NSKeyedArchiver::archivedDataWithRootObject(
            std::make_shared<ItemClass>("Milk", at(kExample, 400), true));
        ASSERT_TRUE(data) << writer;
        setVariable("TZ", reader);
        auto back =
            std::dynamic_pointer_cast<ItemClass>(NSKeyedUnarchiver::unarchiveObjectWithData(*data));
        ASSERT_NE(back, nullptr) << writer << " to " << reader;
        EXPECT_EQ(back->itemTime(), at(kExample)) << writer << " to " << reader;
    }
}

TEST_F(ItemClassTest, RuntimeEntries) {
    const ObjCClass* cls = NSClassFromString("Larderly.ItemClass");
    ASSERT_NE(cls, nullptr);
    for (const char* selector :
         {"itemName", "setItemName:", "itemTime", "setItemTime:", "encodeWithCoder:"})
        EXPECT_NE(cls->instanceMethod(selector), nullptr) << selector;
    for (const char* selector :
         {"initWithInpItemName:inpItemTime:inpItemPurchased:", "initWithCoder:"})
        EXPECT_NE(cls->classMethod(selector), nullptr) << selector;
    // The flag is reachable from the app's own code only.
    EXPECT_EQ(cls->instanceMethod("itemPurchased"), nullptr);
    EXPECT_EQ(cls->instanceMethod("setItemPurchased:"), nullptr);

    id made = std::any_cast<id>(cls->sendClass("initWithInpItemName:inpItemTime:inpItemPurchased:",
                                               {std::string("Milk"), at(kExample), false}));
    ASSERT_NE(made, nullptr);
    // The getter gives an optional even for an item that has a name, and any_cast needs exactly
    // that type; a cast to plain std::string would throw.
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(ObjCClass::send(*made, "itemName")),
              "Milk");
    EXPECT_EQ(made->objcClass().classChain(),
              (std::vector<std::string>{"Larderly.ItemClass", "NSObject"}));
}

}  // namespace
