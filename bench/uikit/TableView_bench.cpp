// reloadData and scrolling of a 10 000-row table, each frame painted, beside a QListView over
// a QStringListModel showing the same texts. Run offscreen: QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <memory>

#include "platform/uikit/UIKit.h"

namespace {

// Both views get the same texts and the same size, and each benchmark builds its own Table or
// List, shows it and lets pending events run before the timing starts. In the loop a change is
// followed by repaint(), which paints at once instead of queueing, so each pass pays for its own
// frame. Rows supplies the table's cells and counts the requests, which shows how much work a
// frame causes. The widgets need a QApplication, so main makes it before running the benchmarks.
constexpr long long kRows = 10000;
constexpr int kWidth = 390, kHeight = 760;

class Rows : public NSObject, public UITableViewDataSource {
  public:
    std::vector<std::string> texts;
    long long asked = 0;
    long long tableViewNumberOfRowsInSection(UITableView&, long long) override {
        return static_cast<long long>(texts.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAt(UITableView& table,
                                                           const NSIndexPath& path) override {
        ++asked;
        auto cell = table.dequeueReusableCellWithIdentifier("cell", path);
        // A dequeued cell may have served another row, so its text is set on every request.
        cell->textLabel()->setText(texts[static_cast<std::size_t>(path.row)]);
        return cell;
    }
};

std::vector<std::string> texts() {
    std::vector<std::string> v;
    v.reserve(kRows);
    for (long long i = 0; i < kRows; ++i) v.push_back("Grocery item number " + std::to_string(i));
    return v;
}

struct Table {
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>();
    Table() {
        // The texts come first, so the table sees all the rows as soon as it gets its data source.
        rows->texts = texts();
        table->registerCellPrototype("cell", UITableViewCellStyle::defaultStyle);
        table->setDataSource(rows);
        table->widget()->resize(kWidth, kHeight);
        table->widget()->show();
        QCoreApplication::processEvents();
    }
    QWidget* viewport() const {
        // Finds the inner widget by the object name Qt gives to a scroll area's viewport; the rows
        // are painted there.
        return table->widget()->findChild<QWidget*>("qt_scrollarea_viewport");
    }
};

struct List {
    // Declared before the view, so it is destroyed after it and the view never outlives its model.
    QStringListModel model;
    QListView view;
    QStringList strings;
    List() {
        for (const auto& t : texts()) strings << QString::fromStdString(t);
        model.setStringList(strings);
        view.setModel(&model);
        // Lets the view measure one item and use that size for the rest, instead of measuring
        // 10000.
        view.setUniformItemSizes(true);
        view.resize(kWidth, kHeight);
        view.show();
        QCoreApplication::processEvents();
    }
};

void UITableView_reloadData(benchmark::State& state) {
    Table t;
    // Building and showing the table may already have asked for cells; starting from zero keeps
    // those out of the average. With 18000 requests in 1000 passes the counter reads 18.
    t.rows->asked = 0;
    for (auto _ : state) {
        t.table->reloadData();
        t.viewport()->repaint();
    }
    state.counters["cells asked per reload"] = benchmark::Counter(
        static_cast<double>(t.rows->asked) / static_cast<double>(state.iterations()));
    state.counters["cells made"] = static_cast<double>(t.table->numberOfCellsMade());
}
BENCHMARK(UITableView_reloadData)->Unit(benchmark::kMicrosecond);

void QListView_reset(benchmark::State& state) {
    List l;
    for (auto _ : state) {
        // Resets the model even though the texts are the same. The list is implicitly shared, so
        // passing it copies no strings.
        l.model.setStringList(l.strings);
        l.view.viewport()->repaint();
    }
}
BENCHMARK(QListView_reset)->Unit(benchmark::kMicrosecond);

// One frame: scroll by 37 points (wrapping at the end) and paint.
void UITableView_scrollFrame(benchmark::State& state) {
    Table t;
    t.rows->asked = 0;
    double offset = 0;
    // The largest offset that still fills the view: with rows 44 high it would be 10000 x 44 - 760
    // = 439240.
    const double end = kRows * t.table->rowHeight() - kHeight;
    for (auto _ : state) {
        offset += 37;
        if (offset > end) offset = 0;
        t.table->setContentOffsetY(offset);
        t.viewport()->repaint();
    }
    state.counters["cells asked per frame"] = benchmark::Counter(
        static_cast<double>(t.rows->asked) / static_cast<double>(state.iterations()));
    state.counters["cells made"] = static_cast<double>(t.table->numberOfCellsMade());
}
BENCHMARK(UITableView_scrollFrame)->Unit(benchmark::kMicrosecond);

void QListView_scrollFrame(benchmark::State& state) {
    List l;
    QScrollBar* bar = l.view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 37;
        // The bar's maximum already allows for the visible part, so nothing is subtracted here.
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        l.view.viewport()->repaint();
    }
}
BENCHMARK(QListView_scrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is made, so the default must be set before that;
    // a value already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UIView::setAnimationsEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
