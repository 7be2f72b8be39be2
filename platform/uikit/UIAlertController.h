#pragma once

// An alert: title, message, text fields and actions in a box over its presenter, which is
// dimmed beneath. Choosing an action closes the alert first, then runs the action's handler;
// after that the alert lets go of every action's handler, so a handler that holds the alert
// does not keep it alive.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UITextField.h"
#include "UIViewController.h"

class UIAlertAction : public NSObject {
  public:
    // An empty handler is none.
    static std::shared_ptr<UIAlertAction> actionWithTitle(
        std::optional<std::string> title, UIAlertActionStyle style,
        std::function<void(UIAlertAction&)> handler);
    UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style,
                  std::function<void(UIAlertAction&)> handler);

    const std::optional<std::string>& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    bool hasHandler() const { return static_cast<bool>(handler_); }

  private:
    friend class UIAlertController;

    std::optional<std::string> title_;
    UIAlertActionStyle style_;
    std::function<void(UIAlertAction&)> handler_;
};

class UIAlertController : public UIViewController {
  public:
    static std::shared_ptr<UIAlertController> alertControllerWithTitle(
        std::optional<std::string> title, std::optional<std::string> message,
        UIAlertControllerStyle preferredStyle);

    // Makes a text field, adds it below the message, and runs `configure` on it.
    void addTextFieldWithConfigurationHandler(std::function<void(UITextField&)> configure);
    std::vector<std::shared_ptr<UITextField>> textFields() const { return textFields_; }

    void addAction(std::shared_ptr<UIAlertAction> action);
    std::vector<std::shared_ptr<UIAlertAction>> actions() const { return actions_; }

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    UIAlertControllerStyle preferredStyle() const { return preferredStyle_; }

    // Chooses an action as a click on its button does: closes the alert, then runs the handler.
    void chooseAction(const std::shared_ptr<UIAlertAction>& action);

    void loadView() override;
    // The first text field, if any, takes the keyboard.
    void viewDidAppear(bool animated) override;

  private:
    UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                      UIAlertControllerStyle preferredStyle);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    UIAlertControllerStyle preferredStyle_;
    std::vector<std::shared_ptr<UITextField>> textFields_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    bool chosen_ = false;
};
