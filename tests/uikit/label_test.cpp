// Attributed text over UTF-16 ranges, and labels drawing its strikethrough: the thick style
// is visibly thicker than the single one, and the line covers the whole struck text.

#include <gtest/gtest.h>

#include <QImage>

#include "UIKitTestSupport.h"
#include "platform/foundation/NSValues.h"

namespace {

// `roundTrips` is false for bytes that are not valid UTF-8: their length is still defined, but the
// text need not come back unchanged.
struct LengthCase {
    const char* name;
    std::string utf8;
    long long utf16Length;
    bool roundTrips;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class AttributedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AttributedLength, CountsUtf16CodeUnits) {
    const auto& c = GetParam();
    NSMutableAttributedString text(c.utf8);
    EXPECT_EQ(text.length(), c.utf16Length);
    if (c.roundTrips) {
        EXPECT_EQ(text.string(), c.utf8);
    }
    // The whole text can carry an attribute, and every code unit then has it.
    text.addAttribute(NSStrikethroughStyleAttributeName, NSNumber::make(std::int64_t{2}),
                      NSMakeRange(0, text.length()));
    // Checking each index shows that a range as long as the text reaches the last code unit,
    // including the second half of a surrogate pair.
    for (long long i = 0; i < text.length(); ++i)
        EXPECT_EQ(text.attributesAtIndex(i).count(NSStrikethroughStyleAttributeName), 1u) << i;
}

// The lengths follow UTF-16: the two bytes of a precomposed letter make one unit, a combining
// accent adds one of its own (4 + 1 = 5), and each emoji takes a surrogate pair (2 + 2 + space + x
// = 6). A bad byte counts as one unit, and so does the cut-off pair E2 82. The literal "a\xFF" "b"
// is split because the hex escape would otherwise swallow the b.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributedLength,
    ::testing::Values(LengthCase{"Ascii", "Milk", 4, true},
                      LengthCase{"Precomposed", "Cr\xC3\xA8me", 5, true},
                      LengthCase{"Combining", "Cafe\xCC\x81", 5, true},
                      LengthCase{"Emoji", "\xF0\x9F\x8D\x8E", 2, true},
                      LengthCase{"EmojiAndText", "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8F x", 6, true},
                      LengthCase{"Empty", "", 0, true},
                      LengthCase{"InvalidByte",
                                 "a\xFF"
                                 "b",
                                 3, false},
                      LengthCase{"TruncatedSequence", "a\xE2\x82", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives 0 where no strikethrough is set, so absence reads like style none. The attribute must be
// an NSNumber holding a 64-bit integer, as the tests here store it.
long long styleAt(const NSAttributedString& text, long long i) {
    auto attributes = text.attributesAtIndex(i);
    auto it = attributes.find(NSStrikethroughStyleAttributeName);
    if (it == attributes.end()) return 0;
    return std::get<std::int64_t>(std::dynamic_pointer_cast<NSNumber>(it->second)->value());
}

TEST(AttributedString, RangesCoverTheirCodeUnitsAndLaterOnesWin) {
    NSMutableAttributedString text("abcd");
    text.addAttribute(NSStrikethroughStyleAttributeName, NSNumber::make(std::int64_t{1}),
                      NSMakeRange(0, 4));
    // Covers units 1 and 2 only, so the earlier style has to survive on both sides and the styles
    // read 1, 2, 2, 1.
    text.addAttribute(NSStrikethroughStyleAttributeName, NSNumber::make(std::int64_t{2}),
                      NSMakeRange(1, 2));
    EXPECT_EQ(styleAt(text, 0), 1);
    EXPECT_EQ(styleAt(text, 1), 2);
    EXPECT_EQ(styleAt(text, 2), 2);
    EXPECT_EQ(styleAt(text, 3), 1);
}

TEST(AttributedString, RangesAndIndicesOutsideTheTextAreRefused) {
    NSMutableAttributedString text("\xF0\x9F\x8D\x8E");  // two code units
    const auto strike = NSNumber::make(std::int64_t{2});
    // Against a length of 2: the first range ends at 3, the second starts at the end and needs one
    // more unit, and the others have a negative start or length.
    for (NSRange bad :
         {NSMakeRange(0, 3), NSMakeRange(2, 1), NSMakeRange(-1, 1), NSMakeRange(1, -1)})
        EXPECT_THROW(text.addAttribute(NSStrikethroughStyleAttributeName, strike, bad),
                     std::out_of_range)
            << bad.location << "," << bad.length;
    // An empty range at the very end is within bounds, and it leaves no run behind either, as the
    // last check shows.
    EXPECT_NO_THROW(
        text.addAttribute(NSStrikethroughStyleAttributeName, strike, NSMakeRange(2, 0)));
    EXPECT_THROW(text.attributesAtIndex(2), std::out_of_range);
    EXPECT_THROW(text.attributesAtIndex(-1), std::out_of_range);
    EXPECT_TRUE(text.runs().empty()) << "refused ranges leave the text as it was";
}

TEST(Label, PlainAndAttributedTextReplaceEachOther) {
    auto label = std::make_shared<UILabel>();
    EXPECT_EQ(label->text(), std::nullopt);
    label->setText("Bread");
    ASSERT_TRUE(label->attributedText());
    EXPECT_EQ(label->attributedText()->string(), "Bread");
    label->setAttributedText(std::make_shared<NSMutableAttributedString>("Butter"));
    EXPECT_EQ(label->text(), "Butter");
    // Clearing the plain text clears the attributed text too; the two are views of one content.
    label->setText(std::nullopt);
    EXPECT_EQ(label->text(), std::nullopt);
    EXPECT_EQ(label->attributedText(), nullptr);
}

// Renders a label of `text` in black on white, struck through in `style` (0 for none).
QImage render(const std::string& text, long long style) {
    // Size, font and colours are fixed, so two renders of the same text differ only by the line
    // and can be compared pixel by pixel.
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(20));
    label->setTextColor(UIColor::blackColor());
    auto attributed = std::make_shared<NSMutableAttributedString>(text);
    if (style)
        attributed->addAttribute(NSStrikethroughStyleAttributeName,
                                 NSNumber::make(std::int64_t{style}),
                                 NSMakeRange(0, attributed->length()));
    label->setAttributedText(attributed);
    label->widget()->resize(300, 40);
    QImage image(300, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label->widget()->render(&image);
    return image;
}

// Halfway on the grey scale, so faint anti-aliased edges do not count as ink.
bool dark(QRgb p) { return qGray(p) < 128; }

// Starts inverted, so the first dark pixel sets both ends. If nothing is drawn, left stays greater
// than right, which the test uses to detect an empty picture.
struct Extent {
    int left = 10000, right = -1;
};

// Columns with any dark pixel.
Extent inkExtent(const QImage& image) {
    Extent e;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image.pixel(x, y)))
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    return e;
}

// Rows that the line darkened across most of the text, and the columns it darkened.
std::pair<int, Extent> strikeOf(const QImage& plain, const QImage& struck, const Extent& text) {
    int rows = 0;
    Extent e;
    for (int y = 0; y < plain.height(); ++y) {
        int covered = 0;
        for (int x = 0; x < plain.width(); ++x) {
            // A pixel belongs to the line if it is dark, or at least 41 grey levels darker than
            // without the line. The second part catches a line that is blended with the
            // background.
            const bool line = dark(struck.pixel(x, y)) ||
                              qGray(struck.pixel(x, y)) + 40 < qGray(plain.pixel(x, y));
            // Dark letter pixels count here as well, so a row where the line crosses the glyphs is
            // not left with gaps.
            if (line && x >= text.left && x <= text.right) ++covered;
            // For the columns only pixels that were light before count, otherwise the letters
            // themselves would pass for the line.
            if (line && !dark(plain.pixel(x, y)))
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
        }
        // A row needs nine tenths of the text's width: ink from column 10 to 109 is 100 wide, so
        // 90 columns must be covered.
        if (covered >= (text.right - text.left + 1) * 9 / 10) ++rows;
    }
    return {rows, e};
}

class Strikethrough : public ::testing::TestWithParam<const char*> {};

TEST_P(Strikethrough, ThickIsThickerAndCoversTheWholeText) {
    const std::string text = GetParam();
    const QImage plain = render(text, 0);
    // Measured on the drawn label rather than from the string, so text that ends in an ellipsis is
    // judged by what is visible.
    const Extent ink = inkExtent(plain);
    ASSERT_LT(ink.left, ink.right) << "the text is drawn";
    const auto [thinRows, thin] = strikeOf(plain, render(text, 1), ink);
    const auto [thickRows, thick] = strikeOf(plain, render(text, 2), ink);
    EXPECT_GE(thinRows, 1);
    EXPECT_GT(thickRows, thinRows) << "style 2 is a thick line";
    for (const Extent& line : {thin, thick}) {
        // One pixel of slack at either end allows for anti-aliasing and for end columns where the
        // letters were already dark.
        EXPECT_LE(line.left, ink.left + 1) << "the line starts where the text does";
        EXPECT_GE(line.right, ink.right - 1) << "the line reaches the end of the text";
    }
}

// These texts are the ones where code units and drawn glyphs differ: combining marks, surrogate
// pairs, and a name that is cut off.
INSTANTIATE_TEST_SUITE_P(
    Texts, Strikethrough,
    ::testing::Values("Sample Purchased Item", "Cafe\xCC\x81 au lait\xCC\x88",
                      "Apples \xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8F",
                      "A name far too long for its label, which ends it with an ellipsis"));

}  // namespace
