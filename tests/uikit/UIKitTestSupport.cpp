/*
 * Keeps one QApplication alive around all tests through a Google Test environment that is
 * registered during static initialisation, with view animations switched off. A host shows a
 * controller in a window and drains the event queue after showing it and again after releasing it.
 */
#include "UIKitTestSupport.h"

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must outlive this function.
        static int argc = 1;
        static char name[] = "uikit_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        UIView::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // Pending deletes need the application, so they run before it goes.
        uikit_test::settle();
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

namespace uikit_test {

void settle() {
    // One pass can queue more work for the next, so it runs three times.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void drag(QWidget* widget, QPoint from, QPoint to, int steps) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        // With 12 steps from x 0 to 120 the moves land on 10, 20 and so on, the last exactly on
        // `to`.
        const QPointF p = QPointF(from) + QPointF(to - from) * (double(i) / steps);
        QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

QWidget* viewportOf(UITableView& table) {
    return table.widget()->findChild<QWidget*>("qt_scrollarea_viewport");
}

Host::Host(std::shared_ptr<UIViewController> root) : window(std::make_shared<UIWindow>()) {
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    settle();
}

Host::~Host() {
    window.reset();
    settle();
}

}  // namespace uikit_test
