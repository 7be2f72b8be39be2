/*
 * Runs the editing state of a text field on top of a Qt line edit. The widget reports focus
 * changes and the return key to the field, which keeps editing_, consults its delegate and moves
 * the focus. Text and placeholder are stored in the widget and read back from it, while font,
 * colour and alignment are kept in the field and pushed to the widget. Editing and focus can
 * differ: a field goes on editing while its window is inactive.
 */
#include "UITextField.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

#include "UIKitPrivate.h"

class UITextFieldWidget : public QLineEdit {
  public:
    UITextFieldWidget() {
        setFocusPolicy(Qt::StrongFocus);
        setStyleSheet(
            "QLineEdit { border: 1px solid #c7c7cc; border-radius: 6px; padding: 0 8px;"
            " background: white; color: black; }");
        connect(this, &QLineEdit::returnPressed, this, [this] {
            if (UITextField* f = field()) f->returnPressed();
        });
    }
    UITextField* field() const { return static_cast<UITextField*>(UIView::viewOfWidget(this)); }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        UITextField* f = field();
        // The focus a window hands its first field when it opens is no tap: editing waits
        // for a click or becomeFirstResponder.
        if (f && !f->editing_ && event->reason() == Qt::ActiveWindowFocusReason) {
            // The base class sees the whole focus change before it is undone. The focus-out that
            // clearFocus causes reaches focusLost, which does nothing because editing_ is still
            // false.
            QLineEdit::focusInEvent(event);
            clearFocus();
            return;
        }
        QLineEdit::focusInEvent(event);
        if (f && !f->editing_) f->editing_ = true;
    }
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        // Qt hides a centred placeholder while the field has the focus; the app's fields
        // show it until something is typed.
        if (text().isEmpty() && hasFocus() && (alignment() & Qt::AlignHCenter) &&
            !placeholderText().isEmpty()) {
            QPainter p(this);
            QColor color = palette().color(QPalette::PlaceholderText);
            p.setPen(color);
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter, placeholderText());
        }
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // Leaving the window, or a menu opening, does not end the editing.
        if (event->reason() == Qt::ActiveWindowFocusReason ||
            event->reason() == Qt::PopupFocusReason)
            return;
        if (UITextField* f = field()) f->focusLost();
    }
};

namespace {
// The constructor hands in a UITextFieldWidget, so the cast holds; a widget that Qt has already
// deleted comes through as null, which callers test for.
UITextFieldWidget* lineEdit(QWidget* w) { return static_cast<UITextFieldWidget*>(w); }
}  // namespace

UITextField::UITextField() : UIView(static_cast<QWidget*>(new UITextFieldWidget)) {
    // Gives the widget the system size from the start, while font() stays null until one is set.
    setFont(nullptr);
}

void UITextField::setText(std::optional<std::string> text) {
    if (auto* w = lineEdit(widget())) w->setText(uikit::toQString(text.value_or("")));
}

std::optional<std::string> UITextField::text() const {
    if (auto* w = lineEdit(widget())) return uikit::fromQString(w->text());
    return std::string();
}

void UITextField::setPlaceholder(std::optional<std::string> placeholder) {
    if (auto* w = lineEdit(widget()))
        w->setPlaceholderText(uikit::toQString(placeholder.value_or("")));
    // The line edit stores an empty string for both an absent and an empty placeholder; this flag
    // tells them apart when read back.
    hasPlaceholder_ = placeholder.has_value();
}

std::optional<std::string> UITextField::placeholder() const {
    auto* w = lineEdit(widget());
    if (!w || !hasPlaceholder_) return std::nullopt;
    return uikit::fromQString(w->placeholderText());
}

void UITextField::setFont(std::shared_ptr<UIFont> font) {
    font_ = std::move(font);
    if (auto* w = lineEdit(widget())) w->setFont(uikit::toQFont(font_, uikit::kSystemFontSize));
}

void UITextField::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    if (auto* w = lineEdit(widget())) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, uikit::toQColor(textColor_, Qt::black));
        w->setPalette(pal);
    }
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    if (auto* w = lineEdit(widget())) w->setAlignment(uikit::toQtAlignment(alignment));
}

bool UITextField::becomeFirstResponder() {
    auto* w = lineEdit(widget());
    if (!w) return false;
    // Set before the focus moves: in an inactive window the focus arrives later with the
    // active-window reason, and focusInEvent would drop it if editing_ were still false.
    editing_ = true;
    w->setFocus(Qt::OtherFocusReason);
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!editing_) return true;
    if (ending_) return false;
    // The delegate may release the last outside reference to this field, so one is held until the
    // method returns.
    auto keep = std::static_pointer_cast<UITextField>(weak_from_this().lock());
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    // Both flags change before clearFocus, whose focus-out event re-enters focusLost; that returns
    // at once, so the delegate is not asked a second time.
    ending_ = true;
    editing_ = false;
    if (auto* w = lineEdit(widget()); w && w->hasFocus()) w->clearFocus();
    ending_ = false;
    // Looked up again because the delegate is held weakly and may have gone since it was asked. It
    // sees the field with editing already over.
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    return true;
}

void UITextField::returnPressed() {
    auto keep = std::static_pointer_cast<UITextField>(weak_from_this().lock());
    // The line edit's key handler is still on the stack when this method returns, so the field
    // must outlast the local reference.
    uikit::keepUntilIdle(keep);
    if (auto d = delegate()) d->textFieldShouldReturn(*this);
}

void UITextField::focusLost() {
    // Nothing is left to end if resignFirstResponder cleared the focus itself or the field was
    // never editing.
    if (!editing_ || ending_) return;
    auto keep = std::static_pointer_cast<UITextField>(weak_from_this().lock());
    uikit::keepUntilIdle(keep);
    // Focus moved elsewhere (Tab, another field): the editing ends unless the delegate
    // refuses, in which case the field takes the focus back.
    if (!resignFirstResponder())
        if (auto* w = lineEdit(widget())) w->setFocus(Qt::OtherFocusReason);
}
