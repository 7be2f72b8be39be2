#pragma once

// The items screen of one list: the list's name, its items (purchased ones struck through on
// a dark row with a checkmark), and a field for typing new items. The list is the element of
// the shared state's lists at `curListInt`, looked up afresh on every call.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "model/GroceryListClass.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSObject.h"
#include "platform/uikit/UIKit.h"

class ItemsViewController : public UIViewController,
                            public UITableViewDelegate,
                            public UITableViewDataSource,
                            public UITextFieldDelegate {
  public:
    // Outlets, connected by the storyboard as the view loads.
    virtual std::shared_ptr<UILabel> listNameLabel() const { return listNameLabel_.lock(); }
    virtual void setListNameLabel(std::shared_ptr<UILabel> v) { listNameLabel_ = v; }
    virtual std::weak_ptr<UILabel>& mutableListNameLabel() { return listNameLabel_; }

    virtual std::shared_ptr<UITextField> itemTextField() const { return itemTextField_.lock(); }
    virtual void setItemTextField(std::shared_ptr<UITextField> v) { itemTextField_ = v; }
    virtual std::weak_ptr<UITextField>& mutableItemTextField() { return itemTextField_; }

    virtual std::shared_ptr<UITableView> itemsTableView() const { return itemsTableView_.lock(); }
    virtual void setItemsTableView(std::shared_ptr<UITableView> v) { itemsTableView_ = v; }
    virtual std::weak_ptr<UITableView>& mutableItemsTableView() { return itemsTableView_; }

    // The position of the shown list in the shared state's lists; set by the lists screen
    // before the view loads. A long long (64 bits), as the object runtime passes integers.
    virtual long long curListInt() const { return curListInt_; }
    virtual void setCurListInt(long long v) { curListInt_ = v; }
    virtual long long& mutableCurListInt() { return curListInt_; }

    // Shows the list's name and makes this controller the delegate of the item field.
    void viewDidLoad() override;
    // A touch that no control takes ends the typing of an item.
    void touchesBegan(const std::set<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    // Typing ended: a non-empty text becomes a new item at the end of the list, saved.
    void textFieldDidEndEditing(UITextField& textField) override;
    // The return key ends the typing.
    bool textFieldShouldReturn(UITextField& textField) override;
    bool textFieldShouldEndEditing(UITextField& textField) override;

    long long tableViewNumberOfRowsInSection(UITableView& tableView, long long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& tableView,
                                                           const NSIndexPath& indexPath) override;
    // Tapping an item marks it purchased, or not purchased again, and saves.
    void tableViewDidSelectRowAt(UITableView& tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAt(UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::string>
    tableViewTitleForDeleteConfirmationButtonForRowAt(UITableView& tableView,
                                                      const NSIndexPath& indexPath) override;
    void tableViewCommit(UITableView& tableView, UITableViewCellEditingStyle editingStyle,
                         const NSIndexPath& indexPath) override;

    // Back to the lists screen; every change was saved when it was made.
    virtual void goBackAction(id sender);
    // The share control does nothing.
    virtual void shareThisAction(id sender);

    static std::shared_ptr<ItemsViewController> initWithNibName(std::optional<std::string> nibName,
                                                                NSBundle* bundle);
    static std::shared_ptr<ItemsViewController> initWithCoder(NSCoder& coder);

  protected:
    ItemsViewController() = default;

  private:
    // The shown list, or nothing when `curListInt` is not a position of the shared lists.
    std::shared_ptr<GroceryListClass> shownList() const;
    // The shown list's items; null when there is no shown list or it has no items array.
    // The first is for reading, the second for adding or removing items.
    const ItemArray* shownItems() const;
    ItemArray* mutableShownItems();

    std::weak_ptr<UILabel> listNameLabel_;
    std::weak_ptr<UITextField> itemTextField_;
    std::weak_ptr<UITableView> itemsTableView_;
    long long curListInt_ = 0;
};
