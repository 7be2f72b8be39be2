/*
 * Keeps text as UTF-16 code units and lays attributes over ranges of them. Text enters and leaves
 * as UTF-8, so the constructor decodes it and string() encodes it again. Attributes are not merged
 * when added: addAttribute appends a run, and attributesAtIndex replays the runs in order to find
 * what covers one unit.
 */
#include "NSAttributedString.h"

#include <stdexcept>

const std::string NSStrikethroughStyleAttributeName = "NSStrikethrough";

NSRange NSMakeRange(long long location, long long length) { return NSRange{location, length}; }

std::u16string utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    // The byte count is an upper bound on the units, as even a four-byte sequence gives only two,
    // so the string never regrows.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            std::size_t need = 0;
            // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
            // decodes to 0, which is below 0x80, and is refused.
            char32_t min = 0;
            if ((b & 0xE0) == 0xC0)
                need = 1, cp = b & 0x1F, min = 0x80;
            else if ((b & 0xF0) == 0xE0)
                need = 2, cp = b & 0x0F, min = 0x800;
            else if ((b & 0xF8) == 0xF0)
                need = 3, cp = b & 0x07, min = 0x10000;
            std::size_t k = 0;
            if (need) {
                // Ends with k one past the last continuation byte taken, so k reaches need + 1
                // only for a complete sequence. For E2 82 41, need is 2 but k stops at 2: one
                // U+FFFD replaces E2 82, and 41 is then read as "A".
                for (k = 1; k <= need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
                    cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (need && k == need + 1 && cp >= min && cp <= 0x10FFFF &&
                !(cp >= 0xD800 && cp <= 0xDFFF)) {
                len = need + 1;
            } else {
                // Skip the lead byte and the continuation bytes that followed it.
                cp = 0xFFFD;
                len = need ? std::max<std::size_t>(1, k) : 1;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // The bounds test must come before the look at the next unit, since a high surrogate may
        // be the last one.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Undoes the split made in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i then skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC, for instance, becomes E2 82 AC: the top four bits go in the lead byte, then
            // six bits in each of the others.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

NSAttributedString::NSAttributedString(std::string text) : utf16_(utf8ToUtf16(text)) {}

std::string NSAttributedString::string() const { return utf16ToUtf8(utf16_); }

std::map<std::string, id> NSAttributedString::attributesAtIndex(long long utf16Index) const {
    if (utf16Index < 0 || utf16Index >= length())
        throw std::out_of_range("NSAttributedString: index " + std::to_string(utf16Index) +
                                " outside a text of length " + std::to_string(length()));
    std::map<std::string, id> attributes;
    // Ranges are half-open: {2, 3} covers units 2, 3 and 4. Runs with different names add up,
    // while a later run of the same name overwrites the earlier value.
    for (const Run& run : runs_)
        if (utf16Index >= run.range.location && utf16Index < run.range.location + run.range.length)
            attributes[run.name] = run.value;
    return attributes;
}

NSMutableAttributedString::NSMutableAttributedString(std::string text)
    : NSAttributedString(std::move(text)) {}

void NSMutableAttributedString::addAttribute(const std::string& name, const id& value,
                                             NSRange range) {
    // The length is compared with the room left after location instead of adding the two, since a
    // huge length could overflow the sum. The earlier tests ensure that this room is not negative.
    if (range.location < 0 || range.length < 0 || range.location > length() ||
        range.length > length() - range.location)
        throw std::out_of_range("NSMutableAttributedString: range {" +
                                std::to_string(range.location) + ", " +
                                std::to_string(range.length) + "} outside a text of length " +
                                std::to_string(length()));
    // Checked after the bounds, so an empty range outside the text still throws, while one at the
    // very end is accepted and stores nothing.
    if (range.length == 0) return;
    runs_.push_back(Run{range, name, value});
}
