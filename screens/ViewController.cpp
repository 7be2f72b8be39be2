/*
 * Fills the lists table from the array held in AppData and carries the user's changes back to that
 * array and on to Disk. Loading the view puts the stored or newly made user and lists into the
 * shared state, and the table callbacks then look lists up there by row number, keeping no copy of
 * their own. Adding and deleting both change the shared array first, then bring the table and the
 * files into line with it. A tapped row travels as the segue's sender to prepare, which passes its
 * number to the items screen.
 */
#include "screens/ViewController.h"

#include <map>

#include "model/GroceryListClass.h"
#include "model/PrepareFirstLists.h"
#include "model/UserClass.h"
#include "screens/ItemsViewController.h"
#include "store/AppData.h"
#include "store/Disk.h"

namespace {
// Built during static initialisation for its side effect, which is why nothing reads the
// reference. The selector strings are written separately from the member names, so renaming a C++
// method leaves its selector as it was.
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<ViewController>("Larderly.ViewController", "UIViewController")
        .method("profileButton", &ViewController::profileButton)
        .method("setProfileButton:", &ViewController::setProfileButton)
        .method("listsTableView", &ViewController::listsTableView)
        .method("setListsTableView:", &ViewController::setListsTableView)
        .method("viewDidAppear:", &ViewController::viewDidAppear)
        .method("viewDidLoad", &ViewController::viewDidLoad)
        .method("skyvaultTest", &ViewController::skyvaultTest)
        .method("readData", &ViewController::readData)
        .method("tableView:numberOfRowsInSection:", &ViewController::tableViewNumberOfRowsInSection)
        .method("tableView:cellForRowAtIndexPath:", &ViewController::tableViewCellForRowAt)
        .method("tableView:canEditRowAtIndexPath:", &ViewController::tableViewCanEditRowAt)
        .method("tableView:commitEditingStyle:forRowAtIndexPath:", &ViewController::tableViewCommit)
        .method("tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:",
                &ViewController::tableViewTitleForDeleteConfirmationButtonForRowAt)
        .method("tableView:didSelectRowAtIndexPath:", &ViewController::tableViewDidSelectRowAt)
        .method("prepareForSegue:sender:", &ViewController::prepare)
        .method("newListAction:", &ViewController::newListAction)
        .method("alertShowMethodWithTitleStr:messageStr:", &ViewController::alertShowMethod)
        .method("profileAction:", &ViewController::profileAction)
        .method("newListSave:", &ViewController::newListSave)
        .classMethod("initWithNibName:bundle:",
                     [](std::optional<std::string> nibName, NSBundle* bundle) -> id {
                         return ViewController::initWithNibName(std::move(nibName), bundle);
                     })
        .classMethod("initWithCoder:",
                     [](NSCoder& coder) -> id { return ViewController::initWithCoder(coder); })
        .done();

// Both identifiers have to match the storyboard. The segue one is also what prepare compares
// against, so performing and preparing stay in step through this one constant.
const std::string kListsCell = "listsCell";
const std::string kToItemsSegue = "toItemsSegue_id";

// The list at a row of the shared lists, or nothing when the row is not one of them.
std::shared_ptr<GroceryListClass> listAtRow(long long row) {
    // With two lists, rows 0 and 1 pass and rows -1 and 2 give null. The size is cast to signed so
    // that a negative row compares correctly. The result shares ownership, so the list outlives
    // its removal from the array.
    const auto& lists = AppData::sharedInstance()->currentLST();
    if (!lists || row < 0 || row >= static_cast<long long>(lists->size())) return nullptr;
    return (*lists)[static_cast<std::size_t>(row)];
}
}  // namespace

void ViewController::viewDidAppear(bool) {
    // The base always hears an animated appearance, whatever this call was told.
    UIViewController::viewDidAppear(true);
    // The outlet is weak and may be empty. Reloading asks for the counts and cells again, so item
    // counts changed on another screen show up here.
    if (auto table = listsTableView()) table->reloadData();
}

void ViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    readData();
    skyvaultTest();
}

void ViewController::skyvaultTest() {
    const std::map<std::string, std::string> value{{"key", "value"}};
    if (auto node = AppData::sharedInstance()->dataNode()) node->child("test")->setValue(value);
}

void ViewController::readData() {
    // Leaves the current user unset when the file is missing or does not decode to a user, so an
    // unreadable user file also takes the first-start branch. The saves there keep an existing
    // file they have not adopted under another name before replacing it.
    Disk::readUser();
    const auto& appData = AppData::sharedInstance();
    if (!appData->curUser()) {
        // First start: no stored user.
        appData->setCurUser(std::make_shared<UserClass>("Me", "defEmail", "defUid"));
        PrepareFirstLists::prepare();
        // Saves just the lists whose owner's uid equals the current user's, so the user has to be
        // set before this call.
        Disk::writeData();
        // With the user written last, a stop between the two saves leaves no new user file, and
        // the next start comes through this branch again.
        Disk::writeUser();
    } else {
        // On failure this returns without touching offlineLST, which is still absent at start-up.
        // On success the array is copied below, but both arrays point to the same list objects.
        Disk::readData();
        // Every list read is shown, whoever owns it. A user without readable lists starts
        // with none, so the screens always have an array to work on.
        appData->setCurrentLST(appData->offlineLST().value_or(ListArray{}));
    }
}

long long ViewController::tableViewNumberOfRowsInSection(UITableView&, long long) {
    const auto& lists = AppData::sharedInstance()->currentLST();
    return lists ? static_cast<long long>(lists->size()) : 0;
}

std::shared_ptr<UITableViewCell>
ViewController::tableViewCellForRowAt(UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kListsCell, indexPath);
    auto list = listAtRow(indexPath.row);
    // A row without a list hands the cell back with its texts untouched.
    if (!cell || !list) return cell;
    if (auto label = cell->textLabel()) label->setText(list->listName());
    if (auto detail = cell->detailTextLabel()) {
        const auto& items = list->listItems();
        const auto& owner = list->listOwner();
        const std::size_t count = items ? items->size() : 0;
        const std::string ownerName = owner ? owner->name().value_or("") : "";
        // A list of three items owned by "Me" reads "3 items for Me". Without an owner or a name
        // the text ends after "for ".
        detail->setText(std::to_string(count) + " items for " + ownerName);
    }
    return cell;
}

bool ViewController::tableViewCanEditRowAt(UITableView&, const NSIndexPath&) {
    return true;
}

// The editing style is not consulted: a commit for a row within range removes that list.
void ViewController::tableViewCommit(UITableView& tableView, UITableViewCellEditingStyle,
                                     const NSIndexPath& indexPath) {
    auto& lists = AppData::sharedInstance()->mutableCurrentLST();
    if (!lists || indexPath.row < 0 || indexPath.row >= static_cast<long long>(lists->size()))
        return;
    // The list must leave the array before the table is told, because the table asks for the row
    // count again: deleting one of three rows has to find two lists left.
    lists->erase(lists->begin() + indexPath.row);
    // Rebuilds offlineLST from the shortened array, which also drops the reference it may still
    // hold to the deleted list.
    Disk::writeData();
    tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::fade);
}

std::optional<std::string>
ViewController::tableViewTitleForDeleteConfirmationButtonForRowAt(UITableView&,
                                                                  const NSIndexPath&) {
    return "Delete";
}

void ViewController::tableViewDidSelectRowAt(UITableView&, const NSIndexPath& indexPath) {
    // The index path is wrapped as exactly NSIndexPath, the type prepare unwraps; with another
    // type the row would not reach the items screen.
    performSegueWithIdentifier(kToItemsSegue, std::any(indexPath));
}

void ViewController::prepare(UIStoryboardSegue& segue, const std::any& sender) {
    if (segue.identifier() != kToItemsSegue) return;
    auto items = std::dynamic_pointer_cast<ItemsViewController>(segue.destinationViewController());
    // The pointer form of any_cast gives null for an empty or differently typed sender instead of
    // throwing.
    const auto* indexPath = std::any_cast<NSIndexPath>(&sender);
    if (!items || !indexPath) return;
    items->setCurListInt(indexPath->row);
}

void ViewController::newListAction(id) {
    auto alert = UIAlertController::alertControllerWithTitle(
        "New List", "Please enter the name of your new list", UIAlertControllerStyle::alert);
    alert->addTextFieldWithConfigurationHandler([](UITextField& textField) {
        textField.setPlaceholder("new list");
        textField.setFont(UIFont::systemFontOfSize(22.0));
        textField.setTextAlignment(NSTextAlignment::center);
    });
    // The handler owns the controller and the alert; the alert lets go of its handlers once
    // an action has run, which ends the cycle alert -> action -> handler -> alert.
    auto controller = self<ViewController>();
    alert->addAction(UIAlertAction::actionWithTitle(
        "Save", UIAlertActionStyle::defaultStyle, [controller, alert](UIAlertAction&) {
            // Read when "Save" is tapped, so it picks up the final text. An empty field gives a
            // list with an empty name.
            const auto fields = alert->textFields();
            const std::string name = fields.empty() ? "" : fields[0]->text().value_or("");
            controller->newListSave(name);
        }));
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::cancel, {}));
    presentViewController(alert, true, {});
}

void ViewController::alertShowMethod(std::string titleStr, std::string messageStr) {
    auto alert = UIAlertController::alertControllerWithTitle(
        std::move(titleStr), std::move(messageStr), UIAlertControllerStyle::alert);
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::defaultStyle, {}));
    presentViewController(alert, true, {});
}

void ViewController::profileAction(id) {}

void ViewController::newListSave(std::string name) {
    const auto& appData = AppData::sharedInstance();
    // Making the current user the owner is what lets writeData include the new list, since it
    // filters by the owner's uid.
    auto list =
        std::make_shared<GroceryListClass>(std::move(name), appData->curUser(), ItemArray{});
    auto& lists = appData->mutableCurrentLST();
    // An absent array is created here; without one there would be nothing to append to, and
    // writeData would return without saving.
    if (!lists) lists.emplace();
    lists->push_back(std::move(list));
    // The new list is the last row, so after two lists it appears at row 2. Reloading comes before
    // the saves, so it shows even if writing fails.
    if (auto table = listsTableView()) table->reloadData();
    Disk::writeData();
    Disk::writeUser();
}

// Uses plain new because the constructor is protected and std::make_shared could not reach it.
std::shared_ptr<ViewController> ViewController::initWithNibName(std::optional<std::string> nibName,
                                                                NSBundle* bundle) {
    // The outlets start absent; then the base initialiser runs.
    return superInitWithNibName(std::shared_ptr<ViewController>(new ViewController()),
                                std::move(nibName), bundle);
}

std::shared_ptr<ViewController> ViewController::initWithCoder(NSCoder& coder) {
    return superInitWithCoder(std::shared_ptr<ViewController>(new ViewController()), coder);
}
