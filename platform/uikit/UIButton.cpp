/*
 * Presents a Qt push button as a view and turns its clicks into messages to registered targets. A
 * click looks up the view that belongs to the widget and calls sendActions(), which sends the
 * stored selectors in the order of addTarget(). Title, colour and font go straight to the widget;
 * the title is also stored. Targets are held weakly, so registering one does not keep it alive.
 */
#include "UIButton.h"

#include <QDebug>
#include <QPushButton>
#include <stdexcept>

#include "UIKitPrivate.h"

namespace {

class UIButtonWidget : public QPushButton {
  public:
    UIButtonWidget() {
        // Buttons take no keyboard focus, so pressing one never ends a text field's editing.
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QPushButton::clicked, this, [this] {
            if (auto* b = static_cast<UIButton*>(UIView::viewOfWidget(this))) b->sendActions();
        });
    }
};

// A style sheet is replaced as a whole, so a change of colour builds all of it again. kTint gives
// "#007aff" for %1.
QString styleFor(const QColor& color) {
    return QStringLiteral(
               "QPushButton { border: none; background: transparent; color: %1; padding: 0 8px; }"
               "QPushButton:pressed { color: %2; }")
        .arg(color.name(), color.lighter(160).name());
}

}  // namespace

UIButton::UIButton() : UIView(static_cast<QWidget*>(new UIButtonWidget)) {
    widget()->setStyleSheet(styleFor(uikit::kTint));
    setFont(nullptr);
}

void UIButton::setTitle(std::string title) {
    title_ = std::move(title);
    static_cast<QPushButton*>(widget())->setText(uikit::toQString(title_));
}

void UIButton::setTitleColor(std::shared_ptr<UIColor> color) {
    widget()->setStyleSheet(styleFor(uikit::toQColor(color, uikit::kTint)));
}

void UIButton::setFont(std::shared_ptr<UIFont> font) {
    widget()->setFont(uikit::toQFont(font, uikit::kSystemFontSize));
}

void UIButton::addTarget(std::weak_ptr<NSObject> target, std::string actionSelector) {
    targets_.emplace_back(std::move(target), std::move(actionSelector));
}

void UIButton::sendActions() {
    const id sender = weak_from_this().lock();
    // Held until the event loop is idle: the action may close the screen that shows us.
    uikit::keepUntilIdle(sender);
    // A copy, because an action may call addTarget(), and growing targets_ during the loop would
    // invalidate its iterators. A target added that way is first called on the next send.
    const auto targets = targets_;
    for (const auto& [weakTarget, selector] : targets) {
        const id target = weakTarget.lock();
        if (!target) continue;
        if (!target->objcClass().respondsToSelector(selector)) {
            qWarning("UIButton: %s does not answer %s", target->objcClass().name().c_str(),
                     selector.c_str());
            continue;
        }
        uikit::keepUntilIdle(target);
        try {
            ObjCClass::send(*target, selector, {std::any(sender)});
        } catch (const std::bad_any_cast&) {
            qWarning("UIButton: %s takes another argument than the sender", selector.c_str());
        }
    }
}
