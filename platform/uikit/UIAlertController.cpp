/*
 * Collects an alert's fields and actions, builds its box from them and runs the handler of the one
 * action chosen. loadView() works from the lists as they stand, so add fields and actions before
 * the view loads; later ones join the lists but get no place in the box. A click on a button leads
 * to chooseAction(), which closes the alert if it is presented and then runs the handler. The
 * alert owns its actions and, through its view, the buttons, so the click handlers refer back to
 * both weakly.
 */
#include "UIAlertController.h"

#include <QAbstractButton>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "UIButton.h"
#include "UIKitPrivate.h"
#include "UILabel.h"

namespace {

constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 30;

// The alert's box: white, with rounded corners and the lines between its buttons.
class AlertBoxWidget : public QWidget {
  public:
    std::vector<double> lines;  // y of horizontal lines
    // Vertical lines between side-by-side buttons. Like the horizontal ones, they are in the box's
    // own coordinates and are refilled at each layout.
    std::vector<QLineF> dividers;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(rect(), 14, 14);
        p.setPen(QPen(uikit::kSeparator, 0.5));
        for (double y : lines) p.drawLine(QPointF(0, y), QPointF(width(), y));
        for (const auto& l : dividers) p.drawLine(l);
    }
};

class AlertBox : public UIView {
  public:
    // The widget made here is what makes the cast in box() valid; keep the two types in step.
    AlertBox() : UIView(static_cast<QWidget*>(new AlertBoxWidget)) {}
    AlertBoxWidget* box() const { return static_cast<AlertBoxWidget*>(widget()); }
};

}  // namespace

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(
    std::optional<std::string> title, UIAlertActionStyle style,
    std::function<void(UIAlertAction&)> handler) {
    return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

UIAlertAction::UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style,
                             std::function<void(UIAlertAction&)> handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    UIAlertControllerStyle preferredStyle) {
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr is still
    // needed from the start, because loadView() and chooseAction() get their own pointer through
    // weak_from_this().
    return std::shared_ptr<UIAlertController>(
        new UIAlertController(std::move(title), std::move(message), preferredStyle));
}

UIAlertController::UIAlertController(std::optional<std::string> title,
                                     std::optional<std::string> message,
                                     UIAlertControllerStyle preferredStyle)
    : title_(std::move(title)), message_(std::move(message)), preferredStyle_(preferredStyle) {
    // Keeps the presenter's view in place beneath, so it shows through the half-clear cover.
    setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
}

void UIAlertController::addTextFieldWithConfigurationHandler(
    std::function<void(UITextField&)> configure) {
    auto field = std::make_shared<UITextField>();
    field->setFont(UIFont::systemFontOfSize(13));
    textFields_.push_back(field);
    // Runs last, so the caller can replace the default font and already finds the field in
    // textFields().
    if (configure) configure(*field);
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    if (action) actions_.push_back(std::move(action));
}

void UIAlertController::chooseAction(const std::shared_ptr<UIAlertAction>& action) {
    // One choice per alert: a second click while the alert is closing does nothing.
    if (chosen_ || !action) return;
    chosen_ = true;
    auto self = std::static_pointer_cast<UIAlertController>(weak_from_this().lock());
    // Clearing the handlers below may drop the last outside reference to this alert while its
    // button is still delivering the click, so it is held a little longer.
    uikit::keepUntilIdle(self);
    // Let go of every handler now: a handler that holds this alert no longer keeps it alive
    // once the chosen one has run.
    auto handler = std::move(action->handler_);
    for (auto& a : actions_) a->handler_ = nullptr;
    // Holds the action and the moved-out handler itself, so it can run after the alert is gone. An
    // action without a handler just closes the alert.
    auto run = [action, handler = std::move(handler)] {
        if (handler) handler(*action);
    };
    // With a presenter, the handler waits for the dismissal to finish, so it can present something
    // else. An alert that was not presented has nothing to close, and the handler runs at once.
    if (presentingViewController())
        dismissViewControllerAnimated(true, std::move(run));
    else
        run();
}

void UIAlertController::loadView() {
    // The dimmed cover over the presenter, with the box in its middle.
    auto cover = std::make_shared<UIView>();
    cover->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.4));
    auto box = std::make_shared<AlertBox>();
    cover->addSubview(box);

    auto titleLabel = std::make_shared<UILabel>();
    titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    titleLabel->setTextAlignment(NSTextAlignment::center);
    // Zero means no line limit, so long text wraps and the layout below makes room for it.
    titleLabel->setNumberOfLines(0);
    titleLabel->setText(title_);
    box->addSubview(titleLabel);
    auto messageLabel = std::make_shared<UILabel>();
    messageLabel->setFont(UIFont::systemFontOfSize(13));
    messageLabel->setTextAlignment(NSTextAlignment::center);
    messageLabel->setNumberOfLines(0);
    messageLabel->setText(message_);
    box->addSubview(messageLabel);
    for (auto& field : textFields_) box->addSubview(field);

    // Two actions sit side by side, the cancel one on the left; more stack up.
    std::vector<std::shared_ptr<UIAlertAction>> order = actions_;
    // Works on a copy, so actions() keeps the order of adding. For OK then Cancel, the buttons
    // become Cancel, OK; with three actions the order is left alone.
    if (order.size() == 2 && order[1]->style() == UIAlertActionStyle::cancel)
        std::swap(order[0], order[1]);
    std::vector<std::shared_ptr<UIButton>> buttons;
    std::weak_ptr<UIAlertController> weakSelf =
        std::static_pointer_cast<UIAlertController>(weak_from_this().lock());
    for (auto& action : order) {
        auto button = std::make_shared<UIButton>();
        button->setTitle(action->title().value_or(""));
        button->setFont(action->style() == UIAlertActionStyle::cancel
                            ? UIFont::boldSystemFontOfSize(17)
                            : UIFont::systemFontOfSize(17));
        if (action->style() == UIAlertActionStyle::destructive)
            button->setTitleColor(
                UIColor::colorWithRedGreenBlueAlpha(1, 59 / 255.0, 48 / 255.0, 1));
        // A strong pointer in the click handler would close a ring from alert to view to button
        // and back, and none of them would be freed.
        std::weak_ptr<UIAlertAction> weakAction = action;
        QObject::connect(static_cast<QAbstractButton*>(button->widget()), &QAbstractButton::clicked,
                         button->widget(), [weakSelf, weakAction] {
                             auto alert = weakSelf.lock();
                             auto chosen = weakAction.lock();
                             if (alert && chosen) alert->chooseAction(chosen);
                         });
        box->addSubview(button);
        buttons.push_back(button);
    }

    // Runs at each layout of the cover, working down the box with y as the next free position. The
    // captured lists are copies made now.
    cover->setLayoutHandler([box, titleLabel, messageLabel, fields = textFields_,
                             buttons](UIView& view) {
        const double inner = kBoxWidth - 32;
        double y = 20;
        // Asks for the height that the text needs at the inner width of 238, which is the box's
        // 270 less 16 on each side.
        const CGSize titleSize = titleLabel->sizeThatFits({inner, 0});
        titleLabel->setFrame(CGRectMake(16, y, inner, titleSize.height));
        y += titleSize.height + 4;
        const CGSize messageSize = messageLabel->sizeThatFits({inner, 0});
        messageLabel->setFrame(CGRectMake(16, y, inner, messageSize.height));
        y += messageSize.height + 16;
        for (const auto& field : fields) {
            field->setFrame(CGRectMake(16, y, inner, kFieldHeight));
            y += kFieldHeight + 8;
        }
        y += 4;
        auto* boxWidget = static_cast<AlertBox&>(*box).box();
        // Layout can run more than once; without clearing, lines from an earlier pass would stay
        // in the drawing.
        boxWidget->lines.clear();
        boxWidget->dividers.clear();
        if (buttons.size() == 2) {
            boxWidget->lines.push_back(y);
            boxWidget->dividers.emplace_back(kBoxWidth / 2, y, kBoxWidth / 2, y + kButtonHeight);
            buttons[0]->setFrame(CGRectMake(0, y, kBoxWidth / 2, kButtonHeight));
            buttons[1]->setFrame(CGRectMake(kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight));
            y += kButtonHeight;
        } else {
            // One button, or three and more, take the full width, each under its own line. With no
            // buttons the box ends below the text and fields.
            for (const auto& button : buttons) {
                boxWidget->lines.push_back(y);
                button->setFrame(CGRectMake(0, y, kBoxWidth, kButtonHeight));
                y += kButtonHeight;
            }
        }
        const CGRect b = view.bounds();
        // By now y is the full height of the box. Dividing by 2.4 instead of 2 puts it a little
        // above the middle: a 124 high box in a 667 high view starts at 226, not 272.
        box->setFrame(CGRectMake(std::round((b.size.width - kBoxWidth) / 2),
                                 std::round((b.size.height - y) / 2.4), kBoxWidth, y));
    });
    setView(cover);
}

void UIAlertController::viewDidAppear(bool) {
    // The check matters because front() on an empty vector is undefined.
    if (!textFields_.empty()) textFields_.front()->becomeFirstResponder();
}
