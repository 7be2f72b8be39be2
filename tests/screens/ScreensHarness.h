#pragma once

// Runs the app's two screens as the app does, on real widgets offscreen: the main storyboard's
// first scene in a window, with the process's documents folder in a fresh temporary home.
// Each test case runs in its own process, so the shared state and the store's file
// locations start fresh with that home.

#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileWrites.h"
#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/uikit/UIKit.h"
#include "screens/ItemsViewController.h"
#include "screens/ViewController.h"

class QAbstractButton;
class QWidget;

class ScreensHarness {
  public:
    // Makes the temporary home (XDG_DATA_HOME and XDG_STATE_HOME) and its documents folder,
    // and starts watching that folder for saves.
    ScreensHarness();
    ~ScreensHarness();

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& documents() const { return documents_; }
    std::filesystem::path dataFile() const { return documents_ / "data.plist"; }
    std::filesystem::path userFile() const { return documents_ / "user.plist"; }

    // Points the database client at `url` ("http://127.0.0.1:<port>"); before start(). By
    // default it points at a closed loopback port: no service.
    void useDatabase(const std::string& url);

    // Stored files for a later start, written as the store writes them.
    void storeUser(const std::shared_ptr<UserClass>& user);
    void storeLists(const ListArray& lists);
    void storeRoot(const std::filesystem::path& file, const id& root);

    // Loads the storyboard "Main", puts its first scene in a window and shows it: the lists
    // screen loads (start-up load, test write) and comes into view.
    std::shared_ptr<ViewController> start();
    std::shared_ptr<ViewController> lists() const { return lists_; }
    UITableView& listsTable() const;

    // The items screen the lists screen presents, if any.
    std::shared_ptr<ItemsViewController> items() const;
    UITableView& itemsTable() const;
    // The alert the lists screen presents, if any.
    std::shared_ptr<UIAlertController> alert() const;

    // Saves since the last call, in order ("data.plist", "user.plist").
    std::vector<std::string> takeWrites() { return writes_->take(); }

    // Texts of the rows of a table as its cells show them.
    static std::vector<std::string> rowTexts(UITableView& table);
    static std::vector<std::string> rowDetails(UITableView& table);

    // Input as a user gives it.
    static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt);
    static void clickRow(UITableView& table, long long row);
    // Delete on the row (made current with the arrow keys), then the delete button.
    // Returns the button's title.
    static std::string swipeDeleteRow(UITableView& table, long long row);
    static void clickButton(UIView& root, const std::string& title);
    static QAbstractButton* buttonWidget(QWidget* root, const QString& text);
    static QLineEdit* lineEdit(UITextField& field);
    // Lets queued events (repaints, deferred releases) run.
    static void settle();

    // Decoded roots of the two files.
    ListArray storedLists() const;
    std::shared_ptr<UserClass> storedUser() const;

  private:
    std::filesystem::path home_;
    std::filesystem::path documents_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<FileWrites> writes_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<ViewController> lists_;
};

// A list of `count` items named "<prefix> 1", ...; every third one purchased.
std::shared_ptr<GroceryListClass> makeList(const std::string& name,
                                           const std::shared_ptr<UserClass>& owner, int count,
                                           const std::string& prefix = "Item");
