#pragma once

// The Foundation objects that keyed archives carry besides the app's own classes: texts,
// numbers and arrays. Each is immutable once made.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "NSObject.h"

class NSString : public NSObject {
public:
    explicit NSString(std::string utf8) : value_(std::move(utf8)) {}
    static std::shared_ptr<NSString> make(std::string utf8) {
        return std::make_shared<NSString>(std::move(utf8));
    }
    // nil for an absent text.
    static id from(const std::optional<std::string>& text) {
        return text ? make(*text) : nullptr;
    }
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

class NSNumber : public NSObject {
public:
    using Value = std::variant<bool, std::int64_t, std::uint64_t, double>;
    explicit NSNumber(Value value) : value_(value) {}
    static std::shared_ptr<NSNumber> make(Value value) { return std::make_shared<NSNumber>(value); }
    const Value& value() const { return value_; }

private:
    Value value_;
};

class NSArray : public NSObject {
public:
    explicit NSArray(std::vector<id> objects) : objects_(std::move(objects)) {}
    static std::shared_ptr<NSArray> make(std::vector<id> objects) {
        return std::make_shared<NSArray>(std::move(objects));
    }
    // An array of any shared objects, as the coder takes it.
    template <class T>
    static std::shared_ptr<NSArray> from(const std::vector<std::shared_ptr<T>>& objects) {
        return make(std::vector<id>(objects.begin(), objects.end()));
    }
    const std::vector<id>& objects() const { return objects_; }
    std::size_t count() const { return objects_.size(); }

    // The elements as T, or nothing when any element is nil or of another kind.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> objectsOfKind() const {
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(objects_.size());
        for (const id& o : objects_) {
            auto t = std::dynamic_pointer_cast<T>(o);
            if (!t) return std::nullopt;
            typed.push_back(std::move(t));
        }
        return typed;
    }

private:
    std::vector<id> objects_;
};

// The text of an object that is an NSString; nothing for nil or any other kind.
inline std::optional<std::string> textOf(const id& object) {
    auto text = std::dynamic_pointer_cast<NSString>(object);
    if (!text) return std::nullopt;
    return text->value();
}
