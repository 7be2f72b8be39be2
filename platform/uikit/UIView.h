#pragma once

// A rectangle of the screen, drawn by a QWidget that it owns. The view hierarchy owns its
// subviews; each view's widget is a child of its superview's widget.

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "UIColor.h"
#include "UIResponder.h"

class QWidget;
class UIViewController;
class UIWindow;

class UIView : public UIResponder {
  public:
    // A plain view: its background colour, and a target for touches.
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;

    QWidget* widget() const;
    // The view whose widget this is, if any.
    static UIView* viewOfWidget(const QWidget* widget);

    void addSubview(std::shared_ptr<UIView> view);
    void removeFromSuperview();
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window this view is in, if any.
    UIWindow* window() const;

    void setFrame(CGRect frame);
    CGRect frame() const;
    CGRect bounds() const;
    void setHidden(bool hidden);
    bool isHidden() const;

    void setBackgroundColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }

    // Off: presses pass through this view to the one behind it.
    void setUserInteractionEnabled(bool enabled);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }

    // Lays out the subviews for the current bounds; runs the layout handler by default.
    virtual void layoutSubviews();
    // Layout in code: called with this view whenever its size changes.
    void setLayoutHandler(std::function<void(UIView&)> handler);

    UIResponder* nextResponder() const override;
    // The controller whose root view this is.
    UIViewController* viewController() const { return viewController_; }

    // Animations of presentation and row deletion; off makes every change take effect at once.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

  protected:
    // Subclasses hand in the widget that draws them; the view owns it from then on.
    explicit UIView(QWidget* widget);
    // Repaints the widget with the view's current state.
    void setNeedsDisplay();

  private:
    friend class UIViewController;

    void attachWidget(QWidget* widget);

    QPointer<QWidget> widget_;  // guarded: Qt may delete it with its parent widget
    UIView* superview_ = nullptr;
    UIViewController* viewController_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::shared_ptr<UIColor> backgroundColor_;
    std::function<void(UIView&)> layoutHandler_;
    bool userInteractionEnabled_ = true;
    bool hidden_ = false;
};
