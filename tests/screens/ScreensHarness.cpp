/*
 * Sets up a private home folder and a Qt application, shows the first screen in it, drives the
 * widgets with simulated mouse and key events, and reads back what the app saved. Stored files and
 * the database address are put in place before start(), which creates the window and the lists
 * screen that the screen accessors rely on. Input helpers run the event queue before they return,
 * so a test can check the result straight away. Helpers that cannot find their target mostly
 * throw.
 */
#include "ScreensHarness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <stdexcept>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "platform/skyvault/Skyvault.h"

namespace {
// QApplication refers to these for as long as it lives, so they have static storage.
int qtArgc = 1;
char qtName[] = "screens_test";
char* qtArgv[] = {qtName, nullptr};

std::filesystem::path makeHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "larderly-screens-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so `pattern` holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Depth-first search of a view tree.
UIButton* findButton(UIView& view, const std::string& title) {
    if (auto* button = dynamic_cast<UIButton*>(&view); button && button->currentTitle() == title)
        return button;
    for (const auto& sub : view.subviews())
        if (UIButton* found = findButton(*sub, title)) return found;
    return nullptr;
}
}  // namespace

// The order matters: the environment and the configuration path are set before the application
// object and the screens exist, and the watch comes last because its folder must be there by then.
ScreensHarness::ScreensHarness() : home_(makeHome()) {
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    documents_ = home_ / "Larderly" / "Documents";
    std::filesystem::create_directories(documents_);
    // Port 1 of the loopback interface refuses connections: no service, and no traffic
    // beyond this machine.
    skyvault::App::setConfigurationFile((home_ / "Skyvault-Info.plist").string());
    useDatabase("http://127.0.0.1:1");
    app_ = std::make_unique<QApplication>(qtArgc, qtArgv);
    UIView::setAnimationsEnabled(false);
    writes_ = std::make_unique<FileWrites>(documents_.string());
}

// Widgets must go before the QApplication, so screens, window and application state are dropped
// first and settle() runs pending deletions while Qt is still up. The error code keeps remove_all
// from throwing out of a destructor.
ScreensHarness::~ScreensHarness() {
    lists_.reset();
    window_.reset();
    UIApplication::sharedApplication().reset();
    settle();
    app_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the file is
// complete on return.
void ScreensHarness::useDatabase(const std::string& url) {
    std::ofstream(home_ / "Skyvault-Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>DATABASE_URL</key>\n\t<string>" << url << "</string>\n</dict>\n</plist>\n";
}

void ScreensHarness::storeUser(const std::shared_ptr<UserClass>& user) {
    storeRoot(userFile(), user);
}

void ScreensHarness::storeLists(const ListArray& lists) {
    storeRoot(dataFile(), NSArray::from(lists));
}

void ScreensHarness::storeRoot(const std::filesystem::path& file, const id& root) {
    // ASSERT_TRUE leaves only this function: after a failed write the test counts as failed, but
    // its body goes on.
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObjectToFile(root, file.string())) << file;
    writes_->take();  // the fixture's own writes are not the app's
}

std::shared_ptr<ViewController> ScreensHarness::start() {
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    if (!storyboard) throw std::runtime_error("no storyboard \"Main\"");
    lists_ =
        std::dynamic_pointer_cast<ViewController>(storyboard->instantiateInitialViewController());
    if (!lists_) throw std::runtime_error("the first scene is not the lists screen");
    window_ = std::make_shared<UIWindow>();
    window_->setRootViewController(lists_);
    window_->makeKeyAndVisible();
    settle();
    return lists_;
}

UITableView& ScreensHarness::listsTable() const {
    auto table = lists_->listsTableView();
    if (!table) throw std::runtime_error("listsTableView is not connected");
    return *table;
}

// alert() looks at the same presented controller, so null here means either that nothing is
// presented or that it is another kind of screen.
std::shared_ptr<ItemsViewController> ScreensHarness::items() const {
    return std::dynamic_pointer_cast<ItemsViewController>(lists_->presentedViewController());
}

UITableView& ScreensHarness::itemsTable() const {
    auto screen = items();
    if (!screen || !screen->itemsTableView()) throw std::runtime_error("no items table shown");
    return *screen->itemsTableView();
}

std::shared_ptr<UIAlertController> ScreensHarness::alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(lists_->presentedViewController());
}

std::vector<std::string> ScreensHarness::rowTexts(UITableView& table) {
    std::vector<std::string> texts;
    for (long long row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto cell = table.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        texts.push_back(cell && cell->textLabel() ? cell->textLabel()->text().value_or("<none>")
                                                  : "<not shown>");
    }
    return texts;
}

std::vector<std::string> ScreensHarness::rowDetails(UITableView& table) {
    std::vector<std::string> texts;
    for (long long row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto cell = table.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        texts.push_back(cell && cell->detailTextLabel()
                            ? cell->detailTextLabel()->text().value_or("<none>")
                            : "<not shown>");
    }
    return texts;
}

// `at` is in the widget's own coordinates.
void ScreensHarness::click(QWidget* widget, std::optional<QPoint> at) {
    if (!widget) throw std::runtime_error("no widget to click");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget->rect().center()));
    settle();
}

void ScreensHarness::clickRow(UITableView& table, long long row) {
    auto cell = table.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
    if (!cell) throw std::runtime_error("row " + std::to_string(row) + " is not shown");
    QWidget* cellWidget = cell->widget();
    // The cell's geometry is in its parent's coordinates, so the click goes to the parent: a cell
    // at (0, 44) of 320 by 44 is clicked at (159, 65).
    click(cellWidget->parentWidget(), cellWidget->geometry().center());
}

// One Up more than there are rows, then `row` Downs: with 3 rows and row 2, four Ups and two
// Downs. The delete button must be visible and belong to that very row; otherwise this throws
// before anything is clicked.
std::string ScreensHarness::swipeDeleteRow(UITableView& table, long long row) {
    QWidget* widget = table.widget();
    widget->setFocus();
    // Up to the first row, wherever the current row is, then down to `row`.
    for (long long i = 0; i <= table.numberOfRowsInSection(0); ++i)
        QTest::keyClick(widget, Qt::Key_Up);
    for (long long i = 0; i < row; ++i) QTest::keyClick(widget, Qt::Key_Down);
    QTest::keyClick(widget, Qt::Key_Delete);
    settle();
    QAbstractButton* button = table.deleteConfirmationButton();
    if (!button || !button->isVisible() ||
        table.indexPathForDeleteConfirmation() != NSIndexPath::indexPathForRowInSection(row, 0))
        throw std::runtime_error("no delete button on row " + std::to_string(row));
    // Read before the click, which may destroy the button.
    const std::string title = button->text().toStdString();
    click(button);
    return title;
}

void ScreensHarness::clickButton(UIView& root, const std::string& title) {
    UIButton* button = findButton(root, title);
    if (!button) throw std::runtime_error("no button \"" + title + "\"");
    click(button->widget());
}

QAbstractButton* ScreensHarness::buttonWidget(QWidget* root, const QString& text) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisible()) return button;
    return nullptr;
}

// The field's widget may be the line edit itself or may contain it; null if neither.
QLineEdit* ScreensHarness::lineEdit(UITextField& field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field.widget())) return edit;
    return field.widget()->findChild<QLineEdit*>();
}

// Deletions asked for with deleteLater() are sent explicitly, as processEvents() alone may leave
// them pending. Handling one event can post another, hence the repeated passes; the number is
// fixed, and nothing here waits for timers still to come.
void ScreensHarness::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Decodes the file afresh, apart from the app's state in memory. A wrong root or element throws,
// whereas storedUser() returns null for a root of another type.
ListArray ScreensHarness::storedLists() const {
    auto array = std::dynamic_pointer_cast<NSArray>(
        NSKeyedUnarchiver::unarchiveObjectWithFile(dataFile().string()));
    if (!array) throw std::runtime_error("data.plist holds no array");
    auto lists = array->objectsOfKind<GroceryListClass>();
    if (!lists) throw std::runtime_error("data.plist holds something besides lists");
    return *lists;
}

std::shared_ptr<UserClass> ScreensHarness::storedUser() const {
    return std::dynamic_pointer_cast<UserClass>(
        NSKeyedUnarchiver::unarchiveObjectWithFile(userFile().string()));
}

// Numbering starts at 1, so a count of 4 gives "Item 1" to "Item 4" with only "Item 3" purchased;
// a count of 0 gives an empty list.
std::shared_ptr<GroceryListClass> makeList(const std::string& name,
                                           const std::shared_ptr<UserClass>& owner, int count,
                                           const std::string& prefix) {
    ItemArray items;
    for (int i = 1; i <= count; ++i)
        items.push_back(std::make_shared<ItemClass>(prefix + " " + std::to_string(i),
                                                    NSDate::date(), i % 3 == 0));
    return std::make_shared<GroceryListClass>(name, owner, std::move(items));
}
