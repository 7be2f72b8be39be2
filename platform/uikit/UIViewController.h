#pragma once

// A screen: its view (loaded on first use, then `viewDidLoad`), modal presentation of other
// controllers over it, and the segues of the storyboard it came from.
//
// Subclasses are made by their own static initialisers, which run the base's:
//
//   std::shared_ptr<ViewController> ViewController::initWithCoder(NSCoder& coder) {
//       return superInitWithCoder(std::shared_ptr<ViewController>(new ViewController()), coder);
//   }

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UIResponder.h"
#include "UIView.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCoder.h"

class UIStoryboard;
class UIStoryboardSegue;
class UIWindow;

class UIViewController : public UIResponder {
  public:
    ~UIViewController() override;

    // The base initialisers, for a plain controller; subclasses use superInitWith...
    static std::shared_ptr<UIViewController> initWithCoder(NSCoder& coder);
    static std::shared_ptr<UIViewController> initWithNibName(std::optional<std::string> nibName,
                                                             NSBundle* bundle);

    // The root view, loaded (views made, outlets connected, then viewDidLoad) on first use.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Makes the root view; the default builds the storyboard scene, or else a plain view.
    virtual void loadView();
    void setView(std::shared_ptr<UIView> view);

    virtual void viewDidLoad() {}
    // The view has come into view: after presentation, and again when a controller that
    // covered it is dismissed.
    virtual void viewDidAppear(bool /*animated*/) {}

    // Shows `controller` over this one: full screen covers this controller's view, which
    // leaves the screen once the presentation is done; over full screen (alerts) keeps it
    // visible beneath. Presenting while already presenting does nothing.
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion);
    // Dismisses the controller this one presents, or, when it presents none, this one from its
    // presenter; the presenter's view comes back and its viewDidAppear runs.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const {
        return presenting_.lock();
    }
    void setModalPresentationStyle(UIModalPresentationStyle style) { presentationStyle_ = style; }
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }

    // Runs the storyboard segue of that identifier from this controller's scene: makes the
    // destination, calls prepare(segue, sender), then performs the segue. An identifier this
    // scene has no segue for does nothing (and warns).
    void performSegueWithIdentifier(const std::string& identifier, std::any sender);
    // prepare(for:sender:); the sender may be empty.
    virtual void prepare(UIStoryboardSegue& segue, const std::any& sender);

    std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_; }

    UIResponder* nextResponder() const override;

  protected:
    UIViewController();

    // The base part of init(coder:) and init(nibName:bundle:), run on a controller that a
    // subclass's initialiser has just made; nothing when the base cannot be initialised.
    template <class T>
    static std::shared_ptr<T> superInitWithCoder(std::shared_ptr<T> self, NSCoder& coder) {
        if (!self || !static_cast<UIViewController&>(*self).initBaseWithCoder(coder))
            return nullptr;
        return self;
    }
    template <class T>
    static std::shared_ptr<T> superInitWithNibName(std::shared_ptr<T> self,
                                                   std::optional<std::string> nibName,
                                                   NSBundle* bundle) {
        if (!self || !static_cast<UIViewController&>(*self).initBaseWithNibName(nibName, bundle))
            return nullptr;
        return self;
    }

  private:
    friend class UIStoryboard;
    friend class UIStoryboardSegue;
    friend class UIWindow;

    bool initBaseWithCoder(NSCoder& coder);
    bool initBaseWithNibName(const std::optional<std::string>& nibName, NSBundle* bundle);
    void finishPresentation(std::shared_ptr<UIViewController> presented, bool animated,
                            std::function<void()> completion);
    void finishDismissal(std::shared_ptr<UIViewController> presented,
                         std::function<void()> completion);
    UIWindow* hostWindow() const;

    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationStyle::fullScreen;
    std::shared_ptr<UIStoryboard> storyboard_;
    std::string sceneIdentifier_;
    std::optional<std::string> nibName_;
    bool transitioning_ = false;
    bool loading_ = false;
};
