#pragma once

// A one-line text field on a QLineEdit. A click on it makes it the first responder (editing
// begins); editing ends when it resigns, after asking its delegate, and then tells the
// delegate. The return key asks the delegate `textFieldShouldReturn`.

#include <memory>
#include <optional>
#include <string>

#include "UIFont.h"
#include "UIView.h"

class UITextField;

// The text field's delegate protocol; every operation is optional.
class UITextFieldDelegate {
  public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
};

class UITextField : public UIView {
  public:
    UITextField();

    // Never absent once set: an absent text reads back as empty, as UIKit does.
    void setText(std::optional<std::string> text);
    std::optional<std::string> text() const;
    void setPlaceholder(std::optional<std::string> placeholder);
    std::optional<std::string> placeholder() const;
    void setFont(std::shared_ptr<UIFont> font);
    std::shared_ptr<UIFont> font() const { return font_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextAlignment(NSTextAlignment alignment);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }

    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    // Ends editing unless the delegate refuses; true when the field is no longer editing.
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return editing_; }

  private:
    friend class UITextFieldWidget;

    void returnPressed();
    void focusLost();

    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::defaultKey;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    bool editing_ = false;
    bool ending_ = false;
    bool hasPlaceholder_ = false;
};
