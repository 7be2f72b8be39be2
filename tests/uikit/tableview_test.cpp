// The table on real widgets: it asks for the rows it shows only, reuses cells, reloads,
// selects by click and by key, and deletes by drag and by key through its data source.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <set>

#include "UIKitTestSupport.h"

namespace {

using uikit_test::settle;

// Serves as data source and delegate at once and logs the row of each call it gets, so a test can
// check both what the table shows and what it asked for. Tests change the public fields directly,
// and a change to the rows reaches the table only through a reload or a row deletion.
class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  public:
    std::vector<std::string> rows;
    // Rows in call order with repeats kept, so the size of a log shows whether a row was asked for
    // twice. Tests clear a log before the step they want to measure.
    std::vector<long long> asked, selected, committed, titleAsked;
    bool editable = true;
    std::optional<std::string> title = "Delete";
    // When false, a commit announces the deletion but leaves the row in place, so the table's
    // count and the data disagree.
    bool removeOnCommit = true;

    long long tableViewNumberOfRowsInSection(UITableView&, long long) override {
        return static_cast<long long>(rows.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& table,
                                                           const NSIndexPath& path) override {
        asked.push_back(path.row);
        auto cell = table.dequeueReusableCellWithIdentifier("rowCell", path);
        // The text is set on every request because a reused cell may still carry that of another
        // row. The checked at() throws if the table asks for a row past the end.
        cell->textLabel()->setText(rows.at(static_cast<std::size_t>(path.row)));
        return cell;
    }
    bool tableViewCanEditRowAt(UITableView&, const NSIndexPath&) override { return editable; }
    void tableViewCommit(UITableView& table, UITableViewCellEditingStyle style,
                         const NSIndexPath& path) override {
        EXPECT_EQ(style, UITableViewCellEditingStyle::deleteStyle);
        committed.push_back(path.row);
        if (!removeOnCommit) {
            table.deleteRowsAtIndexPaths({path}, UITableViewRowAnimation::fade);
            return;
        }
        // The row leaves the data before the table is told, so the count the table reads back is
        // already one lower, for example 4 after one of 5 rows is deleted.
        rows.erase(rows.begin() + path.row);
        table.deleteRowsAtIndexPaths({path}, UITableViewRowAnimation::fade);
    }
    void tableViewDidSelectRowAt(UITableView&, const NSIndexPath& path) override {
        selected.push_back(path.row);
    }
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAt(
        UITableView&, const NSIndexPath& path) override {
        titleAsked.push_back(path.row);
        return title;
    }
};

// The same rows from a data source whose runtime class does not commit deletions.
class ReadOnlyRows : public Rows {};

// Binding the reference runs the registration during static initialisation, before any test. The
// commit selector is listed here by name, and that is how the runtime class shows that it can
// delete.
[[maybe_unused]] const ObjCClass& rowsClass =
    ClassTable<Rows>("Test.Rows", "NSObject")
        .method("tableView:commitEditingStyle:forRowAtIndexPath:", &Rows::tableViewCommit)
        .done();
// The parent is given as NSObject, not Test.Rows, so the commit selector is not inherited in the
// class table although the C++ class still has the method. The SourceThatDoesNotCommit case
// depends on this difference.
[[maybe_unused]] const ObjCClass& readOnlyClass =
    ClassTable<ReadOnlyRows>("Test.ReadOnlyRows", "NSObject").done();

constexpr int kWidth = 390;
constexpr int kRowHeight = 44;
// The widget is made 10 * 44 = 440 pixels high, so an unscrolled table shows exactly rows 0 to 9
// with no partial row.
constexpr int kVisibleRows = 10;

class TableTest : public ::testing::Test {
  protected:
    // Fills the data and sets the row height before the widget is shown, so the first layout
    // already sees the final rows. The requests made by that layout stay in the asked log. Call it
    // once, at the start of a test, since it appends to the rows of the source it is given.
    void make(std::shared_ptr<Rows> source, std::size_t count) {
        rows = std::move(source);
        for (std::size_t i = 0; i < count; ++i) rows->rows.push_back("Row " + std::to_string(i));
        table = std::make_shared<UITableView>();
        table->registerCellPrototype("rowCell", UITableViewCellStyle::defaultStyle);
        table->setRowHeight(kRowHeight);
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->widget()->resize(kWidth, kRowHeight * kVisibleRows);
        table->widget()->show();
        settle();
        viewport = uikit_test::viewportOf(*table);
        ASSERT_NE(viewport, nullptr);
    }
    void TearDown() override {
        table.reset();
        settle();
    }
    // Every visible cell shows the text of its row.
    void expectCellsMatchRows() {
        // Only rows on screen are compared, and an empty table passes, so tests that need a
        // certain number of cells assert that separately.
        for (const auto& path : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(path);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), rows->rows.at(static_cast<std::size_t>(path.row)));
        }
    }
    // Gives a point in viewport coordinates by taking the scroll offset off the row's place in the
    // content. Row 3 is at 3 * 44 + 22 = 154 when unscrolled, and at 110 once scrolled by 44. The
    // row is not checked to be on screen.
    QPoint rowCentre(long long row, int x = kWidth / 2) const {
        return QPoint(
            x, static_cast<int>(row * kRowHeight - table->contentOffsetY() + kRowHeight / 2));
    }
    QScrollBar* scrollBar() const {
        // The cast holds only while the table's widget is a QAbstractScrollArea.
        return static_cast<QAbstractScrollArea*>(table->widget())->verticalScrollBar();
    }

    std::shared_ptr<Rows> rows;
    std::shared_ptr<UITableView> table;
    QWidget* viewport = nullptr;
};

// Sorting comes first because std::unique drops only neighbouring duplicates: {2, 0, 2, 1} becomes
// {0, 1, 2}. The copy leaves the caller's log untouched.
std::vector<long long> sortedUnique(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Both ends are included, so range(0, 9) has ten values. A last below first gives an empty vector.
std::vector<long long> range(long long first, long long last) {
    std::vector<long long> v;
    for (long long i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST_F(TableTest, TenThousandRowsAskForTheVisibleRowsOnlyAndReuseCells) {
    make(std::make_shared<Rows>(), 10000);
    EXPECT_EQ(table->numberOfRowsInSection(0), 10000);
    EXPECT_EQ(sortedUnique(rows->asked), range(0, kVisibleRows - 1));
    EXPECT_EQ(rows->asked.size(), std::size_t(kVisibleRows)) << "each row once";
    EXPECT_EQ(table->numberOfCellsMade(), kVisibleRows);
    expectCellsMatchRows();

    // Half a row into the middle: eleven rows show, and the cells are the ones made already
    // (one more at most, for the eleventh).
    rows->asked.clear();
    // The offset is 5000 * 44 + 22 = 220022 and the view ends at 220462. Row 5000 ends at 220044
    // and row 5010 starts at 220440, so both show in part and eleven rows are needed.
    table->setContentOffsetY(5000.0 * kRowHeight + kRowHeight / 2.0);
    settle();
    EXPECT_EQ(sortedUnique(rows->asked), range(5000, 5010));
    EXPECT_LE(table->numberOfCellsMade(), kVisibleRows + 1);
    expectCellsMatchRows();

    // The wheel scrolls by whole rows' worth of pixels; the cells follow.
    const double before = table->contentOffsetY();
    // An angle delta of -120 is one wheel notch towards the user, which scrolls down. The event
    // goes to the viewport because that is the widget under the pointer in a scroll area.
    QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(0, 0),
                      QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    settle();
    EXPECT_GT(table->contentOffsetY(), before);
    expectCellsMatchRows();

    // The scroll bar to its end: the last row shows.
    scrollBar()->setValue(scrollBar()->maximum());
    settle();
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back().row, 9999);
    expectCellsMatchRows();
    EXPECT_LE(table->numberOfCellsMade(), kVisibleRows + 1);
    // The jumps cross thousands of rows, so a table that asked for each row it skipped would go
    // far past this limit.
    EXPECT_LE(table->numberOfCellRequests(), 100)
        << "only the rows passed on the way were asked for";
}

TEST_F(TableTest, ReloadShowsTheNewDataInTheSameCells) {
    make(std::make_shared<Rows>(), 10000);
    const long long made = table->numberOfCellsMade();
    rows->rows = {"Apples", "Bread", "Cheese"};
    // Cleared after the first layout, so the log holds only what the reload asks for.
    rows->asked.clear();
    table->reloadData();
    settle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(sortedUnique(rows->asked), range(0, 2));
    ASSERT_EQ(table->visibleCells().size(), 3u);
    expectCellsMatchRows();
    EXPECT_EQ(table->numberOfCellsMade(), made) << "cells come from the reuse queue";

    rows->rows.clear();
    table->reloadData();
    // Checked without settling: the new count and the removal of the old cells must be in place
    // when reloadData returns.
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(TableTest, AClickOrEnterSelectsTheRowAndADragDoesNot) {
    make(std::make_shared<Rows>(), 20);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(3));
    EXPECT_EQ(rows->selected, (std::vector<long long>{3}));
    ASSERT_TRUE(table->indexPathForSelectedRow());
    EXPECT_EQ(table->indexPathForSelectedRow()->row, 3);

    // Enter selects the current row, which Up and Down move.
    table->widget()->setFocus();
    // The click left row 3 current, so Down goes to 4 and the two Ups to 3 and then 2. Enter
    // therefore adds 2 to the log, while the arrow keys alone add nothing.
    QTest::keyClick(table->widget(), Qt::Key_Down);
    QTest::keyClick(table->widget(), Qt::Key_Up);
    QTest::keyClick(table->widget(), Qt::Key_Up);
    QTest::keyClick(table->widget(), Qt::Key_Return);
    EXPECT_EQ(rows->selected, (std::vector<long long>{3, 2}));

    // A vertical drag scrolls and selects nothing.
    uikit_test::drag(viewport, rowCentre(8), rowCentre(2));
    EXPECT_EQ(rows->selected.size(), 2u);
    EXPECT_GT(table->contentOffsetY(), 0);

    // A click below the last row selects nothing.
    rows->rows.resize(2);
    table->reloadData();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, kRowHeight * 5));
    EXPECT_EQ(rows->selected.size(), 2u);
}

// The ways a case tries to bring up the delete button: a long drag to the left, one too short to
// count, or the Delete key on the current row.
enum class Reveal { drag, shortDrag, deleteKey };

struct DeleteCase {
    const char* name;
    Reveal reveal;
    bool readOnlySource;  // its runtime class does not commit
    bool editable;
    std::optional<std::string> title;
    bool pressWithEnter;
    // When false, the test checks that no button appeared and stops there, so pressWithEnter has
    // no effect.
    bool expectButton;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteFlow : public TableTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteFlow, RevealsTheButtonOnEditableRowsAndCommitsWhenPressed) {
    const DeleteCase& c = GetParam();
    make(c.readOnlySource ? std::make_shared<ReadOnlyRows>() : std::make_shared<Rows>(), 5);
    // Set after make() has laid out the table, so these cases also need the table to ask for
    // editability and title at the time of the gesture, not to keep earlier answers.
    rows->editable = c.editable;
    rows->title = c.title;
    constexpr long long row = 2;

    switch (c.reveal) {
        case Reveal::drag:
            // This drag covers 210 pixels to the left, against 20 for the short one. The threshold
            // lies between them, so keep both distances clear of it.
            uikit_test::drag(viewport, rowCentre(row, 330), rowCentre(row, 120));
            break;
        case Reveal::shortDrag:
            uikit_test::drag(viewport, rowCentre(row, 330), rowCentre(row, 310));
            break;
        case Reveal::deleteKey:
            table->widget()->setFocus();
            // No row is current at first, so the first Down lands on row 0 and it takes row + 1
            // presses, here three, to reach row 2.
            for (int i = 0; i <= row; ++i) QTest::keyClick(table->widget(), Qt::Key_Down);
            QTest::keyClick(table->widget(), Qt::Key_Delete);
            break;
    }
    EXPECT_TRUE(rows->selected.empty()) << "revealing is no selection";
    if (!c.expectButton) {
        EXPECT_FALSE(table->indexPathForDeleteConfirmation());
        EXPECT_EQ(table->deleteConfirmationButton(), nullptr);
        EXPECT_TRUE(rows->committed.empty());
        return;
    }
    ASSERT_TRUE(table->indexPathForDeleteConfirmation());
    EXPECT_EQ(table->indexPathForDeleteConfirmation()->row, row);
    ASSERT_FALSE(rows->titleAsked.empty());
    EXPECT_EQ(rows->titleAsked.back(), row);
    QAbstractButton* button = table->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // An absent title must still give a labelled button, so the expected text falls back to
    // "Delete".
    EXPECT_EQ(button->text().toStdString(), c.title.value_or("Delete"));
    EXPECT_TRUE(rows->committed.empty()) << "nothing is deleted before the button is pressed";

    if (c.pressWithEnter)
        QTest::keyClick(table->widget(), Qt::Key_Return);
    else
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(rows->committed, (std::vector<long long>{row}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    expectCellsMatchRows();
    // Row 2 was erased from Row 0 to Row 4, so index 2 now holds the text that was at index 3.
    EXPECT_EQ(table->cellForRowAtIndexPath({row, 0})->textLabel()->text(), "Row 3")
        << "the rows below moved up";
}

// The lambda makes each case name the suffix of its test name, so names must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteFlow,
    ::testing::Values(
        DeleteCase{"DragLeft", Reveal::drag, false, true, "Delete", false, true},
        DeleteCase{"DeleteKeyThenEnter", Reveal::deleteKey, false, true, "Delete", true, true},
        DeleteCase{"TitleFromTheDelegate", Reveal::drag, false, true, "Remove", false, true},
        DeleteCase{"AbsentTitleReadsDelete", Reveal::deleteKey, false, true, std::nullopt, false,
                   true},
        DeleteCase{"ShortDragSnapsBack", Reveal::shortDrag, false, true, "Delete", false, false},
        DeleteCase{"RowNotEditableByDrag", Reveal::drag, false, false, "Delete", false, false},
        DeleteCase{"RowNotEditableByKey", Reveal::deleteKey, false, false, "Delete", false, false},
        DeleteCase{"SourceThatDoesNotCommit", Reveal::drag, true, true, "Delete", false, false}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(TableTest, APressElsewhereHidesTheDeleteButtonWithoutSelecting) {
    make(std::make_shared<Rows>(), 5);
    uikit_test::drag(viewport, rowCentre(1, 330), rowCentre(1, 120));
    ASSERT_TRUE(table->indexPathForDeleteConfirmation());
    // The click lands on row 3, which would normally select it. With the button showing, the click
    // is used up by hiding it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(3));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_TRUE(rows->committed.empty());
}

TEST_F(TableTest, FadedDeletionMovesTheRowsUpAtOnce) {
    make(std::make_shared<Rows>(), 5);
    UIView::setAnimationsEnabled(true);
    // Keeping a reference lets the test recognise this very cell after the table has dropped it
    // from its rows, and watch its widget until it is hidden.
    auto doomed = table->cellForRowAtIndexPath({1, 0});
    rows->rows.erase(rows->rows.begin() + 1);
    table->deleteRowsAtIndexPaths({{1, 0}}, UITableViewRowAnimation::fade);
    // Switched off once the deletion has started its animation. The checks below need that running
    // animation to carry on to its end all the same.
    UIView::setAnimationsEnabled(false);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    const auto cells = table->visibleCells();
    EXPECT_EQ(std::count(cells.begin(), cells.end(), doomed), 0)
        << "the fading cell is no row any more";
    expectCellsMatchRows();
    // The row below starts where it was and slides up into the gap.
    auto below = table->cellForRowAtIndexPath({1, 0});
    // The row below was at 2 * 44 = 88 and must end at 44. A position above 44 here shows that it
    // has not jumped, though the table already counts it as row 1.
    EXPECT_GT(below->frame().origin.y, kRowHeight);
    QTRY_COMPARE_WITH_TIMEOUT(below->frame().origin.y, double(kRowHeight), 5000);
    // Once faded, the cell is handed out again.
    QTRY_VERIFY_WITH_TIMEOUT(!doomed->widget()->isVisible(), 5000);
}

TEST_F(TableTest, ADeletionTheDataSourceDidNotMakeReloadsInstead) {
    make(std::make_shared<Rows>(), 5);
    rows->removeOnCommit = false;  // claims a deletion but keeps the row
    uikit_test::drag(viewport, rowCentre(0, 330), rowCentre(0, 120));
    ASSERT_NE(table->deleteConfirmationButton(), nullptr);
    // The commit reports row 0 as deleted, but the source still has 5 rows where 4 would fit the
    // deletion. The table must go by the source and show all five again.
    QTest::mouseClick(table->deleteConfirmationButton(), Qt::LeftButton);
    EXPECT_EQ(rows->committed.size(), 1u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    expectCellsMatchRows();
}

TEST_F(TableTest, CellsOfAnUnknownIdentifierAreOfTheDefaultStyle) {
    make(std::make_shared<Rows>(), 1);
    table->registerCellPrototype("subtitleCell", UITableViewCellStyle::subtitle);
    auto subtitle = table->dequeueReusableCellWithIdentifier("subtitleCell", {0, 0});
    EXPECT_TRUE(subtitle->detailTextLabel());
    auto unknown = table->dequeueReusableCellWithIdentifier("noSuchCell", {0, 0});
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->textLabel());
    EXPECT_FALSE(unknown->detailTextLabel());
    // The made-up identifier is kept on the cell even though no prototype was registered for it.
    EXPECT_EQ(unknown->reuseIdentifier(), "noSuchCell");
}

}  // namespace

namespace {

// A data source that claims far more rows than a scroll bar can count.
class HugeRows : public NSObject, public UITableViewDataSource {
  public:
    // The long long literal is needed because the shift does not fit in an int. At 44 pixels a row
    // the content is about 48 trillion pixels high, far beyond the int range of QScrollBar.
    long long tableViewNumberOfRowsInSection(UITableView&, long long) override { return 1LL << 40; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& table,
                                                           const NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("rowCell", path);
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
};

// Builds its table by hand, without the fixture, and sets no row height, so the ten visible rows
// expected below depend on the table's default height.
TEST(TableEdges, AnEmptyTableIgnoresKeysAndAHugeOneShowsItsFirstRows) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>();
    table->registerCellPrototype("rowCell", UITableViewCellStyle::defaultStyle);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->widget()->resize(kWidth, kRowHeight * kVisibleRows);
    table->widget()->show();
    settle();
    // With no rows there is no current row either, so each key must be ignored without an index
    // being worked out from it.
    for (auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Delete})
        QTest::keyClick(table->widget(), key);
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    auto huge = std::make_shared<HugeRows>();
    table->setDataSource(huge);
    table->reloadData();
    settle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1LL << 40);
    ASSERT_EQ(table->visibleCells().size(), std::size_t(kVisibleRows));
    EXPECT_EQ(table->visibleCells().front()->textLabel()->text(), "Row 0");
    auto* bar = static_cast<QAbstractScrollArea*>(table->widget())->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    // At the far end only the presence of cells is checked, not which rows they show.
    EXPECT_FALSE(table->visibleCells().empty());
    // Released by hand so the table goes while both data sources are still alive. Left to scope
    // exit, huge would be destroyed first, being declared later.
    table.reset();
    settle();
}

}  // namespace
