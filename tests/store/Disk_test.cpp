// The device store as the app uses it: where its files lie, what each read takes into the
// shared state, what each save writes, and the start-up load's sequence over them.

#include "store/Disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <any>
#include <functional>

#include "StoreTestSupport.h"
#include "platform/skyvault/Skyvault.h"

using namespace storetest;

namespace {

class DiskTest : public StoreTest {};

// ---- Locations -----------------------------------------------------------------------------

TEST_F(DiskTest, LocationsLieInTheDocumentsFolderWhichIsMadeOnFirstUse) {
    // The folder has to be absent here, so that finding it after the next call proves that asking
    // for userPath() made it.
    ASSERT_FALSE(fs::exists(docs()));
    // The first reader of a file's location also computes the folder's.
    const auto& userPath = Disk::userPath();
    ASSERT_TRUE(userPath.has_value());
    EXPECT_TRUE(fs::is_directory(docs()));
    EXPECT_EQ(*userPath, userFile().string());
    ASSERT_TRUE(Disk::docsURL().has_value());
    EXPECT_EQ(Disk::docsURL()->path(), docs().string());
    EXPECT_EQ(Disk::dataPath(), std::optional<std::string>(dataFile().string()));
    // Computed once: the same objects on every read, even after the folder is gone.
    fs::remove_all(root_ / "data");
    // Taking the address works only because dataPath() returns a reference to a stored object. A
    // version that returned a fresh value would not compile here.
    EXPECT_EQ(&Disk::dataPath(), &Disk::dataPath());
    EXPECT_EQ(Disk::dataPath(), std::optional<std::string>(dataFile().string()));
    // A read that worked the location out again would also make the folder again, so its continued
    // absence shows that the stored answer was used.
    EXPECT_FALSE(fs::exists(docs()));
}

// The same static members are reached here by class name and selector text, so renaming one on the
// C++ side alone is caught by this test.
TEST_F(DiskTest, ClassMembersAnswerInTheObjectRuntime) {
    const ObjCClass* disk = NSClassFromString("Larderly.Disk");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->classChain(), (std::vector<std::string>{"Larderly.Disk", "NSObject"}));
    for (const char* selector :
         {"docsURL", "dataPath", "userPath", "writeData", "readData", "writeUser", "readUser"})
        EXPECT_NE(disk->classMethod(selector), nullptr) << selector;

    // std::any_cast needs the exact type held, so the runtime must hand back the optional itself;
    // a bare string would throw even if its text were right.
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(disk->sendClass("dataPath")),
              Disk::dataPath());
    AppData::sharedInstance()->setCurUser(user("Ann", "u1"));
    disk->sendClass("writeUser");
    // Without this reset the user set above would still be there, and the final check would pass
    // even if readUser did nothing.
    AppData::sharedInstance()->setCurUser(nullptr);
    disk->sendClass("readUser");
    ASSERT_NE(AppData::sharedInstance()->curUser(), nullptr);
    EXPECT_EQ(AppData::sharedInstance()->curUser()->name(), "Ann");
}

// ---- Reads take only a root of the expected kind ---------------------------------------------

struct RootCase {
    const char* name;
    // A function rather than a ready object, so that the root is built inside the running test and
    // not while the suites are being registered.
    std::function<id()> root;  // nil: no file at all
    bool taken;
};
// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

// The auto parameter makes this a template that serves RootCase, OwnerCase and StartCase alike. A
// template has no single address to pass, hence the small lambdas around it below. GoogleTest
// requires the names to be unique within a suite and free of spaces and punctuation.
std::string caseName(const auto& info) { return info.param.name; }

class ReadDataRoots : public StoreTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(ReadDataRoots, SetOfflineListsOnlyForAnArrayOfLists) {
    const RootCase& c = GetParam();
    // A nil root is false in this condition, so no file is placed and the read meets a missing
    // one.
    if (id root = c.root()) place("data.plist", archive(root));
    const auto& state = AppData::sharedInstance();
    // Starting from a non-empty value tells a refused read from one that clears the lists: after
    // NoFile, offlineLST must still hold "in memory".
    const ListArray before{list("in memory", user("Me", "defUid"))};
    state->setOfflineLST(before);
    state->setCurrentLST(ListArray{});

    Disk::readData();

    EXPECT_TRUE(state->currentLST().has_value());
    EXPECT_TRUE(state->currentLST()->empty()) << "reading the lists never changes currentLST";
    ASSERT_TRUE(state->offlineLST().has_value());
    if (c.taken) {
        // The expected names come from the placed file, not from the case. EmptyArray therefore
        // expects no names, and TwoListsOfTwoOwners expects both "mine" and "theirs": a read does
        // not sort out lists by owner.
        auto expected = listsInFile(dataFile());
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(namesOf(*state->offlineLST()), namesOf(*expected));
    } else {
        EXPECT_EQ(*state->offlineLST(), before) << "the shared state must stay as it was";
    }
}

// The refused roots break the rule at different depths: a list without an array, an array of the
// wrong kind, and an array with one wrong element. That one element spoils the whole array, so the
// good list beside the text is not taken either. An empty array has no element to break the rule
// and counts as a valid, empty result.
INSTANTIATE_TEST_SUITE_P(
    Roots, ReadDataRoots,
    ::testing::Values(
        RootCase{"NoFile", [] { return id{}; }, false},
        RootCase{"EmptyArray", [] { return NSArray::make({}); }, true},
        RootCase{"TwoListsOfTwoOwners",
                 [] {
                     return NSArray::make({list("mine", user("Me", "defUid"), {"a", "b"}),
                                           list("theirs", user("Bo", "u2"), {"c"})});
                 },
                 true},
        RootCase{"OneListNotInAnArray", [] { return list("alone", user("Me", "defUid")); }, false},
        RootCase{"ArrayOfAListAndAText",
                 [] {
                     return NSArray::make({list("l", user("Me", "defUid")), NSString::make("x")});
                 },
                 false},
        RootCase{"ArrayOfUsers", [] { return NSArray::make({user("Me", "defUid")}); }, false},
        RootCase{"ArrayOfArrays",
                 [] { return NSArray::make({NSArray::make({list("l", user("Me", "defUid"))})}); },
                 false},
        RootCase{"AUser", [] { return user("Me", "defUid"); }, false},
        RootCase{"AText", [] { return NSString::make("data"); }, false}),
    [](const auto& info) { return caseName(info); });

class ReadUserRoots : public StoreTest, public ::testing::WithParamInterface<RootCase> {};

// Unlike the test for the lists, this one must not touch AppData before the read, because it
// measures whether the read itself brings the shared state into being.
TEST_P(ReadUserRoots, SetTheCurrentUserOnlyForAUser) {
    const RootCase& c = GetParam();
    if (id root = c.root()) place("user.plist", archive(root));

    Disk::readUser();

    // The shared state is made inside this read only when the file yields a user.
    EXPECT_EQ(skyvault::App::configureCount(), c.taken ? 1 : 0);
    // The test first asks for the shared state here, after the count has been checked. Asking
    // earlier would create it and make the refused cases count 1 instead of 0.
    const auto user = AppData::sharedInstance()->curUser();
    if (c.taken) {
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->name(), "Ann");
        EXPECT_EQ(user->email(), "Ann@example.org");
        EXPECT_EQ(user->uid(), "u7");
    } else {
        EXPECT_EQ(user, nullptr);
    }
}

// A user is taken only as the root itself. One wrapped in an array is not unwrapped, and a list is
// refused although it has a user as its owner.
INSTANTIATE_TEST_SUITE_P(
    Roots, ReadUserRoots,
    ::testing::Values(RootCase{"NoFile", [] { return id{}; }, false},
                      RootCase{"AUser", [] { return user("Ann", "u7"); }, true},
                      RootCase{"AList", [] { return list("l", user("Ann", "u7")); }, false},
                      RootCase{"ArrayOfAUser", [] { return NSArray::make({user("Ann", "u7")}); },
                               false},
                      RootCase{"AText", [] { return NSString::make("Ann"); }, false}),
    [](const auto& info) { return caseName(info); });

TEST_F(DiskTest, DamagedFilesReadAsNothing) {
    const Bytes valid = archive(user("Ann", "u7"));
    // Makes sure that the archive holds more than an eight-byte header, so that the two shortened
    // copies below really lose content.
    ASSERT_GT(valid.size(), 8u);
    // The damage goes from an empty file, a header alone and unrelated text to an archive cut in
    // half and one short of a single byte. Even the last must be refused as a whole, not read in
    // part.
    const std::vector<Bytes> damaged{
        {},
        textBytes("bplist00"),
        textBytes("not a property list at all"),
        Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)),
        Bytes(valid.begin(), valid.end() - 1),
    };
    const auto& state = AppData::sharedInstance();
    for (const Bytes& bytes : damaged) {
        place("user.plist", bytes);
        place("data.plist", bytes);
        // Cleared in each round, so that lists found after the reads can only come from this
        // round's bytes. The user needs no reset, since each round already requires it to be null.
        state->setOfflineLST(std::nullopt);
        Disk::readUser();
        Disk::readData();
        EXPECT_EQ(state->curUser(), nullptr) << bytes.size() << " bytes";
        EXPECT_FALSE(state->offlineLST().has_value()) << bytes.size() << " bytes";
    }
}

// ---- Saving the lists ------------------------------------------------------------------------

struct OwnerCase {
    const char* name;
    std::optional<std::string> currentUid;  // nothing: the user's uid is absent
    // Kept apart from currentUid because a user without a uid and no user at all are different
    // states, even though a save matches them alike. When this is set, currentUid is not looked
    // at.
    bool noCurrentUser;
    std::vector<std::pair<const char*, std::optional<std::string>>> lists;  // name, owner uid
    // Names of the lists the save should keep. The test picks the expected objects by name, so the
    // names within one case have to be distinct.
    std::vector<std::string> written;
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class OwnerMatching : public StoreTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerMatching, WritesTheCurrentUsersListsInOrderAndKeepsTheRestInMemory) {
    const OwnerCase& c = GetParam();
    const auto& state = AppData::sharedInstance();
    std::shared_ptr<UserClass> current;
    if (!c.noCurrentUser) {
        current = user("Me", "x");
        // Replaces the "x" given to the helper, with nothing where the case wants an absent uid.
        current->setUid(c.currentUid);
    }
    state->setCurUser(current);
    ListArray lists;
    for (const auto& [name, uid] : c.lists) {
        // Owners are distinct objects from the current user: matching goes by uid text.
        auto owner = user("Owner", "x");
        owner->setUid(uid);
        lists.push_back(list(name, owner, {std::string(name) + " item"}));
    }
    state->setCurrentLST(lists);
    // No case expects "stale", so it would show up if writeData() added to offlineLST instead of
    // replacing it.
    state->setOfflineLST(ListArray{list("stale", current)});

    Disk::writeData();

    // Collects the list objects themselves, in the order of currentLST. For OthersLeftOut that is
    // "b" and "d", the two owned by "u1".
    ListArray expected;
    for (const auto& l : lists)
        if (std::find(c.written.begin(), c.written.end(), *l->listName()) != c.written.end())
            expected.push_back(l);
    ASSERT_TRUE(state->offlineLST().has_value());
    EXPECT_EQ(*state->offlineLST(), expected) << "the very list objects of currentLST, in order";
    EXPECT_EQ(state->currentLST(), std::optional<ListArray>(lists)) << "currentLST is untouched";
    // The file must match byte for byte. When no list belongs to the user, as in CaseMatters, it
    // still has to be written and hold an empty array.
    EXPECT_EQ(readBytes(dataFile()), archive(NSArray::from(expected)));
}

using U = std::optional<std::string>;
// Uids match as optional texts: absent equals absent, while an empty text is a value and differs
// from absent. With no current user there is no fallback to "defUid", so the list owned by
// "defUid" is left out and only the one without an owner uid is written.
INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerMatching,
    ::testing::Values(
        OwnerCase{"AllMine", U("u1"), false, {{"a", U("u1")}, {"b", U("u1")}}, {"a", "b"}},
        OwnerCase{"OthersLeftOut",
                  U("u1"),
                  false,
                  {{"a", U("u2")}, {"b", U("u1")}, {"c", U("u2")}, {"d", U("u1")}},
                  {"b", "d"}},
        OwnerCase{"AbsentOwnerUidNeverMatchesAPresentOne",
                  U("u1"),
                  false,
                  {{"a", U()}, {"b", U("u1")}},
                  {"b"}},
        OwnerCase{"AbsentMatchesAbsent", U(), false, {{"a", U()}, {"b", U("u1")}}, {"a"}},
        OwnerCase{
            "NoCurrentUserCountsAsAbsentUid", U(), true, {{"a", U("defUid")}, {"b", U()}}, {"b"}},
        OwnerCase{"EmptyUidIsPresent", U(""), false, {{"a", U()}, {"b", U("")}}, {"b"}},
        OwnerCase{"CaseMatters", U("u1"), false, {{"a", U("U1")}}, {}},
        OwnerCase{"NoListsAtAll", U("u1"), false, {}, {}}),
    [](const auto& info) { return caseName(info); });

TEST_F(DiskTest, ASaveWritesEvenWhenNothingChanged) {
    const auto& state = AppData::sharedInstance();
    state->setCurUser(user("Me", "defUid"));
    state->setCurrentLST(ListArray{list("l", state->curUser(), {"x"})});
    Disk::writeData();
    Disk::writeUser();
    const Bytes data = readBytes(dataFile());
    const Bytes userBytes = readBytes(userFile());
    // Keeps the later comparison from being satisfied by two empty results.
    ASSERT_FALSE(data.empty());
    // Files changed behind the store's back are written over by the next save.
    writeBytes(dataFile(), textBytes("changed elsewhere"));
    writeBytes(userFile(), textBytes("changed elsewhere"));

    // Nothing in memory has changed since the first save, so a store that skipped unchanged
    // content would leave the foreign text in both files.
    Disk::writeData();
    Disk::writeUser();

    EXPECT_EQ(readBytes(dataFile()), data);
    EXPECT_EQ(readBytes(userFile()), userBytes);
    EXPECT_EQ(filesIn(docs()), (std::vector<std::string>{"data.plist", "user.plist"}));
}

TEST_F(DiskTest, ListsSurviveARoundTripWithTheirItemsInOrder) {
    const auto& state = AppData::sharedInstance();
    auto me = user("Me", "defUid");
    state->setCurUser(me);
    auto toggled = list("second", me, {"x", "y", "z"});
    // Only the middle item is marked, so the checks below can tell a flag kept with its own item
    // from one lost, shifted or applied to the whole list.
    toggled->mutableListItems()->at(1)->setItemPurchased(true);
    // The third list has an empty name and no items; it must come back as a list named "" and not
    // be dropped.
    state->setCurrentLST(ListArray{list("first", me, {"a"}), toggled, list("", me, {})});
    Disk::writeData();

    // writeData() has already put these lists into offlineLST, so without this reset the checks
    // would pass with no read at all.
    state->setOfflineLST(std::nullopt);
    Disk::readData();

    ASSERT_TRUE(state->offlineLST().has_value());
    const ListArray read = *state->offlineLST();
    EXPECT_EQ(namesOf(read), (std::vector<std::string>{"first", "second", ""}));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(itemNamesOf(*read[1]), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(read[1]->listItems()->at(1)->itemPurchased(), true);
    EXPECT_EQ(read[1]->listItems()->at(2)->itemPurchased(), false);
    EXPECT_EQ(read[0]->listOwner()->uid(), "defUid");
    EXPECT_NE(read[0], state->currentLST()->at(0)) << "reading makes objects of its own";
}

// ---- The start-up load over the store --------------------------------------------------------

struct StartCase {
    const char* name;
    std::function<id()> userRoot;  // nil: no "user.plist"
    std::function<id()> dataRoot;  // nil: no "data.plist"
    bool firstStart;
    // Nothing and an empty vector mean different things: with nothing, offlineLST stays absent;
    // with an empty vector, an empty array was read. A first start does not use this field.
    std::optional<std::vector<std::string>> offline;  // the lists read, on a later start
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUpLoad : public StoreTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpLoad, DecidesTheStartAndFillsTheSharedState) {
    const StartCase& c = GetParam();
    if (id root = c.userRoot()) place("user.plist", archive(root));
    if (id root = c.dataRoot()) place("data.plist", archive(root));
    // Taken before the load so that any write during a later start shows up, including data
    // written in UserWithoutData, where no data file was placed.
    const Bytes userBefore = readBytes(userFile());
    const Bytes dataBefore = readBytes(dataFile());

    EXPECT_EQ(startUpLoad(), c.firstStart);

    const auto& state = AppData::sharedInstance();
    ASSERT_NE(state->curUser(), nullptr);
    ASSERT_TRUE(state->currentLST().has_value());
    if (c.firstStart) {
        EXPECT_EQ(state->curUser()->name(), "Me");
        EXPECT_EQ(state->curUser()->email(), "defEmail");
        EXPECT_EQ(state->curUser()->uid(), "defUid");
        ASSERT_EQ(namesOf(*state->currentLST()), (std::vector<std::string>{"Sample List"}));
        EXPECT_EQ(state->offlineLST(), state->currentLST());
        // In DataWithoutUser this file held "groceries" and "hardware" before the load; after a
        // first start it holds the sample list alone.
        auto saved = listsInFile(dataFile());
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(namesOf(*saved), (std::vector<std::string>{"Sample List"}));
        EXPECT_EQ(itemNamesOf(*saved->at(0)),
                  (std::vector<std::string>{"Sample Item", "Sample Purchased Item"}));
        auto savedUser = userInFile(userFile());
        ASSERT_NE(savedUser, nullptr);
        EXPECT_EQ(savedUser->name(), "Me");
        EXPECT_EQ(savedUser->uid(), "defUid");
    } else {
        EXPECT_EQ(state->offlineLST().has_value(), c.offline.has_value());
        if (c.offline) {
            EXPECT_EQ(namesOf(*state->offlineLST()), *c.offline);
            EXPECT_EQ(state->currentLST(), state->offlineLST()) << "the same list objects";
        } else {
            // With no lists read, currentLST is present but empty, so code that uses it after
            // start-up finds an array in either case.
            EXPECT_TRUE(state->currentLST()->empty());
        }
        EXPECT_EQ(readBytes(userFile()), userBefore) << "a later start writes nothing";
        EXPECT_EQ(readBytes(dataFile()), dataBefore) << "a later start writes nothing";
        EXPECT_TRUE(keptCopiesOf(docs(), "data.plist").empty());
    }
}

id ann() { return user("Ann", "u7"); }
id annsLists() {
    // Each list has an owner object of its own, but its uid equals that of ann(), so a save after
    // loading both files keeps both lists.
    return NSArray::make({list("groceries", user("Ann", "u7"), {"milk", "eggs"}),
                          list("hardware", user("Ann", "u7"))});
}

// The user file alone decides the kind of start. Lists without a readable user still give a first
// start, and a user without readable lists gives a later one. Loading does not filter by owner, so
// "theirs" is shown although it belongs to "u2".
INSTANTIATE_TEST_SUITE_P(
    Starts, StartUpLoad,
    ::testing::Values(
        StartCase{"NoFiles", [] { return id{}; }, [] { return id{}; }, true, std::nullopt},
        StartCase{"LaterStart", ann, annsLists, false,
                  std::vector<std::string>{"groceries", "hardware"}},
        StartCase{"AllListsDeleted", ann, [] { return id(NSArray::make({})); }, false,
                  std::vector<std::string>{}},
        StartCase{"UserWithoutData", ann, [] { return id{}; }, false, std::nullopt},
        StartCase{"UserWithOneListAsRoot", ann, [] { return id(list("alone", user("Ann", "u7"))); },
                  false, std::nullopt},
        StartCase{"ListsOfOtherOwnersAreShown", ann,
                  [] { return id(NSArray::make({list("theirs", user("Bo", "u2"))})); }, false,
                  std::vector<std::string>{"theirs"}},
        StartCase{"DataWithoutUser", [] { return id{}; }, annsLists, true, std::nullopt},
        StartCase{"UserFileHoldsAList", [] { return id(list("l", user("Ann", "u7"))); }, annsLists,
                  true, std::nullopt}),
    [](const auto& info) { return caseName(info); });

TEST_F(DiskTest, TheStartAfterAFirstStartIsALaterStartWithTheSampleList) {
    ASSERT_TRUE(startUpLoad());
    const Bytes data = readBytes(dataFile());
    const Bytes userBytes = readBytes(userFile());
    // What a later process would do with these files.
    const auto& state = AppData::sharedInstance();
    // The shared state outlives the first load within this process, so it is emptied by hand;
    // otherwise the second load could pass on what the first left behind.
    state->setCurUser(nullptr);
    state->setOfflineLST(std::nullopt);
    state->setCurrentLST(ListArray{});

    EXPECT_FALSE(startUpLoad());

    EXPECT_EQ(state->curUser()->name(), "Me");
    ASSERT_EQ(namesOf(*state->currentLST()), (std::vector<std::string>{"Sample List"}));
    EXPECT_EQ(state->currentLST()->at(0)->listItems()->at(1)->itemPurchased(), true);
    EXPECT_EQ(readBytes(dataFile()), data);
    EXPECT_EQ(readBytes(userFile()), userBytes);
}

TEST_F(DiskTest, AListAddedAfterALaterStartReachesOfflineListsOnlyWhenSaved) {
    place("user.plist", archive(ann()));
    place("data.plist", archive(annsLists()));
    ASSERT_FALSE(startUpLoad());
    const auto& state = AppData::sharedInstance();
    state->mutableCurrentLST()->push_back(list("new", state->curUser()));
    // After the load both fields hold the same list objects but in separate arrays, so adding to
    // one leaves the other at two.
    EXPECT_EQ(state->offlineLST()->size(), 2u);

    Disk::writeData();
    Disk::writeUser();

    // The save matches by uid: the new list is owned by the user read from the file, whose "u7" is
    // also the owner uid of the two older lists, so all three are kept.
    EXPECT_EQ(namesOf(*state->offlineLST()),
              (std::vector<std::string>{"groceries", "hardware", "new"}));
    auto saved = listsInFile(dataFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(namesOf(*saved), (std::vector<std::string>{"groceries", "hardware", "new"}));
    EXPECT_TRUE(keptCopiesOf(docs(), "data.plist").empty()) << "these lists were read";
    EXPECT_TRUE(keptCopiesOf(docs(), "user.plist").empty()) << "this user was read";
}

}  // namespace
