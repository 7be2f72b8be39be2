#pragma once

// Text with attributes over ranges of UTF-16 code units, as labels draw it. Ranges count
// UTF-16 code units, so a character outside the Basic Multilingual Plane (an emoji, say)
// spans two of them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NSObject.h"

struct NSRange {
    long long location = 0;
    long long length = 0;
    friend bool operator==(const NSRange&, const NSRange&) = default;
};
NSRange NSMakeRange(long long location, long long length);

// The value is an NSNumber holding the line style: 0 none, 1 single, 2 thick.
extern const std::string NSStrikethroughStyleAttributeName;

class NSAttributedString : public NSObject {
  public:
    // One attribute over one range, in the order they were added (a later one wins).
    struct Run {
        NSRange range;
        std::string name;
        id value;
    };

    explicit NSAttributedString(std::string text);

    // The text in UTF-8.
    std::string string() const;
    // The text in UTF-16, as the ranges count it.
    const std::u16string& utf16() const { return utf16_; }
    // The length in UTF-16 code units.
    long long length() const { return static_cast<long long>(utf16_.size()); }

    // The attributes that cover the code unit at `utf16Index`.
    // Throws std::out_of_range for an index outside the text.
    std::map<std::string, id> attributesAtIndex(long long utf16Index) const;
    const std::vector<Run>& runs() const { return runs_; }

  protected:
    std::u16string utf16_;
    std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
  public:
    explicit NSMutableAttributedString(std::string text);

    // Throws std::out_of_range for a range that does not lie inside the text.
    void addAttribute(const std::string& name, const id& value, NSRange range);
};

// UTF-8 to UTF-16 and back; a malformed UTF-8 sequence becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);
