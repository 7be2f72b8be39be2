// Lays out each scene of the app offscreen, with the app's own controllers and storyboard,
// and writes a PNG of each: the lists screen, an open list, a row offering deletion, and
// the "New List" alert. Usage: larderly_render <output folder>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "platform/skyvault/Skyvault.h"
#include "platform/uikit/UIKit.h"

namespace {

bool save(UIWindow& window, const QString& folder, const char* name) {
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromUtf8(name) + ".png");
    if (!window.widget()->grab().save(path)) {
        std::fprintf(stderr, "larderly_render: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QWidget* tableViewport(const std::shared_ptr<UIViewController>& controller) {
    for (QWidget* w : controller->view()->widget()->findChildren<QWidget*>())
        if (dynamic_cast<UITableView*>(UIView::viewOfWidget(w)))
            return w->findChild<QWidget*>("qt_scrollarea_viewport");
    return nullptr;
}

QWidget* buttonTitled(const std::shared_ptr<UIViewController>& controller,
                      const std::string& title) {
    for (QWidget* w : controller->view()->widget()->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<UIButton*>(UIView::viewOfWidget(w));
            button && button->currentTitle() == title)
            return w;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: larderly_render <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // A first start in a folder of its own, and no database service: writes go nowhere.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    skyvault::App::setConfigurationFile(data.filePath("no-service.plist").toStdString());

    QApplication app(argc, argv);
    UIView::setAnimationsEnabled(false);
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    if (!storyboard) {
        std::fprintf(stderr, "larderly_render: no storyboard Main\n");
        return 1;
    }
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(storyboard->instantiateInitialViewController());
    auto lists = window->rootViewController();
    if (!lists) {
        std::fprintf(stderr, "larderly_render: the lists scene could not be made\n");
        return 1;
    }
    window->makeKeyAndVisible();
    bool ok = save(*window, folder, "lists");

    // Open the first list.
    if (QWidget* viewport = tableViewport(lists))
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 30));
    if (auto items = lists->presentedViewController()) {
        // Type an item with a long name, and mark it purchased.
        for (QWidget* w : items->view()->widget()->findChildren<QLineEdit*>()) {
            QTest::mouseClick(w, Qt::LeftButton);
            QTest::keyClicks(w, "Oat milk, the barista kind in the blue carton");
            QTest::keyClick(w, Qt::Key_Return);
        }
        if (QWidget* viewport = tableViewport(items))
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 120));
        ok = save(*window, folder, "items") && ok;
        // Drag the first item to the left: its delete button shows.
        if (QWidget* viewport = tableViewport(items)) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 24));
            for (int x = 280; x >= 150; x -= 10) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x, 24),
                                 viewport->mapToGlobal(QPointF(x, 24)), Qt::NoButton,
                                 Qt::LeftButton, {});
                QApplication::sendEvent(viewport, &move);
            }
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(150, 24));
            ok = save(*window, folder, "items-delete") && ok;
        }
        items->dismissViewControllerAnimated(false, nullptr);
    } else {
        std::fprintf(stderr, "larderly_render: the items scene did not open\n");
        ok = false;
    }

    // The "New List" alert.
    if (QWidget* plus = buttonTitled(lists, "+")) QTest::mouseClick(plus, Qt::LeftButton);
    if (lists->presentedViewController()) {
        ok = save(*window, folder, "new-list-alert") && ok;
        lists->dismissViewControllerAnimated(false, nullptr);
    } else {
        std::fprintf(stderr, "larderly_render: the New List alert did not show\n");
        ok = false;
    }
    window.reset();
    lists.reset();
    QCoreApplication::processEvents();
    return ok ? 0 : 1;
}
