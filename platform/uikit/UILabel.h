#pragma once

// Text, plain or attributed; drawn by the label itself so that struck-through
// ranges cover their characters' whole extent. Labels take no presses: a press on a label
// reaches the view behind it.

#include <memory>
#include <optional>
#include <string>

#include "UIFont.h"
#include "UIView.h"
#include "platform/foundation/NSAttributedString.h"

class UILabel : public UIView {
  public:
    UILabel();

    // Setting the text replaces any attributed text; absent clears it.
    void setText(std::optional<std::string> text);
    std::optional<std::string> text() const;

    // The label's font and colour apply where the attributed text sets none.
    void setAttributedText(std::shared_ptr<NSAttributedString> text);
    std::shared_ptr<NSAttributedString> attributedText() const { return attributedText_; }

    void setTextColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setFont(std::shared_ptr<UIFont> font);
    std::shared_ptr<UIFont> font() const { return font_; }
    void setTextAlignment(NSTextAlignment alignment);
    NSTextAlignment textAlignment() const { return alignment_; }
    // Lines at most; 0 for as many as the text needs. Beyond one, the text wraps at words.
    void setNumberOfLines(long long lines);
    long long numberOfLines() const { return numberOfLines_; }
    // The size the text needs within `size` (its width bounds the lines).
    CGSize sizeThatFits(CGSize size) const;

  private:
    friend class UILabelWidget;

    std::shared_ptr<NSAttributedString> attributedText_;  // null: no text
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIFont> font_;
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    long long numberOfLines_ = 1;
};
