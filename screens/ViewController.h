#pragma once

// The lists screen: every grocery list of the shared state, one row each, with its item count
// and owner. Loading the screen runs the start-up load and the database test write; a row
// opens the items screen, swipe-to-delete removes a list, the "New List" alert adds one.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSObject.h"
#include "platform/uikit/UIKit.h"

class ViewController : public UIViewController,
                       public UITableViewDelegate,
                       public UITableViewDataSource {
  public:
    // Outlets, connected by the storyboard as the view loads; the views belong to the screen.
    virtual std::shared_ptr<UIButton> profileButton() const { return profileButton_.lock(); }
    virtual void setProfileButton(std::shared_ptr<UIButton> v) { profileButton_ = v; }
    virtual std::weak_ptr<UIButton>& mutableProfileButton() { return profileButton_; }

    virtual std::shared_ptr<UITableView> listsTableView() const { return listsTableView_.lock(); }
    virtual void setListsTableView(std::shared_ptr<UITableView> v) { listsTableView_ = v; }
    virtual std::weak_ptr<UITableView>& mutableListsTableView() { return listsTableView_; }

    // Reloads the table each time the screen has come into view (back from a list, say).
    void viewDidAppear(bool animated) override;
    // Runs the start-up load, then the database test write.
    void viewDidLoad() override;
    // Writes {"key": "value"} at "test" under the shared state's data node; returns at once.
    virtual void skyvaultTest();
    // The start-up load: reads the stored user and lists, or on a first start makes the
    // default user and the sample list and saves both files.
    virtual void readData();

    long long tableViewNumberOfRowsInSection(UITableView& tableView, long long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& tableView,
                                                           const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAt(UITableView& tableView, const NSIndexPath& indexPath) override;
    void tableViewCommit(UITableView& tableView, UITableViewCellEditingStyle editingStyle,
                         const NSIndexPath& indexPath) override;
    std::optional<std::string>
    tableViewTitleForDeleteConfirmationButtonForRowAt(UITableView& tableView,
                                                      const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAt(UITableView& tableView, const NSIndexPath& indexPath) override;

    // Hands the chosen row to the items screen of the segue "toItemsSegue_id".
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override;

    // Shows the "New List" alert.
    virtual void newListAction(id sender);
    // A plain message alert with one "OK" action.
    virtual void alertShowMethod(std::string titleStr, std::string messageStr);
    // The profile control does nothing.
    virtual void profileAction(id sender);
    // Appends a new, empty list of the current user, reloads the table, saves lists and user.
    virtual void newListSave(std::string name);

    static std::shared_ptr<ViewController> initWithNibName(std::optional<std::string> nibName,
                                                           NSBundle* bundle);
    static std::shared_ptr<ViewController> initWithCoder(NSCoder& coder);

  protected:
    ViewController() = default;

  private:
    std::weak_ptr<UIButton> profileButton_;
    std::weak_ptr<UITableView> listsTableView_;
};
