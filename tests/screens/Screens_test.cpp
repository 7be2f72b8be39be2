// The two screens end to end: the real storyboard, real widgets driven by mouse and keys,
// the shared state, and the two files in a documents folder of each case's own.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>

#include "ScreensHarness.h"
#include "platform/foundation/NSValues.h"
#include "store/AppData.h"
#include "tests/support/SkyvaultService.h"

namespace {

using Writes = std::vector<std::string>;
// Expected results for h.takeWrites(), compared as whole vectors, so the order and the number of
// saves both count: saving the lists twice gives data.plist twice and does not equal kDataOnly.
const Writes kNoWrites{};
const Writes kDataOnly{"data.plist"};
const Writes kDataThenUser{"data.plist", "user.plist"};
// The storyboard's control titles.
const std::string kNewList = "+";
const std::string kProfile = "Profile";
// The title begins with U+2039, a single angle quotation mark, and not with the ASCII less-than
// sign; it has to equal the button's title in the storyboard.
const std::string kBack = "\u2039 Lists";
const std::string kShare = "Share";

std::vector<std::string> namesOf(const ListArray& lists) {
    std::vector<std::string> names;
    for (const auto& list : lists) names.push_back(list->listName().value_or("<none>"));
    return names;
}

// A list whose items array is absent gives the same empty result as a list with no items. Where
// the difference matters, as for a newly added list, the test checks listItems() itself.
std::vector<std::string> itemNamesOf(const GroceryListClass& list) {
    std::vector<std::string> names;
    for (const auto& item : list.listItems().value_or(ItemArray{}))
        names.push_back(item->itemName().value_or("<none>"));
    return names;
}

// One flag for each item, in item order, so position i here belongs to name i of itemNamesOf. An
// absent flag counts as not purchased.
std::vector<bool> purchasedOf(const GroceryListClass& list) {
    std::vector<bool> flags;
    for (const auto& item : list.listItems().value_or(ItemArray{}))
        flags.push_back(item->itemPurchased().value_or(false));
    return flags;
}

// Throws when the lists are absent, because gtest's ASSERT macros can be used only in functions
// that return void; gtest reports the exception as a failure of the test. The result is a
// reference into the shared state, so a test that needs the state from before an action copies the
// names first.
const ListArray& currentLists() {
    const auto& lists = AppData::sharedInstance()->currentLST();
    if (!lists) throw std::runtime_error("currentLST is absent");
    return *lists;
}

// gtest builds a new fixture for each test, and with it a new harness. The usual order is: store
// files, h.start(), h.takeWrites() to drop the saves made so far, then the action and a second
// takeWrites() that shows just what the action saved.
class Screens : public ::testing::Test {
  protected:
    // A later start's files: the user "Ann" and the given lists.
    std::shared_ptr<UserClass> storeAnn(const ListArray& lists) {
        // Call this before h.start(), since the files have to be in place when the app reads them.
        // The lists may belong to other users; this user is the one stored as the current one.
        auto ann = std::make_shared<UserClass>("Ann", "ann@example.org", "ann-uid");
        h.storeUser(ann);
        h.storeLists(lists);
        return ann;
    }
    // A later start with three lists of Ann, with 2, 0 and 3 items.
    void startWithThreeLists() {
        // The owner made here and the user storeAnn makes are two objects with equal fields. What
        // the app later holds comes from the files, not from either of them.
        auto ann = std::make_shared<UserClass>("Ann", "ann@example.org", "ann-uid");
        // makeList numbers its items from 1 after the given word, so Groceries holds "Bread 1" and
        // "Bread 2", and Hardware holds "Nail 1" to "Nail 3". Tests refer to the lists by row: 0,
        // 1 and 2.
        storeAnn({makeList("Groceries", ann, 2, "Bread"), makeList("Party", ann, 0),
                  makeList("Hardware", ann, 3, "Nail")});
        h.start();
        // Taking the writes also empties the log, so a test that follows starts with a clean one.
        // A failed ASSERT in a helper ends the helper and not the test that called it.
        ASSERT_TRUE(h.takeWrites().empty());
    }
    // The row counts from 0. A later h.items() gives the screen that this tap opened, which is why
    // the check on it stands here.
    void openList(long long row) {
        h.clickRow(h.listsTable(), row);
        ASSERT_TRUE(h.items()) << "the items screen did not open";
    }
    // Types into the item field and ends the edit in one of two ways, by Return or by a press
    // elsewhere. The items screen must be open. An empty text sends no keys, so the edit then
    // begins and ends with nothing typed.
    void typeItem(const QString& text, bool byReturnKey) {
        auto field = h.items()->itemTextField();
        ASSERT_TRUE(field);
        QLineEdit* edit = ScreensHarness::lineEdit(*field);
        // The click gives the field the focus and so begins the edit; without it the press on the
        // name label would have no edit to end.
        ScreensHarness::click(edit);
        ASSERT_TRUE(field->isEditing());
        QTest::keyClicks(edit, text);
        if (byReturnKey) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            // A press on the list's name: labels take no presses, so it reaches the screen.
            ScreensHarness::click(h.items()->listNameLabel()->widget());
        }
        // Lets pending events run before the field is looked at, so that callers can check rows,
        // shared state and files as soon as this returns.
        ScreensHarness::settle();
        EXPECT_FALSE(field->isEditing());
    }

    ScreensHarness h;
};

// --- Start-up ------------------------------------------------------------------------------

TEST_F(Screens, FirstStartShowsTheSampleListAndSavesTheListsBeforeTheUser) {
    h.start();
    // No file was stored before this start, so the sample data is made and both files are written,
    // data.plist first.
    EXPECT_EQ(h.takeWrites(), kDataThenUser);

    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), std::vector<std::string>{"Sample List"});
    EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()),
              std::vector<std::string>{"2 items for Me"});

    const auto& appData = AppData::sharedInstance();
    auto user = appData->curUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name(), "Me");
    EXPECT_EQ(user->email(), "defEmail");
    EXPECT_EQ(user->uid(), "defUid");
    ASSERT_EQ(currentLists().size(), 1u);
    // The owner has to be the current user itself and not a second user with the same name, email
    // and uid.
    EXPECT_EQ(currentLists()[0]->listOwner(), user);
    ASSERT_TRUE(appData->offlineLST());
    // The arrays hold pointers, so this equality asks for the same list objects in the same order,
    // not for lists with equal contents.
    EXPECT_EQ(*appData->offlineLST(), currentLists());

    // Everything from here on looks at the files and no longer at the shared state, so a list that
    // was shown but saved wrongly is noticed.
    const ListArray stored = h.storedLists();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->listName(), "Sample List");
    EXPECT_EQ(itemNamesOf(*stored[0]),
              (std::vector<std::string>{"Sample Item", "Sample Purchased Item"}));
    EXPECT_EQ(purchasedOf(*stored[0]), (std::vector<bool>{false, true}));
    auto storedUser = h.storedUser();
    ASSERT_TRUE(storedUser);
    EXPECT_EQ(storedUser->name(), "Me");
    EXPECT_EQ(storedUser->uid(), "defUid");
}

TEST_F(Screens, LaterStartShowsTheStoredListsOfAnyOwnerAndWritesNothing) {
    auto ann = std::make_shared<UserClass>("Ann", "ann@example.org", "ann-uid");
    auto bob = std::make_shared<UserClass>("Bob", "bob@example.org", "bob-uid");
    // Bob's list stands between two of Ann's, so dropping or regrouping the lists of other owners
    // would change the expected rows.
    storeAnn({makeList("Groceries", ann, 2), makeList("Bob's", bob, 1), makeList("Empty", ann, 0)});

    h.start();
    EXPECT_EQ(h.takeWrites(), kNoWrites);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()),
              (std::vector<std::string>{"Groceries", "Bob's", "Empty"}));
    // The detail text takes the name from each list's own owner and not from the current user. The
    // word "items" stays the same for every count, hence "1 items".
    EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()),
              (std::vector<std::string>{"2 items for Ann", "1 items for Bob", "0 items for Ann"}));
    const auto& appData = AppData::sharedInstance();
    ASSERT_TRUE(appData->curUser());
    EXPECT_EQ(appData->curUser()->uid(), "ann-uid");
    // The shown lists are the very lists read.
    ASSERT_TRUE(appData->offlineLST());
    EXPECT_EQ(*appData->offlineLST(), currentLists());
}

// A stored user whose lists cannot be had: the screen starts with no lists and saves nothing;
// a stored file that is not a user makes a first start over whatever the lists file held,
// and each file saved over without having been read is kept beside it.
struct StartCase {
    const char* name;
    // Writes the case's files through the harness; the test runs it before h.start().
    std::function<void(ScreensHarness&)> store;
    // The expected row texts, and also the expected names in the shared state.
    std::vector<std::string> rows;
    // This also steers the test: the value kDataThenUser marks a first start and switches on the
    // checks for the sample data in the files.
    Writes writes;
    std::vector<std::string> kept;  // the files kept beside the new ones
    // gtest finds this friend through its argument type and prints the case's name in messages;
    // without it the struct would be shown as raw bytes.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

// Binary mode prevents any translation of line ends, so that two files can be compared byte for
// byte. A file that cannot be opened gives an empty string, the same as an empty file.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The copies the store kept of `name` in `folder`, as "<name>.unread-<time>".
std::vector<std::filesystem::path> keptCopiesOf(const std::filesystem::path& folder,
                                                const std::string& name) {
    // rfind with position 0 can match only at the very start, so the test below is one for a
    // prefix: "data.plist.unread-1" is taken, "data.plist" itself is not. The order of the copies
    // is unspecified, which does no harm while callers expect one at most.
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(name + ".unread-", 0) == 0)
            copies.push_back(entry.path());
    return copies;
}

class StartCases : public Screens, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartCases, ShowsWhatTheFilesAllow) {
    const StartCase& c = GetParam();
    // The files must be written and their bytes noted before the start, because a first start
    // saves new files under the same names.
    c.store(h);
    std::map<std::string, std::string> storedBytes;
    // A file the case did not store gets no entry, so a case that expects a kept copy of it fails
    // at the count check further down.
    for (const std::string name : {"data.plist", "user.plist"})
        if (std::filesystem::exists(h.documents() / name))
            storedBytes[name] = bytesOf(h.documents() / name);

    h.start();
    EXPECT_EQ(h.takeWrites(), c.writes);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), c.rows);
    EXPECT_EQ(namesOf(currentLists()), c.rows);  // present, even when empty
    ASSERT_TRUE(AppData::sharedInstance()->curUser());
    // In the other cases nothing is written, so there is no new content in the files to check.
    if (c.writes == kDataThenUser) {
        // A first start: the sample list alone, whatever was there before.
        const ListArray stored = h.storedLists();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->listName(), "Sample List");
        EXPECT_EQ(itemNamesOf(*stored[0]),
                  (std::vector<std::string>{"Sample Item", "Sample Purchased Item"}));
        ASSERT_TRUE(h.storedUser());
        EXPECT_EQ(h.storedUser()->uid(), "defUid");
    }
    for (const std::string name : {"data.plist", "user.plist"}) {
        SCOPED_TRACE(name);
        const auto copies = keptCopiesOf(h.documents(), name);
        // Both directions are checked: a file not named in the case must have no copy at all, and
        // a named one must have exactly one copy.
        if (std::find(c.kept.begin(), c.kept.end(), name) == c.kept.end()) {
            EXPECT_TRUE(copies.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        // Checked first because at() throws for a missing key; this way the failure carries the
        // file's name from the trace.
        ASSERT_TRUE(storedBytes.count(name));
        // The copy must equal the file as it was before the start, including the files whose
        // content could not be used.
        EXPECT_EQ(bytesOf(copies[0]), storedBytes.at(name));
    }
}

// Each call makes a new user, so a stored user and the owner of a stored list are equal in content
// but are separate objects.
const auto kAnn = [] { return std::make_shared<UserClass>("Ann", "a", "ann-uid"); };

// What decides is whether a user can be read. The first four cases have one: whatever is wrong
// with the lists, no rows appear, nothing is written and nothing is kept aside. The last two have
// none, so both files are written anew, and each file that existed before is kept.
INSTANTIATE_TEST_SUITE_P(
    Screens, StartCases,
    ::testing::Values(StartCase{"AllListsDeleted",
                                [](ScreensHarness& h) {
                                    h.storeUser(kAnn());
                                    // An array of no lists is a sound file, unlike the missing
                                    // file of the next case, yet both lead to an empty screen with
                                    // no save.
                                    h.storeLists({});
                                },
                                {},
                                kNoWrites,
                                {}},
                      StartCase{"UserWithoutListsFile",
                                [](ScreensHarness& h) { h.storeUser(kAnn()); },
                                {},
                                kNoWrites,
                                {}},
                      StartCase{"ListsFileHoldsOneListNotAnArray",
                                [](ScreensHarness& h) {
                                    h.storeUser(kAnn());
                                    // The root object is a list on its own, without the array
                                    // around it. It is not taken as an array of one: no row
                                    // "Alone" appears.
                                    h.storeRoot(h.dataFile(), makeList("Alone", kAnn(), 1));
                                },
                                {},
                                kNoWrites,
                                {}},
                      StartCase{"ListsFileHoldsSomethingBesidesLists",
                                [](ScreensHarness& h) {
                                    h.storeUser(kAnn());
                                    // One foreign element makes the whole array unusable: the good
                                    // list "A" beside it is not shown either.
                                    h.storeRoot(h.dataFile(),
                                                NSArray::make({makeList("A", kAnn(), 1),
                                                               NSString::make("not a list")}));
                                },
                                {},
                                kNoWrites,
                                {}},
                      StartCase{"UserFileHoldsNoUser",
                                [](ScreensHarness& h) {
                                    // The lists file stored next is sound, but without a user it
                                    // is not used. Both files are therefore replaced and both are
                                    // kept, whereas ListsWithoutUser has no user file to keep.
                                    h.storeRoot(h.userFile(), NSString::make("not a user"));
                                    h.storeLists({makeList("Old", kAnn(), 2)});
                                },
                                {"Sample List"},
                                kDataThenUser,
                                {"data.plist", "user.plist"}},
                      StartCase{
                          "ListsWithoutUser",
                          [](ScreensHarness& h) { h.storeLists({makeList("Old", kAnn(), 2)}); },
                          {"Sample List"},
                          kDataThenUser,
                          {"data.plist"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- New list ------------------------------------------------------------------------------

struct NewListCase {
    const char* name;
    QString typed;
    const char* choice;  // "Save" or "Cancel"
    // Besides the extra row, this decides the expected saves: both files for an added list, none
    // otherwise.
    bool added;
    friend void PrintTo(const NewListCase& c, std::ostream* os) { *os << c.name; }
};

class NewListCases : public Screens, public ::testing::WithParamInterface<NewListCase> {};

TEST_P(NewListCases, AddsWhatIsSavedAndNothingElse) {
    const NewListCase& c = GetParam();
    h.start();
    // Drops the two saves of the first start, so that the check after the alert sees only the
    // saves made by Save or Cancel.
    h.takeWrites();
    // A copy of the names, taken before the alert opens, so a change to the shared lists cannot
    // change what is expected.
    const auto before = namesOf(currentLists());

    h.clickButton(*h.lists()->view(), kNewList);
    auto alert = h.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "New List");
    EXPECT_EQ(alert->message(), "Please enter the name of your new list");
    EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyle::alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Save");
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::defaultStyle);
    EXPECT_EQ(alert->actions()[1]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyle::cancel);
    // Cancel has no code of its own to run, so closing the alert is left to the alert itself.
    EXPECT_FALSE(alert->actions()[1]->hasHandler());
    ASSERT_EQ(alert->textFields().size(), 1u);
    UITextField& field = *alert->textFields()[0];
    // An absent text and an empty one both count as an empty field here.
    EXPECT_EQ(field.text().value_or(""), "");
    EXPECT_EQ(field.placeholder(), "new list");
    ASSERT_TRUE(field.font());
    EXPECT_EQ(field.font()->pointSize(), 22.0);
    EXPECT_EQ(field.textAlignment(), NSTextAlignment::center);

    QLineEdit* edit = ScreensHarness::lineEdit(field);
    ScreensHarness::click(edit);
    QTest::keyClicks(edit, c.typed);
    // The button is looked up under the alert's own view, so a button of the same title on the
    // screen behind it cannot be hit.
    ScreensHarness::click(ScreensHarness::buttonWidget(alert->view()->widget(), c.choice));

    EXPECT_FALSE(h.lists()->presentedViewController()) << "the alert stays open";
    auto expected = before;
    // The new name is expected last and unchanged. With "  two  words " typed, the shared state,
    // the table and the file must all hold exactly that text, with its outer and double spaces.
    if (c.added) expected.push_back(c.typed.toStdString());
    EXPECT_EQ(namesOf(currentLists()), expected);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), expected);
    // A new list saves the user as well, although only the lists have changed; adding an item or
    // deleting a list saves data.plist alone.
    EXPECT_EQ(h.takeWrites(), c.added ? kDataThenUser : kNoWrites);
    // After Cancel this still reads the file of the first start, which holds the names from
    // before.
    EXPECT_EQ(namesOf(h.storedLists()), expected);
    if (c.added) {
        const auto& added = currentLists().back();
        EXPECT_EQ(added->listOwner(), AppData::sharedInstance()->curUser());
        // The items array must be present and empty. itemNamesOf could not tell this from an
        // absent array.
        ASSERT_TRUE(added->listItems());
        EXPECT_TRUE(added->listItems()->empty());
        EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()).back(), "0 items for Me");
    }

    // The next alert starts afresh.
    h.clickButton(*h.lists()->view(), kNewList);
    auto next = h.alert();
    ASSERT_TRUE(next);
    // Save and Cancel must each leave no trace in the alert shown next, so a new alert object with
    // an empty field is expected, not the old one opened again.
    EXPECT_NE(next, alert);
    EXPECT_EQ(next->textFields().at(0)->text().value_or(""), "");
    ScreensHarness::click(ScreensHarness::buttonWidget(next->view()->widget(), "Cancel"));
    EXPECT_EQ(h.takeWrites(), kNoWrites);
}

// An empty name and a name already in use are both accepted for a list: SameNameTwice ends with
// two rows "Sample List". Items differ in this, as an empty item text adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Screens, NewListCases,
    ::testing::Values(NewListCase{"Named", "Weekend", "Save", true},
                      NewListCase{"NothingTyped", "", "Save", true},
                      NewListCase{"SpacesKept", "  two  words ", "Save", true},
                      NewListCase{"SameNameTwice", "Sample List", "Save", true},
                      NewListCase{"CancelAfterTyping", "Nope", "Cancel", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands between the lists table and its screen: answers as the screen does, and notes each
// row count it hands the table after the saves made by then, in the order they happened.
class RecordingDataSource : public UITableViewDataSource {
  public:
    // Shares ownership of the screen but holds the harness by reference, so the recorder must not
    // be used after the test's fixture is gone.
    RecordingDataSource(std::shared_ptr<ViewController> screen, ScreensHarness& h)
        : screen_(std::move(screen)), h_(h) {}
    long long tableViewNumberOfRowsInSection(UITableView& table, long long section) override {
        // Saves made up to now go into events ahead of the row count, which keeps the two kinds of
        // entry in the order they happened. Noting them after the count would make an early save
        // look like a late one.
        noteWrites();
        const long long rows = screen_->tableViewNumberOfRowsInSection(table, section);
        events.push_back("rows " + std::to_string(rows));
        return rows;
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& table,
                                                           const NSIndexPath& indexPath) override {
        return screen_->tableViewCellForRowAt(table, indexPath);
    }
    // Moves the harness's log of saves into events. Since taking the writes empties that log, each
    // save is noted once, and a test that uses the recorder must not take the writes itself in
    // between.
    void noteWrites() {
        for (std::string& name : h_.takeWrites()) events.push_back(std::move(name));
    }
    // Entries are either file names or "rows N"; the prefix "rows " tells them apart.
    std::vector<std::string> events;

  private:
    std::shared_ptr<ViewController> screen_;
    ScreensHarness& h_;
};

TEST_F(Screens, ANewListIsShownBeforeTheListsAndThenTheUserAreSaved) {
    h.start();
    h.takeWrites();
    // Made after the writes of the start are dropped, so that events holds nothing from before the
    // button is pressed.
    auto recorder = std::make_shared<RecordingDataSource>(h.lists(), h);
    h.listsTable().setDataSource(recorder);

    h.clickButton(*h.lists()->view(), kNewList);
    auto alert = h.alert();
    ASSERT_TRUE(alert);
    QLineEdit* edit = ScreensHarness::lineEdit(*alert->textFields().at(0));
    ScreensHarness::click(edit);
    QTest::keyClicks(edit, "Weekend");
    ScreensHarness::click(ScreensHarness::buttonWidget(alert->view()->widget(), "Save"));
    // The saves made after the table's last question are still in the harness's log; without this
    // call they would be missing from events.
    recorder->noteWrites();
    // The screen answers for its table again, so no further row count is added and events is final
    // when it is read.
    h.listsTable().setDataSource(h.lists());

    // The table is first told of the second row before either file is written.
    const auto& events = recorder->events;
    // The sample list is the first row, so "rows 2" is the first count that includes the new list.
    // The table may ask again later; find stops at the earliest answer.
    const auto shown = std::find(events.begin(), events.end(), "rows 2");
    // The split below needs a real position: with shown at the end, every save would count as made
    // before the row was shown.
    ASSERT_NE(shown, events.end()) << ::testing::PrintToString(events);
    Writes before, after;
    // Sorts the saves by their place around that entry. The events "rows 2", "data.plist",
    // "user.plist" leave before empty and put both names in after; with "data.plist" ahead of
    // "rows 2" it would land in before and the test would fail.
    for (auto it = events.begin(); it != events.end(); ++it)
        if (it->rfind("rows ", 0) != 0) (it < shown ? before : after).push_back(*it);
    EXPECT_EQ(before, kNoWrites) << ::testing::PrintToString(events);
    EXPECT_EQ(after, kDataThenUser) << ::testing::PrintToString(events);
    EXPECT_EQ(namesOf(h.storedLists()), (std::vector<std::string>{"Sample List", "Weekend"}));
}

TEST_F(Screens, MessageAlertShowsItsTextsAndClosesOnOK) {
    h.start();
    h.takeWrites();
    // Called directly on the screen, so the test covers the method alone and needs no control that
    // leads to it.
    h.lists()->alertShowMethod("Title text", "Message text");
    auto alert = h.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Title text");
    EXPECT_EQ(alert->message(), "Message text");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::defaultStyle);
    EXPECT_TRUE(alert->textFields().empty());
    ScreensHarness::click(ScreensHarness::buttonWidget(alert->view()->widget(), "OK"));
    EXPECT_FALSE(h.lists()->presentedViewController());
    EXPECT_EQ(h.takeWrites(), kNoWrites);
}

// --- Lists: open, delete, come back --------------------------------------------------------

TEST_F(Screens, TappingARowOpensThatList) {
    startWithThreeLists();
    openList(2);
    auto items = h.items();
    EXPECT_EQ(items->curListInt(), 2);
    EXPECT_EQ(items->listNameLabel()->text(), "Hardware");
    EXPECT_EQ(items->itemTextField()->returnKeyType(), UIReturnKeyType::done);
    // The cast turns the screen into the delegate's interface type, so that the two pointers can
    // be compared. The field reports Return and the end of editing to its delegate, which is how
    // the screen learns of a typed item.
    EXPECT_EQ(items->itemTextField()->delegate(),
              std::dynamic_pointer_cast<UITextFieldDelegate>(items));
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()),
              (std::vector<std::string>{"Nail 1", "Nail 2", "Nail 3"}));
    EXPECT_EQ(h.takeWrites(), kNoWrites);

    // Back, then another list: a new screen with its own position.
    h.clickButton(*items->view(), kBack);
    // Checked with ASSERT, because openList looks for an items screen and would be satisfied by an
    // old one that had stayed open.
    ASSERT_FALSE(h.items());
    openList(1);
    // The variable items still owns the first screen, so its address cannot have been used again:
    // a different pointer does mean a new screen.
    EXPECT_NE(h.items(), items);
    EXPECT_EQ(h.items()->curListInt(), 1);
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()), std::vector<std::string>{});
}

TEST_F(Screens, AListWithoutANameShowsNoNameOnEitherScreen) {
    // The store never reads such a list back; one can only be made in memory.
    h.start();
    auto unnamed = makeList("", AppData::sharedInstance()->curUser(), 1);
    unnamed->setListName(std::nullopt);
    // Goes into the shared array in memory and not into a file, so neither the table nor the store
    // is told of it.
    AppData::sharedInstance()->mutableCurrentLST()->push_back(unnamed);
    // Appearing makes the table read the shared lists again; without this call it would still show
    // one row.
    h.lists()->viewDidAppear(true);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()),
              (std::vector<std::string>{"Sample List", "<none>"}));
    EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()).back(), "1 items for Me");
    // Row 0 is the sample list of the first start, so the unnamed list is row 1.
    openList(1);
    EXPECT_EQ(h.items()->listNameLabel()->text(), std::nullopt);
}

struct DeleteListCase {
    const char* name;
    // The test makes this many lists, "List 1" onwards, where list i has i items.
    int lists;
    // Counts from 0 while the names count from 1: row 1 of three removes "List 2" and leaves "List
    // 1" and "List 3".
    long long row;
    std::vector<std::string> left;
    friend void PrintTo(const DeleteListCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteListCases : public Screens, public ::testing::WithParamInterface<DeleteListCase> {};

TEST_P(DeleteListCases, RemovesTheRowAndSavesOnlyTheLists) {
    const DeleteListCase& c = GetParam();
    auto ann = std::make_shared<UserClass>("Ann", "a", "ann-uid");
    ListArray lists;
    for (int i = 1; i <= c.lists; ++i)
        lists.push_back(makeList("List " + std::to_string(i), ann, i));
    storeAnn(lists);
    h.start();
    h.takeWrites();

    // Performs the whole deletion and returns the title the delete button showed, so one call
    // checks both.
    EXPECT_EQ(ScreensHarness::swipeDeleteRow(h.listsTable(), c.row), "Delete");
    ScreensHarness::settle();
    // A deletion leaves the user alone, so user.plist must not be written, unlike when a list is
    // added.
    EXPECT_EQ(h.takeWrites(), kDataOnly);
    EXPECT_EQ(namesOf(currentLists()), c.left);
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), c.left);
    EXPECT_EQ(namesOf(h.storedLists()), c.left);
    // The row goes at once: no alert asks for confirmation.
    EXPECT_FALSE(h.lists()->presentedViewController());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DeleteListCases,
    ::testing::Values(DeleteListCase{"TheOnlyList", 1, 0, {}},
                      DeleteListCase{"SecondOfThree", 3, 1, {"List 1", "List 3"}},
                      DeleteListCase{"LastOfThree", 3, 2, {"List 1", "List 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screens, ComingBackShowsTheNewItemCount) {
    startWithThreeLists();
    openList(0);
    typeItem("Milk", true);
    typeItem("Eggs", true);
    // Groceries starts with 2 items, gains 2 and loses 1, so its row must read 3 on return. The
    // other two rows keep 0 and 3.
    EXPECT_EQ(ScreensHarness::swipeDeleteRow(h.itemsTable(), 0), "Delete");
    // Drops the saves of the two added items and the deletion, so that the last check concerns the
    // way back alone.
    h.takeWrites();
    h.clickButton(*h.items()->view(), kBack);
    EXPECT_FALSE(h.items());
    EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()),
              (std::vector<std::string>{"3 items for Ann", "0 items for Ann", "3 items for Ann"}));
    EXPECT_EQ(h.takeWrites(), kNoWrites) << "going back saves nothing";
}

TEST_F(Screens, AppearingReloadsTheTableWhateverTheAnimationFlag) {
    startWithThreeLists();
    auto ann = AppData::sharedInstance()->curUser();
    // The table is not told of this list, so it can show up only through the reload that appearing
    // brings. The test passes false as the flag, where others pass true.
    AppData::sharedInstance()->mutableCurrentLST()->push_back(makeList("Fourth", ann, 4));
    h.lists()->viewDidAppear(false);
    ScreensHarness::settle();
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()).back(), "Fourth");
    EXPECT_EQ(ScreensHarness::rowDetails(h.listsTable()).back(), "4 items for Ann");
}

TEST_F(Screens, ASegueOfAnotherIdentifierChangesNothing) {
    h.start();
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    // A second items screen that is never shown, so prepare can be called on it by hand and its
    // position read afterwards.
    auto items = std::dynamic_pointer_cast<ItemsViewController>(
        storyboard->instantiateViewControllerWithIdentifier("items"));
    ASSERT_TRUE(items);
    // There is just one list, so row 5 does not exist. That does not matter, as prepare only hands
    // on the position, and 5 cannot be mistaken for the initial 0.
    const auto row5 = NSIndexPath::indexPathForRowInSection(5, 0);
    // Covers a segue with a different identifier and one with none at all; neither may set the
    // position.
    for (const std::optional<std::string>& identifier :
         {std::optional<std::string>{"otherSegue_id"}, std::optional<std::string>{}}) {
        UIStoryboardSegue segue(identifier, h.lists(), items);
        // The sender travels as std::any holding an index path, which is where the position comes
        // from.
        h.lists()->prepare(segue, std::any(row5));
        EXPECT_EQ(items->curListInt(), 0);
    }
    UIStoryboardSegue segue(std::string("toItemsSegue_id"), h.lists(), items);
    // The same call with the expected identifier does set the position, which shows that the zeros
    // above are due to the identifier and not to a sender that could not be read.
    h.lists()->prepare(segue, std::any(row5));
    EXPECT_EQ(items->curListInt(), 5);
}

// --- Items: add, toggle, delete ------------------------------------------------------------

struct AddItemCase {
    const char* name;
    QString typed;
    bool byReturnKey;
    // Decides the extra row, the save and whether the new item itself is examined.
    bool added;
    friend void PrintTo(const AddItemCase& c, std::ostream* os) { *os << c.name; }
};

class AddItemCases : public Screens, public ::testing::WithParamInterface<AddItemCase> {};

TEST_P(AddItemCases, AddsANonEmptyTextAsTheLastItem) {
    const AddItemCase& c = GetParam();
    startWithThreeLists();
    openList(0);
    const auto before = itemNamesOf(*currentLists()[0]);

    // The times before and after the typing enclose the moment the item is made. The comparisons
    // below allow equality, because the clock may give the same value twice.
    const NSDate earliest = NSDate::date();
    typeItem(c.typed, c.byReturnKey);
    const NSDate latest = NSDate::date();

    auto expected = before;
    if (c.added) expected.push_back(c.typed.toStdString());
    EXPECT_EQ(itemNamesOf(*currentLists()[0]), expected);
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()), expected);
    // Adding an item saves the lists only, and an edit that adds nothing saves nothing.
    EXPECT_EQ(h.takeWrites(), c.added ? kDataOnly : kNoWrites);
    EXPECT_EQ(h.items()->itemTextField()->text().value_or(""), "") << "the field is emptied";
    if (c.added) {
        const auto& item = currentLists()[0]->listItems()->back();
        EXPECT_EQ(item->itemPurchased(), false);
        ASSERT_TRUE(item->itemTime());
        EXPECT_LE(earliest, *item->itemTime());
        EXPECT_LE(*item->itemTime(), latest);
        EXPECT_EQ(itemNamesOf(*h.storedLists()[0]), expected);
    }
}

// Both ways of ending an edit are tried with a text and with none. Three spaces count as a text,
// so the input is not trimmed before it is tested for being empty.
INSTANTIATE_TEST_SUITE_P(Screens, AddItemCases,
                         ::testing::Values(AddItemCase{"ByReturnKey", "Milk", true, true},
                                           AddItemCase{"ByPressElsewhere", "Milk", false, true},
                                           AddItemCase{"SpacesOnly", "   ", true, true},
                                           AddItemCase{"EmptyByReturnKey", "", true, false},
                                           AddItemCase{"EmptyByPressElsewhere", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screens, TheSameNameTwiceGivesTwoItemsInOrder) {
    startWithThreeLists();
    openList(1);
    typeItem("Cups", true);
    typeItem("Cups", false);
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()), (std::vector<std::string>{"Cups", "Cups"}));
    // Each item is saved when it is added, so two items give two separate saves of the lists.
    EXPECT_EQ(h.takeWrites(), (Writes{"data.plist", "data.plist"}));
    EXPECT_EQ(itemNamesOf(*h.storedLists()[1]), (std::vector<std::string>{"Cups", "Cups"}));
}

TEST_F(Screens, APressWhileNotTypingChangesNothing) {
    startWithThreeLists();
    openList(0);
    // No edit is under way, so this same press, which ends an edit in typeItem, must add no item
    // and save nothing.
    ScreensHarness::click(h.items()->listNameLabel()->widget());
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()),
              (std::vector<std::string>{"Bread 1", "Bread 2"}));
    EXPECT_EQ(h.takeWrites(), kNoWrites);
}

// What a row of each kind shows.
void expectRowStyle(UITableViewCell& cell, bool purchased, const std::string& name) {
    // The trace names the row in each failure, which matters because callers check many rows in a
    // loop. A failed ASSERT below leaves this function only, so the caller goes on to its next
    // row.
    SCOPED_TRACE(name + (purchased ? " (purchased)" : " (not purchased)"));
    auto label = cell.textLabel();
    ASSERT_TRUE(label);
    ASSERT_TRUE(cell.backgroundColor());
    ASSERT_TRUE(label->textColor());
    ASSERT_TRUE(label->font());
    // Colours are compared by value through the pointers, so the cell need not hold the very
    // object the class method returns.
    EXPECT_EQ(*cell.backgroundColor(),
              purchased ? *UIColor::darkGrayColor() : *UIColor::whiteColor());
    EXPECT_EQ(*label->textColor(), purchased ? *UIColor::lightGrayColor() : *UIColor::blackColor());
    EXPECT_EQ(label->font()->pointSize(), purchased ? 14.0 : 16.0);
    EXPECT_EQ(cell.accessoryType(), purchased ? UITableViewCellAccessoryType::checkmark
                                              : UITableViewCellAccessoryType::none);
    auto text = label->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), name);
    // One strikethrough attribute, over every UTF-16 unit of the name.
    for (long long i = 0; i < text->length(); ++i) {
        const auto attributes = text->attributesAtIndex(i);
        // A single attribute per unit means no other attribute has been added. The at() call that
        // follows then finds the strikethrough key, or throws if the one attribute is a different
        // one.
        ASSERT_EQ(attributes.size(), 1u) << "at " << i;
        auto style =
            std::dynamic_pointer_cast<NSNumber>(attributes.at(NSStrikethroughStyleAttributeName));
        ASSERT_TRUE(style) << "at " << i;
        // A name that is not purchased still carries the attribute, with the value 0, and is not
        // left without it. The number has to be held as a 64-bit integer, since std::get throws
        // for any other alternative.
        EXPECT_EQ(std::get<std::int64_t>(style->value()), purchased ? 2 : 0) << "at " << i;
    }
}

class ToggleCases : public Screens, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToggleCases, TappingTwiceStrikesThroughAndBack) {
    const std::string name = GetParam();
    auto ann = std::make_shared<UserClass>("Ann", "a", "ann-uid");
    auto list = makeList("Mixed", ann, 0);
    // A neighbour that is never tapped: its flag and its style must stay as they are while row 1
    // changes.
    list->mutableListItems()->push_back(
        std::make_shared<ItemClass>("Plain", NSDate::date(), false));
    list->mutableListItems()->push_back(std::make_shared<ItemClass>(name, NSDate::date(), false));
    storeAnn({list});
    h.start();
    openList(0);
    h.takeWrites();
    const auto row1 = NSIndexPath::indexPathForRowInSection(1, 0);

    // The style is right before the first tap too, so it does not depend on a tap having set it.
    expectRowStyle(*h.itemsTable().cellForRowAtIndexPath(row1), false, name);
    // The first tap must give true and the second false. Each round checks memory, the number of
    // saves, the file and the look of both rows.
    for (bool purchased : {true, false}) {
        ScreensHarness::clickRow(h.itemsTable(), 1);
        EXPECT_EQ(purchasedOf(*currentLists()[0]), (std::vector<bool>{false, purchased}));
        EXPECT_EQ(h.takeWrites(), kDataOnly);
        EXPECT_EQ(purchasedOf(*h.storedLists()[0]), (std::vector<bool>{false, purchased}));
        expectRowStyle(*h.itemsTable().cellForRowAtIndexPath(row1), purchased, name);
        expectRowStyle(
            *h.itemsTable().cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)),
            false, "Plain");
    }
}

// These names have different lengths in bytes, characters and UTF-16 units, so a strikethrough
// range measured in the wrong unit would not match. The cake name has 17 bytes and 14 code points
// but 15 units, as its emoji takes 4 bytes and 2 units.
INSTANTIATE_TEST_SUITE_P(Screens, ToggleCases,
                         ::testing::Values("Apples", "Cake \xF0\x9F\x8E\x82 for Sam",  // an emoji
                                           "Cafe\xCC\x81",  // a combining accent
                                           "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9"));

TEST_F(Screens, ReusedCellsTakeTheWholeStyleOfTheirNewItem) {
    // More rows than fit, purchased and not in turns, scrolled through: every shown row
    // has exactly its own item's style, whichever item its cell showed before.
    auto ann = std::make_shared<UserClass>("Ann", "a", "ann-uid");
    auto list = makeList("Long", ann, 0);
    for (int i = 0; i < 60; ++i)
        list->mutableListItems()->push_back(
            std::make_shared<ItemClass>("Item " + std::to_string(i), NSDate::date(), i % 2 == 1));
    storeAnn({list});
    h.start();
    openList(0);
    UITableView& table = h.itemsTable();
    // Offsets in whole rows. The last one returns to the top, so the first rows are checked again
    // after the table has shown others.
    for (double rows : {0.0, 7.0, 31.0, 0.0}) {
        const double offset = rows * table.rowHeight();
        table.setContentOffsetY(offset);
        ScreensHarness::settle();
        for (const NSIndexPath& path : table.indexPathsForVisibleRows())
            expectRowStyle(*table.cellForRowAtIndexPath(path), path.row % 2 == 1,
                           "Item " + std::to_string(path.row));
    }
    // Fewer cells than items proves that cells were reused. With a cell for every item, the style
    // checks above would pass without testing reuse.
    EXPECT_LT(table.numberOfCellsMade(), 60);
}

struct DeleteItemCase {
    const char* name;
    long long row;
    // The names left afterwards; their number also tells the test how many items to start from.
    std::vector<std::string> left;
    friend void PrintTo(const DeleteItemCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteItemCases : public Screens, public ::testing::WithParamInterface<DeleteItemCase> {};

TEST_P(DeleteItemCases, RemovesTheItemAndSavesTheLists) {
    const DeleteItemCase& c = GetParam();
    startWithThreeLists();
    // Hardware has 3 items. With two names left the target is 2 + 1 = 3 rows and the loop below
    // does nothing; with none left the target is 1, so two rows are deleted first and "Nail 3" is
    // the only item.
    openList(2);
    // Down to one item first, for the case of the only item.
    while (static_cast<std::size_t>(h.itemsTable().numberOfRowsInSection(0)) > c.left.size() + 1)
        ScreensHarness::swipeDeleteRow(h.itemsTable(), 0);
    // The preparing deletions save as well, so their writes are dropped before the one under test.
    h.takeWrites();

    EXPECT_EQ(ScreensHarness::swipeDeleteRow(h.itemsTable(), c.row), "Delete");
    EXPECT_EQ(h.takeWrites(), kDataOnly);
    EXPECT_EQ(itemNamesOf(*currentLists()[2]), c.left);
    EXPECT_EQ(ScreensHarness::rowTexts(h.itemsTable()), c.left);
    EXPECT_EQ(itemNamesOf(*h.storedLists()[2]), c.left);
}

INSTANTIATE_TEST_SUITE_P(Screens, DeleteItemCases,
                         ::testing::Values(DeleteItemCase{"Middle", 1, {"Nail 1", "Nail 3"}},
                                           DeleteItemCase{"First", 0, {"Nail 2", "Nail 3"}},
                                           DeleteItemCase{"TheOnlyItem", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Controls that do nothing --------------------------------------------------------------

TEST_F(Screens, ShareAndProfileDoNothing) {
    startWithThreeLists();
    // Copied before either button is pressed, to be compared with the lists afterwards.
    const auto names = namesOf(currentLists());
    h.clickButton(*h.lists()->view(), kProfile);
    EXPECT_FALSE(h.lists()->presentedViewController());
    openList(0);
    h.clickButton(*h.items()->view(), kShare);
    // Share opens nothing on top of the items screen, and the next check shows that it does not
    // close that screen either.
    EXPECT_EQ(h.items()->presentedViewController(), nullptr);
    EXPECT_TRUE(h.items()) << "share left the items screen";
    EXPECT_EQ(namesOf(currentLists()), names);
    EXPECT_EQ(itemNamesOf(*currentLists()[0]), (std::vector<std::string>{"Bread 1", "Bread 2"}));
    EXPECT_EQ(h.takeWrites(), kNoWrites);
}

}  // namespace

// --- The database test write ---------------------------------------------------------------

namespace {

namespace json = boost::json;

// The puts of "/data/test" among the requests the service saw.
std::vector<json::object> testWrites(const skyvault::testing::SkyvaultService& service) {
    // A put is a message of the form {"d": {"a": "p", "b": {"p": path, "d": data}}}. The result
    // holds the inner "b" objects, so in them "p" is the path and "d" is the data written, not the
    // action and the envelope.
    std::vector<json::object> puts;
    for (const std::string& text : service.requests()) {
        // With an error code, parse reports text that is not JSON without throwing, and such a
        // message is skipped like any other that does not have the expected form.
        boost::system::error_code error;
        json::value message = json::parse(text, error);
        if (error || !message.is_object()) continue;
        // if_contains gives a null pointer for a missing key, so each level is tested for presence
        // and kind before the next one is opened.
        const json::value* d = message.as_object().if_contains("d");
        if (!d || !d->is_object()) continue;
        const json::value* action = d->as_object().if_contains("a");
        const json::value* body = d->as_object().if_contains("b");
        if (!action || *action != "p" || !body || !body->is_object()) continue;
        const json::value* path = body->as_object().if_contains("p");
        if (path && *path == "/data/test") puts.push_back(body->as_object());
    }
    return puts;
}

TEST_F(Screens, TheTestWriteReachesTheServiceAsDataTest) {
    skyvault::testing::SkyvaultService service;
    // Must come before the start, because the start itself makes the test write and would
    // otherwise go to the harness's default address.
    h.useDatabase(service.databaseUrl());
    h.start();
    ASSERT_TRUE(service.waitFor([&] { return !testWrites(service).empty(); }))
        << "no write of /data/test reached the service";
    // The write arrives some time after the start, hence the wait above. The requests are then
    // read once more, and exactly one write is expected.
    const auto puts = testWrites(service);
    ASSERT_EQ(puts.size(), 1u);
    // Compared as parsed JSON, so spacing in the message has no influence.
    EXPECT_EQ(puts[0].at("d"), json::parse(R"({"key": "value"})"));
    EXPECT_FALSE(puts[0].contains("h")) << "the write is unconditional";
    // The database write does not touch the files: the saves are those of any first start.
    EXPECT_EQ(h.takeWrites(), kDataThenUser);
}

TEST_F(Screens, WithNoServiceTheAppGoesOn) {
    // The harness points the client at a closed port: the write waits in the client.
    h.start();
    EXPECT_EQ(ScreensHarness::rowTexts(h.listsTable()), std::vector<std::string>{"Sample List"});
    openList(0);
    typeItem("Tea", true);
    // Read from the file, so the item was added and also saved while the write was still waiting.
    EXPECT_EQ(itemNamesOf(*h.storedLists()[0]),
              (std::vector<std::string>{"Sample Item", "Sample Purchased Item", "Tea"}));
}

}  // namespace

// --- What the storyboard and the platform reach by name ------------------------------------

namespace {

// Selectors are split by receiver, as methods of instances and of the class are looked up in
// different ways.
struct RuntimeCase {
    const char* className;
    std::vector<const char*> instanceSelectors;
    std::vector<const char*> classSelectors;
    friend void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.className; }
};

class RuntimeCases : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeCases, AnswersEverySelectorOfItsClass) {
    const RuntimeCase& c = GetParam();
    // Looked up by its full name, with the module before the dot, as a storyboard refers to it. A
    // class that was not registered gives null, which the next check catches.
    const ObjCClass* cls = NSClassFromString(c.className);
    ASSERT_TRUE(cls);
    ASSERT_TRUE(cls->superclass());
    EXPECT_EQ(cls->superclass()->name(), "UIViewController");
    for (const char* selector : c.instanceSelectors)
        EXPECT_TRUE(cls->respondsToSelector(selector)) << selector;
    for (const char* selector : c.classSelectors)
        EXPECT_TRUE(cls->classMethod(selector)) << selector;
}

// Both screens serve a table as data source and as delegate, so these selectors belong to each of
// them.
const std::vector<const char*> kTableSelectors{
    "tableView:numberOfRowsInSection:",
    "tableView:cellForRowAtIndexPath:",
    "tableView:canEditRowAtIndexPath:",
    "tableView:commitEditingStyle:forRowAtIndexPath:",
    "tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:",
    "tableView:didSelectRowAtIndexPath:"};

// Takes its argument by value, so the shared selectors are appended to a copy and each case gets a
// list of its own.
std::vector<const char*> with(std::vector<const char*> own) {
    own.insert(own.end(), kTableSelectors.begin(), kTableSelectors.end());
    return own;
}

// Test names must not contain a dot, so the class name cannot be used as one. The name comes from
// the position instead: index 0 is "Lists", so a change in the order of the cases, or a third
// case, needs a change in the naming function too.
INSTANTIATE_TEST_SUITE_P(
    Screens, RuntimeCases,
    ::testing::Values(
        RuntimeCase{
            "Larderly.ViewController",
            with({"profileButton", "setProfileButton:", "listsTableView",
                  "setListsTableView:", "viewDidAppear:", "viewDidLoad", "skyvaultTest", "readData",
                  "prepareForSegue:sender:", "newListAction:",
                  "alertShowMethodWithTitleStr:messageStr:", "profileAction:", "newListSave:"}),
            {"initWithNibName:bundle:", "initWithCoder:"}},
        RuntimeCase{"Larderly.ItemsViewController",
                    with({"listNameLabel", "setListNameLabel:", "itemTextField",
                          "setItemTextField:", "itemsTableView", "setItemsTableView:", "curListInt",
                          "setCurListInt:", "viewDidLoad", "touchesBegan:withEvent:",
                          "textFieldDidEndEditing:", "textFieldShouldReturn:",
                          "textFieldShouldEndEditing:", "goBackAction:", "shareThisAction:"}),
                    {"initWithNibName:bundle:", "initWithCoder:"}}),
    [](const auto& info) { return std::string(info.index == 0 ? "Lists" : "Items"); });

TEST(ScreensRuntime, TheItemsScreenTakesItsPositionBySelector) {
    // What a storyboard segue setter would send; the lists screen sets it in code.
    auto items = std::dynamic_pointer_cast<ItemsViewController>(std::any_cast<id>(
        NSClassFromString("Larderly.ItemsViewController")
            ->sendClass("initWithNibName:bundle:",
                        {std::optional<std::string>{}, static_cast<NSBundle*>(nullptr)})));
    // Guards the calls below. The any_cast above has already thrown if the initialiser returned
    // something other than an id.
    ASSERT_TRUE(items);
    EXPECT_EQ(items->curListInt(), 0);
    // The screen was made by its initialiser and not from the storyboard, so no label has been
    // connected yet; the position can be set regardless.
    EXPECT_FALSE(items->listNameLabel());
    // Integers travel through the runtime as long long.
    ObjCClass::send(*items, "setCurListInt:", {3LL});
    // any_cast needs the exact type: asking for an int here would throw even though the value
    // fits.
    EXPECT_EQ(std::any_cast<long long>(ObjCClass::send(*items, "curListInt")), 3);
}

}  // namespace
