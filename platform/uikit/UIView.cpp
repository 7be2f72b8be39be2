/*
 * Keeps a tree of shared views and a matching tree of Qt widgets in step. A view owns its widget,
 * and a property on the widget points back to the view, which is how event handlers find it.
 * Geometry is stored in the widget alone; the hierarchy, hidden flag and colour live in the view.
 * Changes of size come back as resize events, which a filter turns into layoutSubviews. Qt may
 * delete a widget along with its parent, so the guarded pointer is tested before use.
 */
#include "UIView.h"

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "UIKitPrivate.h"
#include "UIViewController.h"
#include "UIWindow.h"

namespace {

bool animationsEnabled = true;

// Runs the view's layout whenever its widget changes size.
class LayoutFilter : public QObject {
  public:
    // The widget is the filter's parent and deletes it; view_ is a plain pointer that the view's
    // destructor clears.
    LayoutFilter(QWidget* widget, UIView* view) : QObject(widget), view_(view) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The widget already has its new size here, so bounds() is current. Qt holds back the
        // resize event of a hidden widget until it is shown, and the layout waits with it.
        if (event->type() == QEvent::Resize && view_) view_->layoutSubviews();
        return false;
    }
    UIView* view_;
};

// The widget of a plain view: it draws its background and turns presses into touches.
class UIViewWidget : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        UIView* view = UIView::viewOfWidget(this);
        if (!view || !view->isUserInteractionEnabled()) {
            // An ignored press goes on to the parent widget, and so to the superview.
            event->ignore();
            return;
        }
        event->accept();
        // Held for the call: a touch may end the view's screen.
        auto self = std::static_pointer_cast<UIView>(view->weak_from_this().lock());
        uikit::keepUntilIdle(self);
        // Touches carry window coordinates: a press at (5, 8) in a view placed at (20, 100) in the
        // window is reported as (25, 108).
        const QPoint inWindow = mapTo(window(), event->position().toPoint());
        auto touch =
            std::make_shared<UITouch>(self, CGPoint{double(inWindow.x()), double(inWindow.y())});
        std::set<std::shared_ptr<UITouch>> touches{touch};
        UIEvent uiEvent(touches);
        view->touchesBegan(touches, &uiEvent);
    }
};

constexpr const char* kViewProperty = "larderlyUIView";

}  // namespace

UIView::UIView() : UIView(static_cast<QWidget*>(new UIViewWidget)) {}

UIView::UIView(CGRect frame) : UIView() { setFrame(frame); }

UIView::UIView(QWidget* widget) { attachWidget(widget); }

void UIView::attachWidget(QWidget* widget) {
    widget_ = widget;
    // Stored as a UIView pointer and cast back to that same type in viewOfWidget; a void pointer
    // made from a subclass pointer would not be sure to survive the round trip.
    widget->setProperty(kViewProperty, QVariant::fromValue<void*>(this));
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    new LayoutFilter(widget, this);
}

UIView::~UIView() {
    // Subviews held elsewhere outlive this view; they leave its widget first.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        uikit::takeOffScreen(*sub);
    }
    subviews_.clear();
    if (widget_) {
        // Deleting the widget can still send events. With the filter and the property cleared,
        // none of them reaches a view that is half destroyed.
        for (QObject* child : widget_->children())
            if (auto* filter = dynamic_cast<LayoutFilter*>(child)) filter->view_ = nullptr;
        widget_->setProperty(kViewProperty, QVariant());
        delete widget_.data();
    }
}

QWidget* UIView::widget() const { return widget_.data(); }

UIView* UIView::viewOfWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    const QVariant v = widget->property(kViewProperty);
    return v.isValid() ? static_cast<UIView*>(v.value<void*>()) : nullptr;
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    if (!view || view.get() == this) return;
    if (view->superview_ == this) {
        // Moves to the front, as UIKit does.
        if (view->widget_) view->widget_->raise();
        return;
    }
    auto keep = view;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    if (view->widget_ && widget_) {
        // setParent hides the widget, so its visibility has to be set again after the move.
        view->widget_->setParent(widget_);
        view->widget_->raise();
        view->widget_->setVisible(!view->hidden_);
    }
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const std::shared_ptr<UIView>& v) { return v.get() == this; });
    // Takes over the parent's reference before it is erased; that may be the last one, and the
    // view would be destroyed in the middle of this method.
    std::shared_ptr<UIView> keep;
    if (it != parent->subviews_.end()) {
        keep = *it;
        parent->subviews_.erase(it);
    }
    superview_ = nullptr;
    uikit::takeOffScreen(*this);
    // An event handler of this view's widget may be running.
    uikit::keepUntilIdle(keep);
}

UIWindow* UIView::window() const {
    if (!widget_) return nullptr;
    // Null when the topmost widget belongs to a plain view, as in a hierarchy that has not been
    // put in a window.
    return dynamic_cast<UIWindow*>(viewOfWidget(widget_->window()));
}

void UIView::setFrame(CGRect frame) {
    if (!widget_) return;
    // Qt geometry is whole numbers, so frame() returns rounded values: a width of 100.4 reads back
    // as 100, and a negative one as 0.
    widget_->setGeometry(static_cast<int>(std::lround(frame.origin.x)),
                         static_cast<int>(std::lround(frame.origin.y)),
                         std::max(0, static_cast<int>(std::lround(frame.size.width))),
                         std::max(0, static_cast<int>(std::lround(frame.size.height))));
}

CGRect UIView::frame() const {
    if (!widget_) return {};
    const QRect g = widget_->geometry();
    return CGRectMake(g.x(), g.y(), g.width(), g.height());
}

CGRect UIView::bounds() const {
    if (!widget_) return {};
    return CGRectMake(0, 0, widget_->width(), widget_->height());
}

void UIView::setHidden(bool hidden) {
    hidden_ = hidden;
    // Showing a widget without a parent would open it as a window of its own. The flag is kept,
    // and addSubview applies it later.
    if (widget_ && (widget_->parentWidget() || hidden)) widget_->setVisible(!hidden);
}

bool UIView::isHidden() const { return hidden_; }

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    backgroundColor_ = std::move(color);
    if (!widget_) return;
    QPalette pal = widget_->palette();
    if (backgroundColor_) {
        pal.setColor(QPalette::Window, uikit::toQColor(*backgroundColor_));
        widget_->setPalette(pal);
        // A fully transparent colour turns the fill off, so that what lies behind shows through.
        widget_->setAutoFillBackground(backgroundColor_->alpha() > 0);
    } else {
        widget_->setAutoFillBackground(false);
    }
    widget_->update();
}

void UIView::setUserInteractionEnabled(bool enabled) {
    userInteractionEnabled_ = enabled;
    // Qt applies this attribute to the widget's children as well, so the subviews stop receiving
    // presses too.
    if (widget_) widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void UIView::layoutSubviews() {
    if (layoutHandler_) layoutHandler_(*this);
}

void UIView::setLayoutHandler(std::function<void(UIView&)> handler) {
    layoutHandler_ = std::move(handler);
    // Run at once, since a view that already has its size may get no resize event to trigger the
    // first layout.
    layoutSubviews();
}

// The chain goes from a root view to its controller, from another view to its superview, and from
// a view without either to its window; the window itself ends it with null.
UIResponder* UIView::nextResponder() const {
    if (viewController_) return viewController_;
    if (superview_) return superview_;
    UIWindow* w = window();
    return w != this ? w : nullptr;
}

void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return animationsEnabled; }

void UIView::setNeedsDisplay() {
    if (widget_) widget_->update();
}
