#pragma once

// One row of a table: a text label, a detail text label below it in the subtitle style, a
// background colour, an accessory (the checkmark) at its right, and a separator line.

#include <memory>
#include <optional>
#include <string>

#include "UILabel.h"
#include "UIView.h"

class UITableViewCell : public UIView {
  public:
    UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    // Null unless the cell has the subtitle style.
    std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }

    void setAccessoryType(UITableViewCellAccessoryType type);
    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    UITableViewCellStyle style() const { return style_; }

    // Drawn highlighted while selected.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // Called before the table hands the cell out again; the default clears the selection.
    virtual void prepareForReuse();

    void layoutSubviews() override;

  private:
    friend class UITableViewCellWidget;

    UITableViewCellStyle style_;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::none;
    bool selected_ = false;
};
