#pragma once

// A scrolling table of one section whose cells come from its data source. It asks for the
// row count and for cells of the rows it shows only, keeps used cells in a queue per reuse
// identifier, and positions a cell widget for each visible row.
//
// Input: a click on a row (or Enter on the current row) selects it; dragging a row to the
// left, or Delete on the current row, reveals a red delete button on an editable row, and
// pressing that button (or Enter while it shows) commits the deletion. Wheel and scroll bar
// scroll; Up and Down move the current row.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NSIndexPath.h"
#include "UITableViewCell.h"
#include "UIView.h"

class QAbstractButton;
class UITableView;

class UITableViewDataSource {
  public:
    virtual ~UITableViewDataSource() = default;
    virtual long long tableViewNumberOfRowsInSection(UITableView& tableView, long long section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAt(
        UITableView& tableView, const NSIndexPath& indexPath) = 0;
    virtual bool tableViewCanEditRowAt(UITableView&, const NSIndexPath&) { return true; }
    virtual void tableViewCommit(UITableView&, UITableViewCellEditingStyle, const NSIndexPath&) {}
    // Swipe-to-delete is offered only by a data source that commits. The default answers
    // whether the data source's runtime class has
    // "tableView:commitEditingStyle:forRowAtIndexPath:"; override it to say so directly.
    virtual bool implementsCommit() const;
};

class UITableViewDelegate {
  public:
    virtual ~UITableViewDelegate() = default;
    virtual void tableViewDidSelectRowAt(UITableView&, const NSIndexPath&) {}
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAt(
        UITableView&, const NSIndexPath&) {
        return "Delete";
    }
};

class UITableView : public UIView {
  public:
    UITableView();
    ~UITableView() override;

    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }

    // A prototype of the storyboard: the style of the cells made for `identifier`.
    void registerCellPrototype(std::string identifier, UITableViewCellStyle style);

    void setRowHeight(double height);
    double rowHeight() const { return rowHeight_; }

    // Forgets every shown cell and asks the data source afresh for the rows it shows.
    void reloadData();
    // A used cell of `identifier` or a new one of its prototype. An identifier that has no
    // prototype yields a cell of the default style (and a warning).
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(
        const std::string& identifier, const NSIndexPath& indexPath);
    // Removes rows the data source has already removed; the rows below move up. With the fade,
    // the removed rows fade out while animations are enabled.
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                UITableViewRowAnimation animation);

    long long numberOfSections() const { return 1; }
    long long numberOfRowsInSection(long long section) const;

    // The cells shown, top to bottom, and their rows.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // The cell shown for a row; null when that row is not shown.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    std::optional<NSIndexPath> indexPathForSelectedRow() const;

    // Scrolling: the offset of the content's top from the top of the visible area.
    void setContentOffsetY(double y);
    double contentOffsetY() const;

    // Counts for tests and benchmarks: cells made since the table was made, and cells the
    // data source was asked for.
    long long numberOfCellsMade() const { return cellsMade_; }
    long long numberOfCellRequests() const { return cellRequests_; }
    // The row whose delete button shows, and that button; nothing when none shows.
    std::optional<NSIndexPath> indexPathForDeleteConfirmation() const;
    QAbstractButton* deleteConfirmationButton() const;

    void layoutSubviews() override;

  private:
    friend class UITableViewWidget;

    struct Prototype {
        UITableViewCellStyle style;
    };

    void layoutRows();
    void recycle(std::shared_ptr<UITableViewCell> cell);
    void updateScrollRange();
    void select(long long row);
    bool prepareSwipe(long long row);
    void revealDelete(long long row);
    void hideDelete();
    void commitDelete();
    void setSwipeOffset(long long row, double offset);
    void setCurrentRow(long long row);
    long long rowAt(double yInViewport) const;

    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    std::map<std::string, Prototype, std::less<>> prototypes_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>, std::less<>> reuseQueues_;
    std::map<long long, std::shared_ptr<UITableViewCell>> shown_;  // by row
    std::vector<std::shared_ptr<UITableViewCell>> fading_;
    // While deleted rows fade, the rows below them close the gap: each row lies lower by
    // collapse_ row heights for every deleted row at or above its new position.
    std::vector<long long> collapseBoundaries_;
    double collapse_ = 0;
    QPointer<QObject> collapseAnimation_;
    double rowHeight_ = 44;
    long long rowCount_ = 0;
    bool countKnown_ = false;
    bool laying_ = false;
    long long cellsMade_ = 0;
    long long cellRequests_ = 0;
    std::optional<long long> selectedRow_;
    long long currentRow_ = -1;
    std::optional<long long> deleteRow_;  // its button shows
    std::optional<long long> swipeRow_;   // being dragged
    double swipeOffset_ = 0;
};
