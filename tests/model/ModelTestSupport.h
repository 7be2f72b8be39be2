/*
 * Lets a test look at both ends of encoding. An in-memory coder shows which keys an object writes
 * or asks for, and can be filled with broken records to check that they are refused. For real
 * archives, small readers take a parsed property list apart, and a builder puts one together as a
 * table of objects: adding an object yields its index, later objects refer to that index, and the
 * table is finally written out with one of them as the root.
 */
#pragma once

// Shared pieces of the model tests: the environment, instants, a coder that keeps what it is
// given, and keyed archives laid out by hand, as another writer would lay them out.

#include <plist/plist.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSValues.h"

namespace model_test {

inline void setVariable(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

inline NSDate at(long long seconds, int millis = 0) {
    return NSDate(NSDate::Clock::time_point(std::chrono::seconds(seconds) +
                                            std::chrono::milliseconds(millis)));
}

// 5 March 2017 13:22:10 UTC.
constexpr long long kExample = 1488720130;

// A coder over a plain map: records the keys in the order written and asked for.
class MapCoder : public NSCoder {
  public:
    MapCoder() = default;
    // Values given here can be decoded but do not appear in `written`, which holds just what was
    // encoded.
    explicit MapCoder(std::map<std::string, id> values) : values_(std::move(values)) {}

    // Goes to both places: `written` keeps a key encoded twice as two entries, while decoding
    // gives the later object.
    void encodeObjectForKey(const id& object, const std::string& key) override {
        written.emplace_back(key, object);
        values_[key] = object;
    }
    // The request is noted before the lookup, so `asked` also shows keys that were missing. A
    // missing key and a stored nil both come back as null.
    id decodeObjectForKey(const std::string& key) override {
        asked.push_back(key);
        auto found = values_.find(key);
        return found == values_.end() ? nullptr : found->second;
    }

    std::vector<std::string> writtenKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, object] : written) keys.push_back(key);
        return keys;
    }
    std::optional<std::string> writtenText(const std::string& key) const {
        for (const auto& [k, object] : written)
            if (k == key) return textOf(object);
        return std::nullopt;
    }

    std::vector<std::pair<std::string, id>> written;
    std::vector<std::string> asked;

  private:
    std::map<std::string, id> values_;
};

// One change to an otherwise valid record: a key taken out, or its value replaced.
struct RecordChange {
    const char* what;
    const char* key;
    id value;
    bool remove;
};

// Each change alone must make `decode` refuse the record.
template <class Decode, std::size_t N>
void expectEachChangeRefused(const std::map<std::string, id>& valid,
                             const RecordChange (&changes)[N], Decode decode) {
    for (const RecordChange& c : changes) {
        // A fresh copy each time, so changes do not add up and a failure points to the one named
        // in `what`.
        auto values = valid;
        if (c.remove)
            values.erase(c.key);
        else
            values[c.key] = c.value;
        MapCoder coder(values);
        EXPECT_EQ(decode(coder), nullptr) << c.what;
    }
}

// plist_free releases a node with its children, so a Plist is held for a root; nodes read out of
// it are borrowed.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

inline Plist parsePlist(const std::vector<std::uint8_t>& bytes) {
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &root);
    return Plist(root);
}

// An empty optional means no node or another type; an empty string node still gives a text.
inline std::optional<std::string> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

inline std::optional<std::uint64_t> uidOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_UID) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return value;
}

inline std::vector<std::string> dictKeys(plist_t dict) {
    std::vector<std::string> keys;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return keys;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    // The iterator signals its end with a null key. Each key is a copy to be freed here, while the
    // value stays with the dictionary.
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!key) break;
        keys.emplace_back(key);
        std::free(key);
    }
    std::free(it);
    return keys;
}

// A keyed archive built node by node. Objects are appended to "$objects" (element 0 is
// "$null"); a record's entries are given as nodes, usually references made by ref().
class HandArchive {
  public:
    using Entries = std::vector<std::pair<std::string, plist_t>>;

    // Element 0 is filled at once, so kNull can be referred to from the start and the first added
    // object gets index 1.
    HandArchive() : objects_(plist_new_array()) {
        plist_array_append_item(objects_.get(), plist_new_string("$null"));
    }

    static plist_t ref(std::uint64_t index) { return plist_new_uid(index); }
    static constexpr std::uint64_t kNull = 0;

    // The array takes ownership of the node, so a node is handed over once; to mention the object
    // again, make another ref() to its index.
    std::uint64_t add(plist_t node) {
        plist_array_append_item(objects_.get(), node);
        return plist_array_get_size(objects_.get()) - 1;
    }
    std::uint64_t text(const std::string& value) { return add(plist_new_string(value.c_str())); }
    std::uint64_t number(std::uint64_t value) { return add(plist_new_uint(value)); }

    // Records are kept by the first name of the chain, so a later call with the same first name
    // returns the earlier record even if the rest differs. The chain must not be empty.
    std::uint64_t classRecord(const std::vector<std::string>& chain) {
        auto found = classes_.find(chain.front());
        if (found != classes_.end()) return found->second;
        plist_t classes = plist_new_array();
        for (const auto& name : chain)
            plist_array_append_item(classes, plist_new_string(name.c_str()));
        plist_t record = plist_new_dict();
        plist_dict_set_item(record, "$classes", classes);
        plist_dict_set_item(record, "$classname", plist_new_string(chain.front().c_str()));
        return classes_[chain.front()] = add(record);
    }

    // An object record of a class whose chain is {name, "NSObject"}.
    std::uint64_t record(const std::string& className, const Entries& entries) {
        // The class goes in before the object: in a new archive the first record has its class at
        // 1 and itself at 2, and a second of the same class lands at 3. The entry nodes pass to
        // the dictionary, so each call needs fresh ones.
        const std::uint64_t cls = classRecord({className, "NSObject"});
        plist_t dict = plist_new_dict();
        for (const auto& [key, node] : entries) plist_dict_set_item(dict, key.c_str(), node);
        plist_dict_set_item(dict, "$class", ref(cls));
        return add(dict);
    }

    // Elements are indices returned by earlier calls, or kNull; order and repeats are kept.
    std::uint64_t array(const std::vector<std::uint64_t>& elements) {
        const std::uint64_t cls = classRecord({"NSArray", "NSObject"});
        plist_t refs = plist_new_array();
        for (auto e : elements) plist_array_append_item(refs, ref(e));
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NS.objects", refs);
        plist_dict_set_item(dict, "$class", ref(cls));
        return add(dict);
    }

    // The whole archive as an XML property list with `root` as its root object.
    std::vector<std::uint8_t> xml(std::uint64_t root) const {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", ref(root));
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(archive, "$top", top);
        // A copy, because plist_free below releases the whole tree; the builder keeps its table
        // and can write again with another root.
        plist_dict_set_item(archive, "$objects", plist_copy(objects_.get()));
        char* out = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(archive, &out, &length);
        std::vector<std::uint8_t> bytes(out, out + length);
        plist_to_xml_free(out);
        plist_free(archive);
        return bytes;
    }

  private:
    Plist objects_;
    std::map<std::string, std::uint64_t> classes_;
};

}  // namespace model_test
