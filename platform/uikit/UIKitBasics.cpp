/*
 * Implements the layer's colours, fonts and touches, and the helpers through which its views deal
 * with Qt. Values are converted here before they reach widgets, views go on and off the screen
 * with placeOver() and takeOffScreen(), and objects that must outlive the current event go to
 * keepUntilIdle(). Those objects share one list, which drainPending() empties from a queued call
 * or at application shutdown. The list and its flag have no lock, so all of this belongs on the
 * GUI thread.
 */
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <vector>

#include "UIColor.h"
#include "UIFont.h"
#include "UIKitPrivate.h"
#include "UIResponder.h"
#include "UIView.h"

// Colours and fonts.

std::shared_ptr<UIColor> UIColor::colorWithRedGreenBlueAlpha(double red, double green, double blue,
                                                             double alpha) {
    return std::make_shared<UIColor>(red, green, blue, alpha);
}
std::shared_ptr<UIColor> UIColor::colorWithWhiteAlpha(double white, double alpha) {
    return std::make_shared<UIColor>(white, white, white, alpha);
}
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhiteAlpha(1.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhiteAlpha(2.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhiteAlpha(1, 1); }
std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhiteAlpha(0, 1); }
// Black with alpha 0, so it does not compare equal to a transparent white.
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhiteAlpha(0, 0); }

std::shared_ptr<UIFont> UIFont::systemFontOfSize(double points) {
    return std::make_shared<UIFont>(points, false);
}
std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(double points) {
    return std::make_shared<UIFont>(points, true);
}

// Touches and the responder chain.

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view || !view->widget() || !view->widget()->window()) return locationInWindow_;
    // The mapping works on whole pixels, so the point is rounded first. With the view at (20, 100)
    // in its window, a press at (30.4, 150.6) becomes (30, 151) and then (10, 51).
    const QPoint p = view->widget()->mapFrom(
        view->widget()->window(), QPoint(static_cast<int>(std::lround(locationInWindow_.x)),
                                         static_cast<int>(std::lround(locationInWindow_.y))));
    return CGPoint{static_cast<double>(p.x()), static_cast<double>(p.y())};
}

void UIResponder::touchesBegan(const std::set<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesBegan(touches, event);
}

namespace uikit {

QColor toQColor(const UIColor& c) {
    return QColor::fromRgbF(c.red(), c.green(), c.blue(), c.alpha());
}
QColor toQColor(const std::shared_ptr<UIColor>& c, const QColor& fallback) {
    return c ? toQColor(*c) : fallback;
}

// Starts from the application font, which supplies the face. The size is rounded and kept at 1 or
// more, since Qt rejects a pixel size of 0: 16.5 gives 17 and 0.3 gives 1.
QFont toQFont(const UIFont& font) {
    QFont f = QApplication::font();
    // One point of the app's layout is one device-independent pixel.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSize()))));
    f.setBold(font.isBold());
    return f;
}
QFont toQFont(const std::shared_ptr<UIFont>& font, double fallbackPoints) {
    if (font) return toQFont(*font);
    return toQFont(UIFont(fallbackPoints, false));
}

QString toQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
std::string fromQString(const QString& text) { return text.toUtf8().toStdString(); }

Qt::Alignment toQtAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignment::center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case NSTextAlignment::right:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

namespace {
std::vector<std::shared_ptr<const void>>& pending() {
    static std::vector<std::shared_ptr<const void>> objects;
    return objects;
}
bool drainScheduled = false;
}  // namespace

void atToolkitShutdown(void (*routine)()) {
    // Post routines run once, when the application object that was current goes; a later
    // application object needs them again.
    static std::vector<std::pair<void (*)(), const QCoreApplication*>> registered;
    const QCoreApplication* current = QCoreApplication::instance();
    // keepUntilIdle() comes here for each object it keeps; without this check the list would grow
    // with every one of them.
    for (const auto& [r, app] : registered)
        if (r == routine && app == current && current) return;
    registered.emplace_back(routine, current);
    qAddPostRoutine(routine);
}

void drainPending() {
    drainScheduled = false;
    // Releasing one object may hand over others; release until nothing is left.
    while (!pending().empty()) {
        // Swapped out first, because a destructor run by clear() may call keepUntilIdle(), which
        // appends to pending() and must not touch the vector being cleared.
        std::vector<std::shared_ptr<const void>> batch;
        batch.swap(pending());
        batch.clear();
    }
}

void keepUntilIdle(std::shared_ptr<const void> object) {
    if (!object) return;
    pending().push_back(std::move(object));
    atToolkitShutdown(&drainPending);
    // One queued call serves all objects kept before it runs: three calls in one click handler
    // post one drain.
    if (!drainScheduled && QCoreApplication::instance()) {
        drainScheduled = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                drainScheduled = false;
                drainPending();
            },
            Qt::QueuedConnection);
    }
}

namespace {
// Keeps a widget the size of its container.
class FillFilter : public QObject {
  public:
    // The filled widget is the parent, so the filter is deleted along with it.
    FillFilter(QWidget* container, QWidget* filled)
        : QObject(filled), container_(container), filled_(filled) {
        container->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A resize event arrives after the container has its new size, so rect() is current. The
        // parent check stops a filter whose widget has moved elsewhere.
        if (watched == container_ && event->type() == QEvent::Resize && filled_ &&
            filled_->parentWidget() == container_)
            filled_->setGeometry(container_->rect());
        return false;
    }

  private:
    QPointer<QWidget> container_;
    QPointer<QWidget> filled_;
};
// Filters carry no meta-object of their own, so they are told apart by their C++ type.
void removeFillFilters(QWidget* w) {
    // Copied, as deleting a child changes the parent's own list.
    const QObjectList children = w->children();
    for (QObject* child : children)
        if (dynamic_cast<FillFilter*>(child)) delete child;
}
}  // namespace

void placeOver(QWidget* container, UIView& view) {
    QWidget* w = view.widget();
    if (!w || !container) return;
    removeFillFilters(w);
    w->setParent(container);
    w->setGeometry(container->rect());
    new FillFilter(container, w);
    w->raise();
    // setParent() hides the widget, so it needs show() even if it was visible before.
    w->show();
}

void dropFocusWithin(QWidget* w) {
    // Qt would hand the focus on to the next field; off the screen, nothing is typed into.
    if (QWidget* focus = QApplication::focusWidget();
        focus && w && (focus == w || w->isAncestorOf(focus)))
        focus->clearFocus();
}

void takeOffScreen(UIView& view) {
    QWidget* w = view.widget();
    if (!w) return;
    // Comes before hide(), because hiding the focused widget would itself move the focus on.
    dropFocusWithin(w);
    w->hide();
    removeFillFilters(w);
    // With no parent, the widget is not deleted along with its old container.
    w->setParent(nullptr);
}

}  // namespace uikit
