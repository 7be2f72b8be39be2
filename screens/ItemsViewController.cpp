/*
 * Shows one list of the shared state and edits it in place. Callbacks that need the list find it
 * again through curListInt, so no copy of the items is kept here, and an index that fits no list
 * yields an empty table. Changes follow one path: the text field or the table calls in, the shared
 * items are altered, the table is brought up to date and Disk::writeData saves. The field's
 * callbacks depend on the delegate set in viewDidLoad.
 */
#include "screens/ItemsViewController.h"

#include <cstdint>

#include "model/ItemClass.h"
#include "platform/foundation/NSAttributedString.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSValues.h"
#include "store/AppData.h"
#include "store/Disk.h"

namespace {
// The strings are the names by which outlets and actions are connected, such as setItemTextField:
// and goBackAction:, so renaming a C++ method must leave its string alone.
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<ItemsViewController>("Larderly.ItemsViewController", "UIViewController")
        .method("listNameLabel", &ItemsViewController::listNameLabel)
        .method("setListNameLabel:", &ItemsViewController::setListNameLabel)
        .method("itemTextField", &ItemsViewController::itemTextField)
        .method("setItemTextField:", &ItemsViewController::setItemTextField)
        .method("itemsTableView", &ItemsViewController::itemsTableView)
        .method("setItemsTableView:", &ItemsViewController::setItemsTableView)
        .method("curListInt", &ItemsViewController::curListInt)
        .method("setCurListInt:", &ItemsViewController::setCurListInt)
        .method("viewDidLoad", &ItemsViewController::viewDidLoad)
        .method("touchesBegan:withEvent:", &ItemsViewController::touchesBegan)
        .method("textFieldDidEndEditing:", &ItemsViewController::textFieldDidEndEditing)
        .method("textFieldShouldReturn:", &ItemsViewController::textFieldShouldReturn)
        .method("textFieldShouldEndEditing:", &ItemsViewController::textFieldShouldEndEditing)
        .method("tableView:numberOfRowsInSection:",
                &ItemsViewController::tableViewNumberOfRowsInSection)
        .method("tableView:cellForRowAtIndexPath:", &ItemsViewController::tableViewCellForRowAt)
        .method("tableView:didSelectRowAtIndexPath:", &ItemsViewController::tableViewDidSelectRowAt)
        .method("tableView:canEditRowAtIndexPath:", &ItemsViewController::tableViewCanEditRowAt)
        .method("tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:",
                &ItemsViewController::tableViewTitleForDeleteConfirmationButtonForRowAt)
        .method("tableView:commitEditingStyle:forRowAtIndexPath:",
                &ItemsViewController::tableViewCommit)
        .method("goBackAction:", &ItemsViewController::goBackAction)
        .method("shareThisAction:", &ItemsViewController::shareThisAction)
        .classMethod("initWithNibName:bundle:",
                     [](std::optional<std::string> nibName, NSBundle* bundle) -> id {
                         return ItemsViewController::initWithNibName(std::move(nibName), bundle);
                     })
        .classMethod("initWithCoder:",
                     [](NSCoder& coder) -> id { return ItemsViewController::initWithCoder(coder); })
        .done();

// Has to equal the identifier the storyboard registers for this table's cell prototype.
const std::string kItemsCell = "itemsCell";

// The two looks of an item's row.
struct RowStyle {
    std::shared_ptr<UIColor> background;
    std::shared_ptr<UIColor> text;
    double fontSize;
    UITableViewCellAccessoryType accessory;
    std::int64_t strikethrough;  // 2: the thick line; 0: none
};

// Gives a full set of values in both cases, because a reused cell may still carry the other look.
RowStyle rowStyle(bool purchased) {
    if (purchased)
        return {UIColor::darkGrayColor(), UIColor::lightGrayColor(), 14.0,
                UITableViewCellAccessoryType::checkmark, 2};
    return {UIColor::whiteColor(), UIColor::blackColor(), 16.0, UITableViewCellAccessoryType::none,
            0};
}
}  // namespace

std::shared_ptr<GroceryListClass> ItemsViewController::shownList() const {
    const auto& lists = AppData::sharedInstance()->currentLST();
    // Negative positions are ruled out before the cast to size_t below, which would turn -1 into a
    // huge index. With two lists, 0 and 1 pass, while -1 and 2 give null.
    if (!lists || curListInt_ < 0 || curListInt_ >= static_cast<long long>(lists->size()))
        return nullptr;
    return (*lists)[static_cast<std::size_t>(curListInt_)];
}

const ItemArray* ItemsViewController::shownItems() const {
    auto list = shownList();
    if (!list) return nullptr;
    const auto& items = list->listItems();
    // The local owner of the list ends on return, so the pointer relies on the shared lists still
    // holding that list; use it at once and do not store it.
    return items ? &*items : nullptr;
}

ItemArray* ItemsViewController::mutableShownItems() {
    auto list = shownList();
    if (!list) return nullptr;
    auto& items = list->mutableListItems();
    return items ? &*items : nullptr;
}

void ItemsViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto label = listNameLabel()) {
        auto list = shownList();
        // The name is read once, here, whereas the rows look the list up on each call; with no
        // list the label gets no text.
        label->setText(list ? list->listName() : std::nullopt);
    }
    if (auto field = itemTextField()) {
        field->setReturnKeyType(UIReturnKeyType::done);
        // A weak pointer, so the field does not keep its controller alive.
        field->setDelegate(std::weak_ptr<UITextFieldDelegate>(self<ItemsViewController>()));
    }
}

void ItemsViewController::touchesBegan(const std::set<std::shared_ptr<UITouch>>&, UIEvent*) {
    // Ends the typing, if any; the touches themselves do not matter.
    if (auto field = itemTextField()) field->resignFirstResponder();
}

void ItemsViewController::textFieldDidEndEditing(UITextField& textField) {
    const auto text = textField.text();
    // Leaving the field blank adds nothing; a text of spaces is not empty and does become an item.
    if (!text || text->empty()) return;
    ItemArray* items = mutableShownItems();
    if (!items) return;
    auto item = std::make_shared<ItemClass>(*text, NSDate::date(), false);
    // Cleared once the item has its text, so that ending the edit again does not add the same item
    // twice. When there is no list, this is not reached and the typed text stays.
    textField.setText(std::string());
    items->push_back(std::move(item));
    if (auto table = itemsTableView()) table->reloadData();
    Disk::writeData();
}

bool ItemsViewController::textFieldShouldReturn(UITextField& textField) {
    // Giving up the focus leads to textFieldDidEndEditing, which does the adding.
    textField.resignFirstResponder();
    return true;
}

bool ItemsViewController::textFieldShouldEndEditing(UITextField&) {
    return true;
}

long long ItemsViewController::tableViewNumberOfRowsInSection(UITableView&, long long) {
    const ItemArray* items = shownItems();
    return items ? static_cast<long long>(items->size()) : 0;
}

std::shared_ptr<UITableViewCell>
ItemsViewController::tableViewCellForRowAt(UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kItemsCell, indexPath);
    const ItemArray* items = shownItems();
    // A row outside the items gets its cell back unstyled, instead of a read past the end of the
    // array.
    if (!cell || !items || indexPath.row < 0 ||
        indexPath.row >= static_cast<long long>(items->size()))
        return cell;
    const auto& item = (*items)[static_cast<std::size_t>(indexPath.row)];
    const auto label = cell->textLabel();
    const auto name = item->itemName();

    if (label) label->setText(name);
    const RowStyle style = rowStyle(item->itemPurchased().value_or(false));
    cell->setBackgroundColor(style.background);
    if (label) label->setTextColor(style.text);
    if (label) label->setFont(UIFont::systemFontOfSize(style.fontSize));
    cell->setAccessoryType(style.accessory);
    // The line runs over the whole name, measured in UTF-16 units as the text counts them.
    auto struck = std::make_shared<NSMutableAttributedString>(name.value_or(""));
    // Set for both looks: 2 for a purchased item, 0 for the rest. An absent name becomes an empty
    // text, and the range then has length 0.
    struck->addAttribute(NSStrikethroughStyleAttributeName, NSNumber::make(style.strikethrough),
                         NSMakeRange(0, struck->length()));
    if (label) label->setAttributedText(struck);
    return cell;
}

void ItemsViewController::tableViewDidSelectRowAt(UITableView&, const NSIndexPath& indexPath) {
    // The item changes in place; the array of items stays as it is.
    const ItemArray* items = shownItems();
    if (!items || indexPath.row < 0 || indexPath.row >= static_cast<long long>(items->size()))
        return;
    const auto& item = (*items)[static_cast<std::size_t>(indexPath.row)];
    // An absent state counts as false, so the first tap makes it true and the next one false.
    item->setItemPurchased(!item->itemPurchased().value_or(false));
    if (auto table = itemsTableView()) table->reloadData();
    Disk::writeData();
}

bool ItemsViewController::tableViewCanEditRowAt(UITableView&, const NSIndexPath&) {
    return true;
}

std::optional<std::string>
ItemsViewController::tableViewTitleForDeleteConfirmationButtonForRowAt(UITableView&,
                                                                       const NSIndexPath&) {
    return "Delete";
}

// The editing style is not looked at: a commit removes the row's item whatever the style.
void ItemsViewController::tableViewCommit(UITableView& tableView, UITableViewCellEditingStyle,
                                          const NSIndexPath& indexPath) {
    ItemArray* items = mutableShownItems();
    if (!items || indexPath.row < 0 || indexPath.row >= static_cast<long long>(items->size()))
        return;
    // The item goes before the table row, because the row count comes from this array: with 3
    // items, removing row 1 leaves 2, which must match the rows that remain after the deletion.
    items->erase(items->begin() + indexPath.row);
    Disk::writeData();
    tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::fade);
}

// This screen presents nothing itself, so the call dismisses it from the controller that presented
// it; the empty function means no completion step.
void ItemsViewController::goBackAction(id) {
    dismissViewControllerAnimated(true, {});
}

void ItemsViewController::shareThisAction(id) {}

std::shared_ptr<ItemsViewController>
ItemsViewController::initWithNibName(std::optional<std::string> nibName, NSBundle* bundle) {
    // The outlets start absent (and curListInt 0); then the base initialiser runs.
    return superInitWithNibName(std::shared_ptr<ItemsViewController>(new ItemsViewController()),
                                std::move(nibName), bundle);
}

std::shared_ptr<ItemsViewController> ItemsViewController::initWithCoder(NSCoder& coder) {
    // The constructor is protected, hence new. The result is null when the base cannot be
    // initialised from the coder.
    return superInitWithCoder(std::shared_ptr<ItemsViewController>(new ItemsViewController()),
                              coder);
}
