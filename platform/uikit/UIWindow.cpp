/*
 * Backs the app's window with a Qt top-level widget and keeps the root controller's view on it.
 * Control runs two ways: changes of focus and window state come up from Qt and are passed to the
 * application, while the root controller's view is loaded and put on the widget as the window is
 * shown. A root set earlier is not placed until then; one set on a visible window is placed at
 * once.
 */
#include "UIWindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "UIApplication.h"
#include "UIKitPrivate.h"
#include "platform/foundation/NSBundle.h"

namespace {

// The top-level widget: reports focus, minimise and restore to the application when it is
// the application's window.
class UIWindowWidget : public QWidget {
  public:
    UIWindowWidget() {
        setAttribute(Qt::WA_DeleteOnClose, false);
        resize(static_cast<int>(UIWindow::phoneWidth), static_cast<int>(UIWindow::phoneHeight));
    }

  protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        UIApplication& app = UIApplication::sharedApplication();
        // Events that arrive while this is not the key window, as when it is still being built,
        // are not reported.
        if (!app.keyWindow() || app.keyWindow()->widget() != this) return;
        if (event->type() == QEvent::ActivationChange) {
            if (isActiveWindow())
                app.windowActivated();
            else
                app.windowDeactivated();
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
            const bool minimized = windowState() & Qt::WindowMinimized;
            // Old and new state are compared, so a change such as maximising, with the minimised
            // bit equal on both sides, reports nothing.
            if (minimized && !wasMinimized)
                app.windowMinimized();
            else if (!minimized && wasMinimized)
                app.windowRestored();
        }
    }
};

}  // namespace

UIWindow::UIWindow() : UIView(static_cast<QWidget*>(new UIWindowWidget)) {
    widget()->setWindowTitle(uikit::toQString(
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleName").value_or("Larderly")));
    setBackgroundColor(UIColor::whiteColor());
}

UIWindow::~UIWindow() {
    if (root_ && root_->view_) uikit::takeOffScreen(*root_->view_);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (root_ == controller) return;
    // Reads view_ rather than view(), which would load a view just to remove it.
    if (root_ && root_->view_) uikit::takeOffScreen(*root_->view_);
    root_ = std::move(controller);
    if (root_ && widget()->isVisible()) placeControllerView(*root_);
}

void UIWindow::placeControllerView(UIViewController& controller) {
    if (auto view = controller.view()) uikit::placeOver(widget(), *view);
}

void UIWindow::makeKeyAndVisible() {
    // Placed before show(), so that the view is loaded and in position ahead of viewDidAppear.
    if (root_) placeControllerView(*root_);
    widget()->show();
    widget()->raise();
    widget()->activateWindow();
    if (root_) root_->viewDidAppear(false);
}

UIResponder* UIWindow::nextResponder() const { return &UIApplication::sharedApplication(); }
