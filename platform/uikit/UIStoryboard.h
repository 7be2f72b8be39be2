#pragma once

// Storyboards are written in code: each registers under its name a definition of its scenes
// (a controller class by runtime name, made through "initWithCoder:", and a function that
// builds the scene's views, connects its outlets and actions, and sets up its tables) and of
// its segues. Everything between a storyboard and its controllers goes by the object runtime.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIButton.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "platform/foundation/NSBundle.h"

class UIStoryboardSegue : public NSObject {
  public:
    UIStoryboardSegue(std::optional<std::string> identifier,
                      std::shared_ptr<UIViewController> source,
                      std::shared_ptr<UIViewController> destination);

    const std::optional<std::string>& identifier() const { return identifier_; }
    std::shared_ptr<UIViewController> sourceViewController() const { return source_; }
    std::shared_ptr<UIViewController> destinationViewController() const { return destination_; }

    // A modal segue: the source presents the destination, animated.
    virtual void perform();

  private:
    std::optional<std::string> identifier_;
    std::shared_ptr<UIViewController> source_;
    std::shared_ptr<UIViewController> destination_;
};

struct UIStoryboardScene {
    std::string identifier;           // the scene's storyboard identifier
    std::string controllerClassName;  // runtime name of the controller's class
    // Builds the root view for `controller`: its subviews, outlets, actions and tables.
    std::function<std::shared_ptr<UIView>(UIViewController& controller)> buildView;
};

struct UIStoryboardSegueDefinition {
    std::string identifier;
    std::string sourceScene;
    std::string destinationScene;  // presented modally over the whole source
};

struct UIStoryboardDefinition {
    std::string initialScene;
    std::vector<UIStoryboardScene> scenes;
    std::vector<UIStoryboardSegueDefinition> segues;
};

class UIStoryboard : public NSObject {
  public:
    // The storyboard registered under `name`; null for a name none is registered under.
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name,
                                                            NSBundle* bundle = nullptr);
    // Registers (or replaces) a storyboard; storyboards register during static initialisation.
    static void registerStoryboard(std::string name, std::function<UIStoryboardDefinition()> make);

    explicit UIStoryboard(std::string name, UIStoryboardDefinition definition);

    const std::string& name() const { return name_; }
    const std::string& initialSceneIdentifier() const { return definition_.initialScene; }
    // A new controller of the initial scene, or of the named one; null when the class is not
    // registered, has no "initWithCoder:", or yields nothing.
    std::shared_ptr<UIViewController> instantiateInitialViewController();
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(
        const std::string& identifier);

    // For scene builders: set an outlet by its setter selector with the view's exact type.
    // False when the controller does not answer the setter.
    template <class V>
    static bool connectOutlet(UIViewController& controller, const std::string& setter,
                              const std::shared_ptr<V>& view) {
        return sendSetter(controller, setter, std::any(view));
    }
    // Sends `selector` to the controller when the button is clicked.
    static void connectAction(UIButton& button, UIViewController& controller, std::string selector);
    // Makes the controller the table's data source and delegate, as far as it is one.
    static void connectTable(UITableView& table, UIViewController& controller);

    // For UIViewController: the segue definition for a scene, if any.
    const UIStoryboardSegueDefinition* segueNamed(const std::string& sourceScene,
                                                  const std::string& identifier) const;
    const UIStoryboardScene* sceneNamed(const std::string& identifier) const;

  private:
    static bool sendSetter(UIViewController& controller, const std::string& setter, std::any value);

    std::string name_;
    UIStoryboardDefinition definition_;
};
