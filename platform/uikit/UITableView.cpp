/*
 * Shows a window onto a long list by keeping cell widgets only for the rows that cross the
 * viewport. Mouse, key and scroll events reach UITableViewWidget, which turns them into calls on
 * the table, and nearly every change ends in layoutRows, the one place that asks for cells and
 * positions them. updateScrollRange must run before layoutRows when the row count, row height or
 * viewport size changes, because the layout reads the scroll bar's value. The laying_ flag keeps
 * scroll bar changes from starting a second layout inside the first. Cells move between shown_,
 * fading_ and reuseQueues_, while deleteRow_, swipeRow_ and swipeOffset_ describe the one row that
 * may be slid aside.
 */
#include "UITableView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <limits>

#include "UIKitPrivate.h"

// Casts across from the data source interface to NSObject. A data source that is not an NSObject
// gives null and so answers false, which means that it gets no swipe to delete unless it overrides
// this.
bool UITableViewDataSource::implementsCommit() const {
    const auto* object = dynamic_cast<const NSObject*>(this);
    return object && object->objcClass().respondsToSelector(
                         "tableView:commitEditingStyle:forRowAtIndexPath:");
}

namespace {
// In pixels. A press that moves 7 to the side and 7 down still counts as a click, while 8 in
// either direction makes it a drag.
constexpr int kDragThreshold = 8;
}  // namespace

// The scroll area: its viewport holds a widget per visible row (positioned by the table),
// and it takes every press, drag and key on the rows.
class UITableViewWidget : public QAbstractScrollArea {
  public:
    UITableViewWidget() {
        setFrameShape(QFrame::NoFrame);
        // Tab alone gives focus through the policy; focus by click is set by hand in
        // mousePressEvent, which can then leave a text field its focus.
        setFocusPolicy(Qt::TabFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(true);
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Window, Qt::white);
        viewport()->setPalette(pal);
        // One button serves all rows. As a child of the viewport it receives its own clicks, so
        // pressing it does not run mousePressEvent, which would put it away before the click could
        // commit.
        deleteButton = new QPushButton(viewport());
        deleteButton->setObjectName("deleteConfirmationButton");
        // Without focus of its own, the button leaves the keyboard with the table, so Enter and
        // Escape still act while it shows.
        deleteButton->setFocusPolicy(Qt::NoFocus);
        deleteButton->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: %1; color: white; }")
                .arg(uikit::kDestructive.name()));
        deleteButton->hide();
        connect(deleteButton, &QPushButton::clicked, this, [this] {
            if (UITableView* t = table()) t->commitDelete();
        });
    }
    // Can be null, since this widget is constructed before the UIView that wraps it; the event
    // handlers check for that.
    UITableView* table() const { return static_cast<UITableView*>(UIView::viewOfWidget(this)); }

    QPushButton* deleteButton;

  protected:
    // Replaces the usual shifting of the viewport's contents: the rows are placed anew from the
    // scroll bar's value.
    void scrollContentsBy(int, int) override {
        if (UITableView* t = table()) t->layoutRows();
    }
    // layoutRows stops before asking for cells while the widget is hidden, so showing it has to
    // trigger another layout.
    void showEvent(QShowEvent* event) override {
        QAbstractScrollArea::showEvent(event);
        if (UITableView* t = table()) t->layoutRows();
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        if (UITableView* t = table()) {
            t->updateScrollRange();
            t->layoutRows();
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        UITableView* t = table();
        if (!t || event->button() != Qt::LeftButton) return;
        // Keyboard focus comes with a click unless a text field is being edited.
        if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) setFocus(Qt::MouseFocusReason);
        // Every later move is measured from this point and from startOffset, not from the previous
        // event, so rounding does not add up during a drag.
        pressPos = event->position();
        pressRow = t->rowAt(pressPos.y());
        startOffset = verticalScrollBar()->value();
        mode = Mode::pressed;
        if (t->deleteRow_) {
            // A press anywhere but on the delete button puts the button away.
            t->hideDelete();
            mode = Mode::ignored;
        }
    }
    // Decides once per press what the drag is, as soon as it passes the threshold, and keeps to
    // that until release. A drag of 20 left and 5 down becomes a swipe if the row is editable; 5
    // left and 20 down scrolls; a drag to the right, or a swipe that is refused, is ignored.
    void mouseMoveEvent(QMouseEvent* event) override {
        UITableView* t = table();
        if (!t || mode == Mode::ignored || mode == Mode::idle) return;
        const QPointF d = event->position() - pressPos;
        if (mode == Mode::pressed) {
            if (std::abs(d.x()) < kDragThreshold && std::abs(d.y()) < kDragThreshold) return;
            // prepareSwipe comes last because it asks the data source and delegate and sets
            // swipeRow_; it should run only for a leftward drag that began on a row.
            if (std::abs(d.x()) > std::abs(d.y()) && d.x() < 0 && pressRow >= 0 &&
                t->prepareSwipe(pressRow))
                mode = Mode::swiping;
            else if (std::abs(d.y()) >= std::abs(d.x()))
                mode = Mode::scrolling;
            else
                mode = Mode::ignored;
        }
        // The row can be pulled half a button width past the open position but not to the right of
        // its resting place. With a button 74 wide the offset runs from -111 to 0.
        if (mode == Mode::swiping)
            t->setSwipeOffset(pressRow, std::clamp(d.x(), -1.5 * deleteButton->width(), 0.0));
        else if (mode == Mode::scrolling)
            verticalScrollBar()->setValue(static_cast<int>(std::lround(startOffset - d.y())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        UITableView* t = table();
        // The gesture is ended before anything below runs, since selecting a row calls out to the
        // delegate.
        const Mode ended = mode;
        mode = Mode::idle;
        if (!t || event->button() != Qt::LeftButton) return;
        if (ended == Mode::swiping) {
            // Half the button's width decides: with a button 74 wide, a row let go at -37 or
            // further left opens, and one at -36 springs back.
            if (t->swipeOffset_ <= -deleteButton->width() / 2.0)
                t->revealDelete(pressRow);
            else
                t->hideDelete();
        } else if (ended == Mode::pressed && pressRow >= 0 &&
                   pressRow == t->rowAt(event->position().y())) {
            // Reached only without a drag, and only if press and release fall on the same row.
            t->select(pressRow);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        UITableView* t = table();
        if (!t) return;
        switch (event->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down: {
                t->hideDelete();
                if (t->rowCount_ == 0) break;
                const long long step = event->key() == Qt::Key_Up ? -1 : 1;
                // With no current row, Down starts from -1 and Up from rowCount_, so in a table of
                // 5 rows the first Down lands on row 0 and the first Up on row 4. The clamp below
                // stops at both ends instead of wrapping round.
                const long long from =
                    t->currentRow_ < 0 ? (step > 0 ? -1 : t->rowCount_) : t->currentRow_;
                t->setCurrentRow(std::clamp(from + step, 0LL, t->rowCount_ - 1));
                break;
            }
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // An open delete button takes Enter before selection does.
                if (t->deleteRow_)
                    t->commitDelete();
                else if (t->currentRow_ >= 0 && t->currentRow_ < t->rowCount_)
                    t->select(t->currentRow_);
                break;
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                // Only opens the confirmation; revealDelete does nothing if the row turns out not
                // to be editable.
                if (!t->deleteRow_ && t->currentRow_ >= 0 && t->currentRow_ < t->rowCount_)
                    t->revealDelete(t->currentRow_);
                break;
            case Qt::Key_Escape:
                t->hideDelete();
                break;
            default:
                // Keys that the table does not use go to the base class, which decides whether the
                // event is accepted.
                QAbstractScrollArea::keyPressEvent(event);
                return;
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

  private:
    // A gesture goes from idle to pressed, then to at most one of swiping, scrolling or ignored,
    // and back to idle on release.
    enum class Mode { idle, pressed, swiping, scrolling, ignored };
    Mode mode = Mode::idle;
    QPointF pressPos;
    long long pressRow = -1;
    int startOffset = 0;
};

namespace {
// Valid only for a table's own widget, which the constructor below makes as a UITableViewWidget.
// Null stays null.
UITableViewWidget* area(QWidget* w) { return static_cast<UITableViewWidget*>(w); }
}  // namespace

UITableView::UITableView() : UIView(static_cast<QWidget*>(new UITableViewWidget)) {}

// The animations call back into this table, so they go first, while its members still exist. The
// cells are then released before the base class is destroyed.
UITableView::~UITableView() {
    if (QWidget* w = widget())
        for (auto* animation : w->findChildren<QVariantAnimation*>()) delete animation;
    shown_.clear();
    fading_.clear();
    reuseQueues_.clear();
}

// Only marks the count as stale; the new source is asked at the next layout, not here.
void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    countKnown_ = false;
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void UITableView::registerCellPrototype(std::string identifier, UITableViewCellStyle style) {
    prototypes_[std::move(identifier)] = Prototype{style};
}

void UITableView::setRowHeight(double height) {
    // The lower bound of 1 keeps the divisions by rowHeight_ from dividing by zero.
    rowHeight_ = std::max(1.0, height);
    updateScrollRange();
    layoutRows();
}

// Takes viewport coordinates and adds the scroll offset: with rows of 44 and the bar at 100, a
// press at 40 is at 140 in the content, which is row 3. Gives -1 above the first row or below the
// last.
long long UITableView::rowAt(double yInViewport) const {
    auto* a = area(widget());
    if (!a) return -1;
    const double y = yInViewport + a->verticalScrollBar()->value();
    if (y < 0) return -1;
    const auto row = static_cast<long long>(std::floor(y / rowHeight_));
    return row < rowCount_ ? row : -1;
}

// Sets the range to the part of the content that does not fit: 100 rows of 44 make 4400, so a
// viewport of 600 gives 0 to 3800. It does not place rows itself, so callers follow it with
// layoutRows.
void UITableView::updateScrollRange() {
    auto* a = area(widget());
    if (!a) return;
    const double content = static_cast<double>(rowCount_) * rowHeight_;
    const int viewportHeight = a->viewport()->height();
    QScrollBar* bar = a->verticalScrollBar();
    // Put back at the end rather than cleared, so a call made during a layout would not lift that
    // layout's guard.
    const bool was = laying_;
    laying_ = true;  // the range change may scroll; lay out once, below
    // Beyond what a scroll bar counts, the last rows cannot be scrolled to, but nothing breaks.
    const double limit = static_cast<double>(std::numeric_limits<int>::max() / 2);
    bar->setRange(
        0, std::max(0, static_cast<int>(std::ceil(std::min(content, limit))) - viewportHeight));
    bar->setPageStep(std::max(1, viewportHeight));
    bar->setSingleStep(std::max(1, static_cast<int>(rowHeight_ / 2)));
    laying_ = was;
}

// Hides the cell and queues it for reuse. A cell without a reuse identifier is not queued, and the
// table lets go of it here.
void UITableView::recycle(std::shared_ptr<UITableViewCell> cell) {
    if (!cell) return;
    if (QWidget* w = cell->widget()) w->hide();
    cell->setSelected(false);
    if (cell->reuseIdentifier()) reuseQueues_[*cell->reuseIdentifier()].push_back(std::move(cell));
}

// Brings shown_ in line with the scroll position: recycles rows that have left, asks for rows that
// have entered, then places every shown cell and the delete button. Rows already shown keep their
// cell and are not asked for again.
void UITableView::layoutRows() {
    auto* a = area(widget());
    if (!a || laying_) return;
    laying_ = true;
    auto ds = dataSource();
    // The count is asked for once and kept until something marks it stale. This happens even while
    // the table is hidden, so that the scroll range is right beforehand.
    if (!countKnown_) {
        rowCount_ = ds ? std::max(0LL, ds->tableViewNumberOfRowsInSection(*this, 0)) : 0;
        countKnown_ = true;
        laying_ = false;
        updateScrollRange();
        laying_ = true;
    }
    if (!a->isVisible()) {
        // Cells are asked for once the table is on the screen, at its final size.
        laying_ = false;
        return;
    }
    const double offset = a->verticalScrollBar()->value();
    const double height = a->viewport()->height();
    const double width = a->viewport()->width();
    // An empty range, kept when there are no rows or no height: all shown cells are then recycled
    // and none requested.
    long long first = 0, last = -1;
    if (rowCount_ > 0 && height > 0) {
        first =
            std::clamp(static_cast<long long>(std::floor(offset / rowHeight_)), 0LL, rowCount_ - 1);
        // Rounding up and taking one off includes a partly visible last row but not one that
        // merely touches the bottom edge. With rows of 44, offset 50 and height 100, first is 1
        // and last is ceil(150 / 44) - 1 = 3; with offset 0 and height 88 last is 1.
        last = std::clamp(static_cast<long long>(std::ceil((offset + height) / rowHeight_)) - 1,
                          first, rowCount_ - 1);
    }
    // Recycling comes before requesting, so the cells that have just left can be dequeued for the
    // rows coming in.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it->first < first || it->first > last) {
            recycle(std::move(it->second));
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    for (long long row = first; row <= last && ds; ++row) {
        if (shown_.count(row)) continue;
        ++cellRequests_;
        auto cell = ds->tableViewCellForRowAt(*this, NSIndexPath{row, 0});
        if (!cell || !cell->widget()) {
            qWarning("UITableView: the data source gave no cell for row %lld", row);
            // The row stays out of shown_, so the next layout that covers it asks again.
            continue;
        }
        cell->widget()->setParent(a->viewport());
        shown_[row] = std::move(cell);
    }
    for (auto& [row, cell] : shown_) {
        QWidget* w = cell->widget();
        const double x = (deleteRow_ == row || swipeRow_ == row) ? swipeOffset_ : 0;
        // During a deletion, rows are already numbered by their new positions, and the gap pushes
        // them back down towards the old ones.
        double gap = 0;
        if (collapse_ > 0)
            for (long long boundary : collapseBoundaries_)
                if (row >= boundary) gap += collapse_ * rowHeight_;
        w->setGeometry(
            static_cast<int>(std::lround(x)),
            static_cast<int>(std::lround(static_cast<double>(row) * rowHeight_ + gap - offset)),
            static_cast<int>(width), static_cast<int>(std::lround(rowHeight_)));
        cell->setSelected(selectedRow_ == row);
        // Needed for new and recycled cells alike: both are hidden at this point.
        w->show();
        w->raise();
    }
    QPushButton* button = a->deleteButton;
    // An opened row takes precedence over one being dragged. If that row is scrolled out of view,
    // the button is hidden but the state stays, so it returns with the row.
    const auto swiped = deleteRow_ ? deleteRow_ : swipeRow_;
    if (swiped && *swiped >= first && *swiped <= last) {
        button->setGeometry(
            static_cast<int>(width) - button->width(),
            static_cast<int>(std::lround(static_cast<double>(*swiped) * rowHeight_ - offset)),
            button->width(), static_cast<int>(std::lround(rowHeight_)));
        button->show();
        // Beneath the row, which slides off it.
        button->stackUnder(shown_.count(*swiped) ? shown_[*swiped]->widget() : nullptr);
        if (deleteRow_) button->raise();
    } else {
        button->hide();
    }
    laying_ = false;
}

void UITableView::layoutSubviews() {
    updateScrollRange();
    layoutRows();
    UIView::layoutSubviews();
}

// Row numbers may mean something else after a reload, so the selection, the swipe and the delete
// button are dropped along with the cells.
void UITableView::reloadData() {
    collapse_ = 0;
    deleteRow_.reset();
    swipeRow_.reset();
    swipeOffset_ = 0;
    selectedRow_.reset();
    for (auto& [row, cell] : shown_) recycle(std::move(cell));
    shown_.clear();
    countKnown_ = false;
    layoutRows();
    // Has to follow layoutRows, which fetches the new count. An empty table gives -1, meaning no
    // current row.
    if (currentRow_ >= rowCount_) currentRow_ = rowCount_ - 1;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, const NSIndexPath&) {
    auto queue = reuseQueues_.find(identifier);
    if (queue != reuseQueues_.end() && !queue->second.empty()) {
        // Takes the cell recycled last. It leaves the queue here, so no two rows can be given the
        // same cell.
        auto cell = std::move(queue->second.back());
        queue->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto prototype = prototypes_.find(identifier);
    UITableViewCellStyle style = UITableViewCellStyle::defaultStyle;
    if (prototype != prototypes_.end())
        style = prototype->second.style;
    else
        qWarning("UITableView: no cell prototype \"%s\"", identifier.c_str());
    ++cellsMade_;
    // The new cell carries the identifier, which is how recycle later finds its queue.
    return std::make_shared<UITableViewCell>(style, identifier);
}

// Must be called after the data source has dropped the rows: its count is compared with the one
// kept here. Surviving cells are renumbered rather than requested again, and only rows that move
// into view are asked for.
void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths,
                                         UITableViewRowAnimation animation) {
    auto* a = area(widget());
    if (!a) return;
    deleteRow_.reset();
    swipeRow_.reset();
    swipeOffset_ = 0;
    std::vector<long long> rows;
    for (const auto& p : indexPaths)
        if (p.section == 0 && p.row >= 0 && p.row < rowCount_) rows.push_back(p.row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto ds = dataSource();
    const long long now = ds ? ds->tableViewNumberOfRowsInSection(*this, 0) : 0;
    // Paths that are out of range or repeated also end here, because filtering shortens the list:
    // paths 3 and 3 leave one row against two paths. With 10 rows and 2 valid deletions, the data
    // source must now report 8.
    if (rows.size() != indexPaths.size() ||
        now != rowCount_ - static_cast<long long>(rows.size())) {
        // The data source does not match the deletion: show what it holds now.
        qWarning("UITableView: invalid row deletion (%lld rows, %zu deleted, %lld now); reloading",
                 rowCount_, indexPaths.size(), now);
        reloadData();
        return;
    }
    // Counts the deleted rows above a row, which is how far it moves up. With rows 2 and 4
    // deleted, row 5 has two above it and becomes row 3.
    const auto removedBefore = [&rows](long long row) {
        return static_cast<long long>(std::lower_bound(rows.begin(), rows.end(), row) -
                                      rows.begin());
    };
    std::map<long long, std::shared_ptr<UITableViewCell>> moved;
    bool fading = false;
    for (auto& [row, cell] : shown_) {
        if (std::binary_search(rows.begin(), rows.end(), row)) {
            const bool fade = animation != UITableViewRowAnimation::none &&
                              UIView::areAnimationsEnabled() && cell->widget()->isVisible();
            if (!fade) {
                recycle(std::move(cell));
                continue;
            }
            QWidget* w = cell->widget();
            auto* effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
            // Puts the fading row at the bottom of the stack, so the rows closing the gap slide
            // over it.
            w->lower();
            auto* fadeOut = new QPropertyAnimation(effect, "opacity", a);
            fadeOut->setDuration(uikit::kAnimationMs);
            fadeOut->setStartValue(1.0);
            fadeOut->setEndValue(0.0);
            UITableViewCell* raw = cell.get();
            // fading_ now owns the cell, and the pointer above only serves to find it again. Since
            // layoutRows places shown_ alone, the fading cell stays where it was.
            fading_.push_back(std::move(cell));
            // Queued: removing the effect deletes the animation's target, which must wait
            // until the animation has stopped.
            QObject::connect(
                fadeOut, &QPropertyAnimation::finished, a,
                [this, raw] {
                    auto it = std::find_if(fading_.begin(), fading_.end(),
                                           [raw](const auto& c) { return c.get() == raw; });
                    if (it == fading_.end()) return;
                    auto done = std::move(*it);
                    fading_.erase(it);
                    // Without this the cell would come back from the queue still fully
                    // transparent.
                    done->widget()->setGraphicsEffect(nullptr);
                    recycle(std::move(done));
                },
                Qt::QueuedConnection);
            fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
            fading = true;
        } else {
            moved[row - removedBefore(row)] = std::move(cell);
        }
    }
    shown_ = std::move(moved);
    if (selectedRow_) {
        // A deleted selection is cleared; any other follows its row to the new number.
        if (std::binary_search(rows.begin(), rows.end(), *selectedRow_))
            selectedRow_.reset();
        else
            *selectedRow_ -= removedBefore(*selectedRow_);
    }
    // If the current row itself was deleted, the row that took its place becomes current, or the
    // last one if there is none below. Deleting row 4 of 5 gives min(4, 3) = 3, and deleting the
    // only row gives -1.
    if (currentRow_ >= 0) currentRow_ = std::min(currentRow_ - removedBefore(currentRow_), now - 1);
    rowCount_ = now;
    if (fading) {
        // The rows below slide up into the place of the fading ones.
        collapseBoundaries_.clear();
        // Turns each deleted row into a position in the new numbering. Deleting 2 and 4 gives
        // boundaries 2 and 3: old row 3, now 2, starts one row height lower, and old row 5, now 3,
        // starts two lower, so both begin exactly where they were.
        for (std::size_t k = 0; k < rows.size(); ++k)
            collapseBoundaries_.push_back(rows[k] - static_cast<long long>(k));
        // Two running animations would both write collapse_. The QPointer is null once an earlier
        // one has finished and deleted itself.
        if (collapseAnimation_) delete collapseAnimation_.data();
        auto* close = new QVariantAnimation(a);
        collapseAnimation_ = close;
        close->setDuration(uikit::kAnimationMs);
        close->setStartValue(1.0);
        close->setEndValue(0.0);
        close->setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(close, &QVariantAnimation::valueChanged, a, [this](const QVariant& v) {
            collapse_ = v.toDouble();
            layoutRows();
        });
        // Makes the layout at the end of this method draw the rows at their old places, from where
        // the animation closes the gap.
        collapse_ = 1;
        close->start(QAbstractAnimation::DeleteWhenStopped);
    }
    updateScrollRange();
    layoutRows();
}

// Reports the kept count without asking the data source, so it is 0 until a layout has fetched it.
long long UITableView::numberOfRowsInSection(long long section) const {
    return section == 0 && countKnown_ ? rowCount_ : 0;
}

// The map is ordered by row, which gives the order from top to bottom. Cells that are fading out
// are not included.
std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& [row, cell] : shown_) cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> paths;
    for (const auto& [row, cell] : shown_) paths.push_back(NSIndexPath{row, 0});
    return paths;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(
    const NSIndexPath& indexPath) const {
    if (indexPath.section != 0) return nullptr;
    auto it = shown_.find(indexPath.row);
    return it == shown_.end() ? nullptr : it->second;
}

// In content coordinates, without the scroll offset and without a check that the row exists: with
// rows of 44, row 3 starts at 132.
CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) const {
    auto* a = area(widget());
    const double width = a ? a->viewport()->width() : 0;
    return CGRectMake(0, static_cast<double>(indexPath.row) * rowHeight_, width, rowHeight_);
}

// Expects content coordinates, unlike rowAt, which takes a position in the viewport. The x value
// is not looked at.
std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    const long long row = static_cast<long long>(std::floor(point.y / rowHeight_));
    if (point.y < 0 || row >= rowCount_) return std::nullopt;
    return NSIndexPath{row, 0};
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (!selectedRow_) return std::nullopt;
    return NSIndexPath{*selectedRow_, 0};
}

// The scroll bar limits the value to its range, and a change comes back through scrollContentsBy,
// which lays out the rows.
void UITableView::setContentOffsetY(double y) {
    if (auto* a = area(widget()))
        a->verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
}

double UITableView::contentOffsetY() const {
    auto* a = area(widget());
    return a ? a->verticalScrollBar()->value() : 0;
}

std::optional<NSIndexPath> UITableView::indexPathForDeleteConfirmation() const {
    if (!deleteRow_) return std::nullopt;
    return NSIndexPath{*deleteRow_, 0};
}

// Null while a row is merely being dragged, even though part of the button may already be visible.
QAbstractButton* UITableView::deleteConfirmationButton() const {
    auto* a = area(widget());
    return a && deleteRow_ ? a->deleteButton : nullptr;
}

void UITableView::setCurrentRow(long long row) {
    if (row < 0 || row >= rowCount_) return;
    currentRow_ = row;
    // Scroll the row into view.
    auto* a = area(widget());
    const double top = static_cast<double>(row) * rowHeight_;
    if (!a->isVisible()) {
        // Cells are asked for once the table is on the screen, at its final size.
        laying_ = false;
        return;
    }
    const double offset = a->verticalScrollBar()->value();
    const double height = a->viewport()->height();
    if (top < offset)
        setContentOffsetY(top);
    else if (top + rowHeight_ > offset + height)
        setContentOffsetY(top + rowHeight_ - height);
    if (auto cell = cellForRowAtIndexPath({row, 0})) cell->setSelected(true);
    // Comes after the scrolling, because the layout that scrolling causes marks cells by
    // selectedRow_ alone and would undo the highlight of the current row.
    for (auto& [r, cell] : shown_) cell->setSelected(r == row || selectedRow_ == r);
}

// Selecting a row that is already selected tells the delegate again.
void UITableView::select(long long row) {
    if (row < 0 || row >= rowCount_) return;
    hideDelete();
    selectedRow_ = row;
    currentRow_ = row;
    for (auto& [r, cell] : shown_) cell->setSelected(r == row);
    // Holds the table through the delegate's call, in case that code gives up the last other
    // reference to it.
    auto keep = std::static_pointer_cast<UITableView>(weak_from_this().lock());
    uikit::keepUntilIdle(keep);
    if (auto d = delegate()) d->tableViewDidSelectRowAt(*this, NSIndexPath{row, 0});
}

// Checks that the row may be deleted and readies the shared button for it. swipeRow_ is set only
// on success, which revealDelete relies on to tell whether the button is ready.
bool UITableView::prepareSwipe(long long row) {
    auto ds = dataSource();
    if (!ds || !ds->implementsCommit() || !ds->tableViewCanEditRowAt(*this, NSIndexPath{row, 0}))
        return false;
    std::optional<std::string> title;
    if (auto d = delegate())
        title = d->tableViewTitleForDeleteConfirmationButtonForRowAt(*this, NSIndexPath{row, 0});
    auto* a = area(widget());
    QPushButton* button = a->deleteButton;
    button->setText(uikit::toQString(title.value_or("Delete")));
    button->setFont(uikit::toQFont(UIFont(15, false)));
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    // The button leaves 32 around its title but is at least 74 wide: a title of 60 gives 92, one
    // of 30 gives 74.
    button->resize(std::max(74, textWidth + 32), static_cast<int>(std::lround(rowHeight_)));
    swipeRow_ = row;
    return true;
}

void UITableView::setSwipeOffset(long long row, double offset) {
    swipeRow_ = row;
    swipeOffset_ = offset;
    layoutRows();
}

// After a swipe the row is already prepared and the check is skipped; from the keyboard it is
// prepared here, and the call ends if that is refused. The row then rests exactly one button width
// to the left.
void UITableView::revealDelete(long long row) {
    if (row < 0 || row >= rowCount_) return;
    if (swipeRow_ != row && !prepareSwipe(row)) return;
    deleteRow_ = row;
    swipeRow_.reset();
    swipeOffset_ = -area(widget())->deleteButton->width();
    currentRow_ = row;
    layoutRows();
}

void UITableView::hideDelete() {
    // Called on many inputs with nothing open, so it returns before the cost of a layout.
    if (!deleteRow_ && !swipeRow_) return;
    deleteRow_.reset();
    swipeRow_.reset();
    swipeOffset_ = 0;
    layoutRows();
}

// Asks the data source to delete but removes no row itself; the row goes when
// deleteRowsAtIndexPaths or reloadData is called.
void UITableView::commitDelete() {
    if (!deleteRow_) return;
    // Copied first, because hideDelete clears deleteRow_.
    const long long row = *deleteRow_;
    hideDelete();
    auto keep = std::static_pointer_cast<UITableView>(weak_from_this().lock());
    uikit::keepUntilIdle(keep);
    if (auto ds = dataSource())
        ds->tableViewCommit(*this, UITableViewCellEditingStyle::deleteStyle, NSIndexPath{row, 0});
}
