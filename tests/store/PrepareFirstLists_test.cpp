// The first-start sample list.

#include "model/PrepareFirstLists.h"

#include <gtest/gtest.h>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Sets up the state that a first start has just before the sample is made: an empty data home and
// a default user in memory. No user file is written, so a file found in the documents folder comes
// from the case itself.
class PrepareFirstListsTest : public StoreTest {
  protected:
    void SetUp() override {
        // The base goes first because it points the data home variables at the temporary folder,
        // and the store computes its locations just once per process.
        StoreTest::SetUp();
        AppData::sharedInstance()->setCurUser(
            std::make_shared<UserClass>("Me", "defEmail", "defUid"));
    }

    // Checks one sample list made for the current user, its items made between two instants.
    static void expectSample(const GroceryListClass& sample, NSDate notBefore, NSDate notAfter) {
        EXPECT_EQ(sample.listName(), "Sample List");
        EXPECT_EQ(sample.listOwner(), AppData::sharedInstance()->curUser()) << "the same object";
        // A failed ASSERT leaves this helper, not the calling test. It still keeps the dereference
        // below from reading an absent array, as the size check protects the indexing.
        ASSERT_TRUE(sample.listItems().has_value());
        const ItemArray items = *sample.listItems();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->itemName(), "Sample Item");
        EXPECT_EQ(items[0]->itemPurchased(), false);
        EXPECT_EQ(items[1]->itemName(), "Sample Purchased Item");
        EXPECT_EQ(items[1]->itemPurchased(), true);
        ASSERT_TRUE(items[0]->itemTime() && items[1]->itemTime());
        // The times must run notBefore <= first item <= second item <= notAfter. Equal instants
        // pass, since two readings of the clock may give the same value.
        EXPECT_LE(notBefore, *items[0]->itemTime());
        EXPECT_LE(*items[0]->itemTime(), *items[1]->itemTime());
        EXPECT_LE(*items[1]->itemTime(), notAfter);
    }
};

TEST_F(PrepareFirstListsTest, AppendsTheSampleListAndSavesNothing) {
    const NSDate before = NSDate::date();
    PrepareFirstLists::prepare();
    const NSDate after = NSDate::date();

    const auto lists = AppData::sharedInstance()->currentLST();
    ASSERT_TRUE(lists.has_value());
    ASSERT_EQ(lists->size(), 1u);
    expectSample(*lists->at(0), before, after);
    // The sample goes into the current lists alone; the offline lists stay absent until a save.
    EXPECT_FALSE(AppData::sharedInstance()->offlineLST().has_value());
    EXPECT_TRUE(filesIn(docs()).empty())
        << "until the lists are saved, the sample is in memory only";
}

TEST_F(PrepareFirstListsTest, AppendsAfterExistingListsAndAgainWhenCalledTwice) {
    const auto& state = AppData::sharedInstance();
    auto existing = list("mine", state->curUser(), {"bread"});
    state->mutableCurrentLST()->push_back(existing);
    const NSDate before = NSDate::date();

    PrepareFirstLists::prepare();
    PrepareFirstLists::prepare();

    const ListArray lists = *state->currentLST();
    ASSERT_EQ(namesOf(lists), (std::vector<std::string>{"mine", "Sample List", "Sample List"}));
    // Compares pointers, so the earlier list must still be the same object in first place, not an
    // equal copy.
    EXPECT_EQ(lists[0], existing);
    expectSample(*lists[1], before, NSDate::date());
    expectSample(*lists[2], before, NSDate::date());
    // Both samples have the same name and contents, so only their identity can show that the
    // second call made a new list.
    EXPECT_NE(lists[1], lists[2]);
    EXPECT_NE(lists[1]->listItems()->at(0), lists[2]->listItems()->at(0)) << "new items each time";
}

TEST_F(PrepareFirstListsTest, TheSampleIsSavedAsTheCurrentUsersList) {
    PrepareFirstLists::prepare();
    Disk::writeData();

    const auto& state = AppData::sharedInstance();
    // The save makes the offline lists equal to the current ones, element by element as pointers.
    EXPECT_EQ(state->offlineLST(), state->currentLST());
    auto saved = listsInFile(dataFile());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(namesOf(*saved), (std::vector<std::string>{"Sample List"}));
    // The lists read back are new objects, so the owner is compared by uid rather than by pointer.
    EXPECT_EQ(saved->at(0)->listOwner()->uid(), "defUid");
}

TEST_F(PrepareFirstListsTest, AnswersInTheObjectRuntime) {
    const ObjCClass* cls = NSClassFromString("Larderly.PrepareFirstLists");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->classChain(),
              (std::vector<std::string>{"Larderly.PrepareFirstLists", "NSObject"}));
    // Calls the method by its name through the runtime class, and must have the same effect as the
    // direct C++ call.
    cls->sendClass("prepare");
    EXPECT_EQ(namesOf(*AppData::sharedInstance()->currentLST()),
              (std::vector<std::string>{"Sample List"}));
}

}  // namespace
