/*
 * Loads a controller's view on first use, presents one controller over another, dismisses it, and
 * follows storyboard segues. A presenter holds its presented controller strongly, and that one
 * points back weakly, so a stack of presentations is a chain owned from the bottom. Presenting and
 * dismissing each have two halves: the public method checks the request and arranges the views,
 * and a finish method runs either directly or when the animation ends. Between the halves,
 * transitioning_ on the presenter turns away further presentations and dismissals by it.
 */
#include "UIViewController.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include "UIKitPrivate.h"
#include "UIStoryboard.h"
#include "UIWindow.h"

namespace {

// Slides a full-screen controller's view up from the bottom, or fades an over-full-screen
// one in; `in` false runs it backwards. Calls `done` when finished.
void animate(UIView& view, bool fullScreen, bool in, std::function<void()> done) {
    QWidget* w = view.widget();
    // A view without a parent widget has nothing to move within, so the change completes at once,
    // before this function returns.
    if (!w || !w->parentWidget()) {
        done();
        return;
    }
    // The animation belongs to the window, not to the view it moves: `done` may take that
    // view off screen, and the animation must not go with it while it is still finishing.
    QObject* owner = w->window();
    QPropertyAnimation* animation = nullptr;
    if (fullScreen) {
        // In a parent 800 high the view slides from (0, 800) to (0, 0), and the other way when
        // leaving.
        const QPoint shown(0, 0), below(0, w->parentWidget()->height());
        animation = new QPropertyAnimation(w, "pos", owner);
        animation->setStartValue(in ? below : shown);
        animation->setEndValue(in ? shown : below);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        // The widget takes ownership of the effect and deletes it when it is replaced or removed.
        auto* effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
        animation = new QPropertyAnimation(effect, "opacity", owner);
        animation->setStartValue(in ? 0.0 : 1.0);
        animation->setEndValue(in ? 1.0 : 0.0);
    }
    animation->setDuration(uikit::kAnimationMs);
    // Queued, so that it runs once the animation has stopped and let go of its target.
    QPointer<QWidget> moved(w);
    QObject::connect(
        animation, &QPropertyAnimation::finished, owner,
        [moved, done = std::move(done)] {
            // The widget may be gone by the time this queued call runs. Removing the effect ends
            // the opacity drawing; after a slide there is none to remove. The callback runs in
            // either case, because it is what clears transitioning_.
            if (moved) moved->setGraphicsEffect(nullptr);
            done();
        },
        Qt::QueuedConnection);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Initialising this reference performs the registration during static initialisation; nothing in
// this file reads it afterwards.
[[maybe_unused]] const ObjCClass& responderRegistration =
    ClassTable<UIResponder>("UIResponder", "NSObject")
        .method("becomeFirstResponder", &UIResponder::becomeFirstResponder)
        .method("resignFirstResponder", &UIResponder::resignFirstResponder)
        .method("touchesBegan:withEvent:", &UIResponder::touchesBegan)
        .done();

[[maybe_unused]] const ObjCClass& controllerRegistration =
    ClassTable<UIViewController>("UIViewController", "UIResponder")
        .classMethod(
            "initWithCoder:", [](NSCoder* c) -> id { return UIViewController::initWithCoder(*c); })
        .classMethod("initWithNibName:bundle:",
                     [](std::optional<std::string> nib, NSBundle* bundle) -> id {
                         return UIViewController::initWithNibName(std::move(nib), bundle);
                     })
        .method("viewDidLoad", &UIViewController::viewDidLoad)
        .method("viewDidAppear:", &UIViewController::viewDidAppear)
        .method("prepareForSegue:sender:", &UIViewController::prepare)
        .method("performSegueWithIdentifier:sender:", &UIViewController::performSegueWithIdentifier)
        .done();

}  // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() {
    // The view is shared and may outlive its controller, so its plain back pointer has to be
    // cleared.
    if (view_) view_->viewController_ = nullptr;
    if (presented_) {
        presented_->presenting_.reset();
        // Without its presenter there is nobody left to dismiss the presented view, so it leaves
        // the screen here.
        if (presented_->view_) uikit::takeOffScreen(*presented_->view_);
    }
}

std::shared_ptr<UIViewController> UIViewController::initWithCoder(NSCoder& coder) {
    return superInitWithCoder(std::shared_ptr<UIViewController>(new UIViewController()), coder);
}

std::shared_ptr<UIViewController> UIViewController::initWithNibName(
    std::optional<std::string> nibName, NSBundle* bundle) {
    return superInitWithNibName(std::shared_ptr<UIViewController>(new UIViewController()),
                                std::move(nibName), bundle);
}

bool UIViewController::initBaseWithCoder(NSCoder&) { return true; }

bool UIViewController::initBaseWithNibName(const std::optional<std::string>& nibName, NSBundle*) {
    nibName_ = nibName;
    return true;
}

// The loading_ flag stops recursion: a loadView that calls view() gets whatever is set so far,
// possibly null, instead of starting a second load. Outside of loading the result is not null,
// since a plain white view fills in when loadView sets none.
std::shared_ptr<UIView> UIViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) {
            auto plain = std::make_shared<UIView>();
            plain->setBackgroundColor(UIColor::whiteColor());
            setView(plain);
        }
        loading_ = false;
        // Called only after view_ is set, so an override can use view() without loading again.
        viewDidLoad();
    }
    return view_;
}

// Leaves view_ unset when there is no storyboard, no such scene or no builder for it; view() then
// supplies the plain view.
void UIViewController::loadView() {
    if (storyboard_)
        if (const UIStoryboardScene* scene = storyboard_->sceneNamed(sceneIdentifier_);
            scene && scene->buildView)
            setView(scene->buildView(*this));
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view may live on elsewhere and must stop naming this controller as its next
    // responder.
    if (view_) view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->viewController_ = this;
}

UIWindow* UIViewController::hostWindow() const {
    // Climbs through the presenters, because a controller's own view may not be loaded or in a
    // window yet. It reads view_ rather than view(), so that asking for the window never loads a
    // view.
    for (const UIViewController* c = this; c; c = c->presenting_.lock().get())
        if (c->view_)
            if (UIWindow* w = c->view_->window()) return w;
    return nullptr;
}

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller,
                                             bool animated, std::function<void()> completion) {
    if (!controller || controller.get() == this) return;
    // A controller presents one other at a time; to stack more, the presented controller presents
    // the next.
    if (presented_ || transitioning_) {
        qWarning("UIViewController: already presenting a controller; the presentation is ignored");
        return;
    }
    if (controller->presenting_.lock()) {
        qWarning("UIViewController: the controller is already presented");
        return;
    }
    auto self = std::static_pointer_cast<UIViewController>(weak_from_this().lock());
    // Linked before the view is loaded, so that viewDidLoad of the new controller can already
    // reach the window through its presenter.
    presented_ = controller;
    controller->presenting_ = self;
    // The container: the window, or the top-level widget of this controller's view.
    QWidget* container = nullptr;
    if (UIWindow* w = hostWindow())
        container = w->widget();
    else if (view() && view()->widget())
        container = view()->widget()->window();
    std::shared_ptr<UIView> presentedView = controller->view();
    if (!presentedView) return;
    uikit::placeOver(container, *presentedView);
    const bool fullScreen =
        controller->modalPresentationStyle() == UIModalPresentationStyle::fullScreen;
    // With no animation, or a container that is not visible, the completion runs before this
    // method returns.
    if (animated && UIView::areAnimationsEnabled() && container && container->isVisible()) {
        transitioning_ = true;
        // The callback holds both controllers, so neither is destroyed while the view is moving.
        animate(*presentedView, fullScreen, true,
                [self, controller, animated, completion = std::move(completion)]() mutable {
                    self->transitioning_ = false;
                    self->finishPresentation(controller, animated, std::move(completion));
                });
    } else {
        finishPresentation(controller, animated, std::move(completion));
    }
}

void UIViewController::finishPresentation(std::shared_ptr<UIViewController> presented,
                                          bool animated, std::function<void()> completion) {
    // The link may have been cut during the animation, when a controller lower in the stack was
    // dismissed and took this presentation with it. Neither viewDidAppear nor the completion runs
    // then.
    if (presented_ != presented) return;
    const bool fullScreen =
        presented->modalPresentationStyle() == UIModalPresentationStyle::fullScreen;
    // A full-screen presentation takes the presenter's view off the screen.
    if (fullScreen && view_ && view_->widget() && presented->view_ &&
        view_->widget() != presented->view_->widget()->parentWidget()) {
        // Dropped first because Qt passes the focus of a widget being hidden on to another one.
        // The test above spares a view that is itself the container, since hiding it would hide
        // the presented view inside it.
        uikit::dropFocusWithin(view_->widget());
        view_->widget()->hide();
    }
    presented->viewDidAppear(animated);
    if (completion) completion();
}

void UIViewController::dismissViewControllerAnimated(bool animated,
                                                     std::function<void()> completion) {
    // A controller that presents another dismisses that one; otherwise it is dismissed by its own
    // presenter. With A presenting B and B presenting C, a call on B or on C removes C, and a call
    // on A removes both B and C.
    std::shared_ptr<UIViewController> presenter =
        presented_ ? std::static_pointer_cast<UIViewController>(weak_from_this().lock())
                   : presenting_.lock();
    if (!presenter || !presenter->presented_ || presenter->transitioning_) return;
    auto presented = presenter->presented_;
    // The dismissed controllers may be running the event handler that asked for this.
    uikit::keepUntilIdle(presented);
    uikit::keepUntilIdle(presenter);
    // Controllers that the dismissed one presents go with it.
    for (auto c = presented; c->presented_;) {
        // Copied before the link is reset, which may drop the last other reference to it.
        auto next = c->presented_;
        uikit::keepUntilIdle(next);
        if (next->view_) uikit::takeOffScreen(*next->view_);
        next->presenting_.reset();
        c->presented_.reset();
        c = next;
    }
    const bool fullScreen =
        presented->modalPresentationStyle() == UIModalPresentationStyle::fullScreen;
    // A full-screen presentation hid the presenter's view. It is shown before the animation starts
    // so that it is uncovered as the other slides away, and the raise below keeps the departing
    // view in front.
    if (presenter->view_ && presenter->view_->widget()) presenter->view_->widget()->show();
    if (presented->view_ && presented->view_->widget()) presented->view_->widget()->raise();
    const bool visible =
        presented->view_ && presented->view_->widget() && presented->view_->widget()->isVisible();
    if (animated && UIView::areAnimationsEnabled() && visible) {
        presenter->transitioning_ = true;
        animate(*presented->view_, fullScreen, false,
                [presenter, presented, completion = std::move(completion)]() mutable {
                    presenter->transitioning_ = false;
                    presenter->finishDismissal(presented, std::move(completion));
                });
    } else {
        presenter->finishDismissal(presented, std::move(completion));
    }
}

void UIViewController::finishDismissal(std::shared_ptr<UIViewController> presented,
                                       std::function<void()> completion) {
    // As in finishPresentation, the link may have been cut while the animation ran; the cleanup
    // has then been done already.
    if (presented_ != presented) return;
    if (presented->view_) uikit::takeOffScreen(*presented->view_);
    // Both links are cleared before viewDidAppear and the completion run, so either of them can
    // present another controller straight away.
    presented_.reset();
    presented->presenting_.reset();
    // Back in view after a full-screen presentation; an alert never took it off.
    if (presented->modalPresentationStyle() == UIModalPresentationStyle::fullScreen)
        viewDidAppear(true);
    if (completion) completion();
}

void UIViewController::performSegueWithIdentifier(const std::string& identifier, std::any sender) {
    // Segues are looked up by scene as well as by identifier, so a controller that did not come
    // from a storyboard has none and only logs a warning.
    const UIStoryboardSegueDefinition* definition =
        storyboard_ ? storyboard_->segueNamed(sceneIdentifier_, identifier) : nullptr;
    if (!definition) {
        qWarning("UIViewController: no segue \"%s\" from this scene", identifier.c_str());
        return;
    }
    auto storyboard = storyboard_;  // the segue may outlive a change of ours
    auto destination =
        storyboard->instantiateViewControllerWithIdentifier(definition->destinationScene);
    if (!destination) {
        qWarning("UIViewController: the segue \"%s\" could not make its destination",
                 identifier.c_str());
        return;
    }
    auto self = std::static_pointer_cast<UIViewController>(weak_from_this().lock());
    auto segue = std::make_shared<UIStoryboardSegue>(identifier, self, destination);
    // The destination exists by now but is not yet on screen, which makes this the point where an
    // override can hand data to it.
    prepare(*segue, sender);
    segue->perform();
}

void UIViewController::prepare(UIStoryboardSegue&, const std::any&) {}

UIResponder* UIViewController::nextResponder() const {
    // The chain skips the controller's own view, which has already passed the event up to here. A
    // view without a superview leads to the window, found through the presenters if need be.
    if (view_ && view_->superview()) return view_->superview();
    return hostWindow();
}
