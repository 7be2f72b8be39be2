/*
 * Draws a label's text and measures it with the same code. UILabelWidget::layOut() builds the
 * lines for a given width; paintEvent() draws them and sizeThatFits() reads their extent, so both
 * follow the same line breaks. The layout is not cached: setters store a value and ask for a
 * repaint, and the next paint lays the text out afresh. Strikethrough is drawn afterwards from a
 * table of styles per code unit, which has to match the text as laid out, cut or not.
 */
#include "UILabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <variant>

#include "UIKitPrivate.h"
#include "platform/foundation/NSValues.h"

namespace {

// The line style a strikethrough value asks for: 0 none, 1 single, 2 thick.
long long strikeStyle(const id& value) {
    // A value that is not an NSNumber counts as no strikethrough; a fraction is truncated.
    auto number = std::dynamic_pointer_cast<NSNumber>(value);
    if (!number) return 0;
    return std::visit([](auto v) { return static_cast<long long>(v); }, number->value());
}

struct LaidOut {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    // Code units of the label's text that the drawn text keeps; a one-line text too wide for
    // the label ends in "…" after them.
    long long kept = 0;
    bool elided = false;
};

}  // namespace

// Draws the label's text line by line with QTextLayout, then strikes through each struck
// range over the extent its characters take on each line.
class UILabelWidget : public QWidget {
  public:
    UILabelWidget() = default;
    UILabel* label() const { return static_cast<UILabel*>(UIView::viewOfWidget(this)); }

    static LaidOut layOut(const UILabel& label, double width) {
        LaidOut out;
        const auto& attributed = label.attributedText();
        QString text = attributed
                           ? QString::fromUtf16(attributed->utf16().data(),
                                                static_cast<qsizetype>(attributed->utf16().size()))
                           : QString();
        const QFont font = uikit::toQFont(label.font(), uikit::kSystemFontSize);
        out.kept = text.size();
        if (label.numberOfLines() == 1) {
            const QString shown =
                QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(1.0, width));
            if (shown != text) {
                out.elided = true;
                // The ellipsis is one code unit and the rest is kept: "Shopping list" shown as
                // "Shopp…" has 6 units and keeps 5.
                out.kept = std::max<qsizetype>(0, shown.size() - 1);
                text = shown;
            }
        }
        out.layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        option.setWrapMode(label.numberOfLines() == 1 ? QTextOption::NoWrap
                                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
        out.layout->setTextOption(option);
        out.layout->beginLayout();
        double y = 0;
        // With numberOfLines() 0, only an invalid line ends the loop, once the text is used up.
        // With 2, it stops after two lines and further text is not laid out.
        for (long long n = 0; label.numberOfLines() == 0 || n < label.numberOfLines(); ++n) {
            QTextLine line = out.layout->createLine();
            if (!line.isValid()) break;
            // The width has to be set before naturalTextWidth() is read, since it decides how much
            // text falls on this line.
            line.setLineWidth(std::max(1.0, width));
            double x = 0;
            const double natural = line.naturalTextWidth();
            // A natural width of 80 in a label 200 wide starts at x 60 when centred and at 120
            // when right-aligned. Other alignments start at 0, as does a line wider than the
            // label.
            if (label.textAlignment() == NSTextAlignment::center)
                x = std::max(0.0, (width - natural) / 2);
            else if (label.textAlignment() == NSTextAlignment::right)
                x = std::max(0.0, width - natural);
            line.setPosition(QPointF(x, y));
            y += line.height();
        }
        out.layout->endLayout();
        out.height = y;
        return out;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        UILabel* l = label();
        if (!l || !l->attributedText()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        LaidOut laid = layOut(*l, width());
        // Centres the text vertically on a whole pixel: a height of 40 around text of 17 gives
        // 11.5, rounded to 12. Text taller than the label gets a negative origin and is cut at top
        // and bottom alike.
        const QPointF origin(0, std::round((height() - laid.height) / 2));
        const QColor color = uikit::toQColor(l->textColor(), Qt::black);
        painter.setPen(color);
        painter.setClipRect(rect());
        laid.layout->draw(&painter, origin);

        // Struck-through ranges; a later run over the same code units wins, as the
        // attributes at an index say.
        const auto& text = *l->attributedText();
        const long long length = text.length();
        if (length == 0) return;
        // One style for each UTF-16 code unit of the label's full text; the runs' ranges must lie
        // within it.
        std::vector<long long> style(static_cast<std::size_t>(length), 0);
        bool any = false;
        for (const auto& run : text.runs()) {
            if (run.name != NSStrikethroughStyleAttributeName) continue;
            const long long s = strikeStyle(run.value);
            for (long long i = run.range.location; i < run.range.location + run.range.length; ++i)
                style[static_cast<std::size_t>(i)] = s;
            any = true;
        }
        if (!any) return;
        if (laid.elided) {
            // The ellipsis stands for the cut text and takes the style of its first code unit.
            const long long cut = std::min(laid.kept, length - 1);
            const long long ellipsisStyle = style[static_cast<std::size_t>(cut)];
            // Makes the table match the shown text: with 5 of 13 units kept, entries 0 to 4 stay
            // and entry 5 is the ellipsis, styled as the cut unit 5.
            style.resize(static_cast<std::size_t>(laid.kept));
            style.push_back(ellipsisStyle);
        }
        const QFontMetricsF metrics(laid.layout->font());
        // A single line is 1 pixel thick up to a font size of 16 and grows from there: 32 gives 2.
        const double pixel = std::max(1.0, laid.layout->font().pixelSize() / 16.0);
        for (int li = 0; li < laid.layout->lineCount(); ++li) {
            const QTextLine line = laid.layout->lineAt(li);
            const long long start = line.textStart();
            const long long end = start + line.textLength();
            const double y = origin.y() + line.y() + line.ascent() - metrics.strikeOutPos();
            long long i = start;
            while (i < end) {
                const long long s = style[static_cast<std::size_t>(i)];
                // Extends the segment over equal styles so that one rectangle covers it: styles 0,
                // 1, 1, 0 give a single line from position 1 to 3.
                long long j = i + 1;
                while (j < end && style[static_cast<std::size_t>(j)] == s) ++j;
                if (s > 0) {
                    // Style 2 is the thick line: well over twice the single one.
                    const double thickness = s >= 2 ? std::max(2.5, pixel * 2.5) : pixel;
                    double x1 = origin.x() + line.cursorToX(static_cast<int>(i));
                    double x2 = origin.x() + line.cursorToX(static_cast<int>(j));
                    // In right-to-left text the later position can lie further left.
                    if (x2 < x1) std::swap(x1, x2);
                    painter.fillRect(QRectF(x1, y - thickness / 2, x2 - x1, thickness), color);
                }
                i = j;
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
};

UILabel::UILabel() : UIView(static_cast<QWidget*>(new UILabelWidget)) {
    // Labels take no presses: they reach the view behind.
    setUserInteractionEnabled(false);
}

void UILabel::setText(std::optional<std::string> text) {
    attributedText_ = text ? std::make_shared<NSAttributedString>(std::move(*text)) : nullptr;
    setNeedsDisplay();
}

std::optional<std::string> UILabel::text() const {
    if (!attributedText_) return std::nullopt;
    return attributedText_->string();
}

void UILabel::setAttributedText(std::shared_ptr<NSAttributedString> text) {
    attributedText_ = std::move(text);
    setNeedsDisplay();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setFont(std::shared_ptr<UIFont> font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(long long lines) {
    // A negative count becomes 0, which means as many lines as needed.
    numberOfLines_ = std::max(0LL, lines);
    setNeedsDisplay();
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (!attributedText_) return {0, 0};
    // A width of 0 or less is replaced by 1e6, in effect no bound. The height of `size` is not
    // used.
    LaidOut laid = UILabelWidget::layOut(*this, size.width > 0 ? size.width : 1e6);
    double width = 0;
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        width = std::max(width, laid.layout->lineAt(i).naturalTextWidth());
    // Rounded up, since a label narrower than the natural width would cut or wrap the text: 80.2
    // gives 81.
    return {std::ceil(width), std::ceil(laid.height)};
}
