/*
 * Paints a table row in a single widget and places its one or two labels over it. The widget keeps
 * no state: each paint finds the cell and reads its colour, selection and accessory type, so a
 * setter stores the value and asks for a repaint. The accessory also narrows the labels, so
 * changing it runs the layout too, as does every resize event through UIView's filter.
 */
#include "UITableViewCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "UIKitPrivate.h"

namespace {
constexpr double kInset = 16;
constexpr double kAccessoryWidth = 38;
}  // namespace

// Draws the cell's background, selection, accessory and separator; its labels are subviews.
class UITableViewCellWidget : public QWidget {
  public:
    UITableViewCellWidget() {
        // The table takes every press on its rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The downcast holds because the cell's constructor is what creates this widget; the
        // result is null once UIView has cut the link before deleting it.
        auto* cell = static_cast<UITableViewCell*>(UIView::viewOfWidget(this));
        if (!cell) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), uikit::toQColor(cell->backgroundColor(), Qt::white));
        if (cell->isSelected()) p.fillRect(rect(), QColor(209, 209, 214, 200));
        const double w = width(), h = height();
        switch (cell->accessoryType()) {
            case UITableViewCellAccessoryType::checkmark: {
                QPainterPath path;
                // In a 320 by 44 cell the centre is (297, 22), so the tick runs from (290, 22)
                // through (295, 27) to (305, 16).
                const double cx = w - kAccessoryWidth / 2 - 4, cy = h / 2;
                path.moveTo(cx - 7, cy);
                path.lineTo(cx - 2, cy + 5);
                path.lineTo(cx + 8, cy - 6);
                p.setPen(QPen(uikit::kTint, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(path);
                break;
            }
            case UITableViewCellAccessoryType::disclosureIndicator:
            case UITableViewCellAccessoryType::detailDisclosureButton: {
                QPainterPath path;
                const double cx = w - kAccessoryWidth / 2, cy = h / 2;
                path.moveTo(cx - 3, cy - 6);
                path.lineTo(cx + 3, cy);
                path.lineTo(cx - 3, cy + 6);
                p.setPen(
                    QPen(QColor(196, 196, 199), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(path);
                break;
            }
            case UITableViewCellAccessoryType::none:
                break;
        }
        p.setPen(QPen(uikit::kSeparator, 0.5));
        // A pen 0.5 wide centred 0.25 above the bottom edge fills exactly the last half unit of
        // the cell.
        p.drawLine(QPointF(kInset, h - 0.25), QPointF(w, h - 0.25));
    }
};

UITableViewCell::UITableViewCell(UITableViewCellStyle style,
                                 std::optional<std::string> reuseIdentifier)
    : UIView(static_cast<QWidget*>(new UITableViewCellWidget)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      textLabel_(std::make_shared<UILabel>()) {
    addSubview(textLabel_);
    if (style_ == UITableViewCellStyle::subtitle) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setFont(UIFont::systemFontOfSize(13));
        detailTextLabel_->setTextColor(UIColor::colorWithRedGreenBlueAlpha(
            uikit::kSecondaryText.redF(), uikit::kSecondaryText.greenF(),
            uikit::kSecondaryText.blueF(), 1));
        addSubview(detailTextLabel_);
    }
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    // No resize event follows a change of accessory, so the labels get their new width here.
    layoutSubviews();
    setNeedsDisplay();
}

void UITableViewCell::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void UITableViewCell::prepareForReuse() { setSelected(false); }

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    const double right =
        accessoryType_ == UITableViewCellAccessoryType::none ? kInset : kAccessoryWidth + 4;
    // At a width of 320 the labels get 320 - 16 - 16 = 288 without an accessory and 320 - 16 - 42
    // = 262 with one; a cell narrower than the margins gives 0.
    const double width = std::max(0.0, b.size.width - kInset - right);
    if (detailTextLabel_) {
        // At a height of 44, textHeight is 22: the text label covers 4 to 24 and the detail label
        // 24 to 38.
        const double textHeight = std::round(b.size.height * 0.5);
        textLabel_->setFrame(
            CGRectMake(kInset, std::round(b.size.height * 0.1), width, textHeight - 2));
        detailTextLabel_->setFrame(CGRectMake(kInset,
                                              std::round(b.size.height * 0.1) + textHeight - 2,
                                              width, std::round(b.size.height * 0.32)));
    } else {
        textLabel_->setFrame(CGRectMake(kInset, 0, width, b.size.height));
    }
    // The layout handler runs last, so it can override the frames set above.
    UIView::layoutSubviews();
}
