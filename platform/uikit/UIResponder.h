#pragma once

// Objects that take part in event handling. A press that no control takes travels up the
// responder chain: a view, then its controller (for a controller's root view) or its
// superview, then the window, the application and the application's delegate.

#include <memory>
#include <set>

#include "UIKitTypes.h"
#include "platform/foundation/NSObject.h"

class UIView;

// One finger (here: the mouse) on the screen.
class UITouch : public NSObject {
  public:
    UITouch(std::weak_ptr<UIView> view, CGPoint locationInWindow)
        : view_(std::move(view)), locationInWindow_(locationInWindow) {}

    // The view the press landed on.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    // The location in the coordinates of `view`; the window's when `view` is null.
    CGPoint locationInView(const UIView* view) const;
    long long tapCount() const { return 1; }

  private:
    std::weak_ptr<UIView> view_;
    CGPoint locationInWindow_;
};

class UIEvent : public NSObject {
  public:
    explicit UIEvent(std::set<std::shared_ptr<UITouch>> touches) : touches_(std::move(touches)) {}
    const std::set<std::shared_ptr<UITouch>>& allTouches() const { return touches_; }

  private:
    std::set<std::shared_ptr<UITouch>> touches_;
};

class UIResponder : public NSObject {
  public:
    // The next object of the responder chain; null at its end.
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Touches began on the view of this responder or of one before it in the chain; the
    // default hands them to the next responder.
    virtual void touchesBegan(const std::set<std::shared_ptr<UITouch>>& touches, UIEvent* event);
};
