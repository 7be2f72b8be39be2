#include "NSKeyedArchiver.h"

#include <exception>
#include <unordered_map>

#include "AtomicFile.h"
#include "NSCoder.h"
#include "NSValues.h"
#include "PropertyList.h"

// The layout: a top dictionary {"$archiver": "NSKeyedArchiver", "$version": 100000,
// "$top": {"root": UID}, "$objects": [...]}. "$objects"[0] is "$null", which UID 0 (nil)
// refers to. Texts and numbers stand inline in "$objects"; every other object is a record
// (a dictionary of its keys, each value a UID) whose "$class" refers to a class record
// {"$classname": name, "$classes": [name, superclass, ..., "NSObject"]}.

namespace {

using plist::Uid;
using plist::Value;

constexpr std::int64_t archiveVersion = 100000;
constexpr const char* archiverName = "NSKeyedArchiver";
// Records nested deeper than this (through their keys) are refused both ways; the app's
// records nest three deep.
constexpr std::size_t maxNesting = 256;

// A UID as binary archives hold it, or as XML ones do: a dictionary {"CF$UID": n}.
std::optional<std::uint64_t> uidOf(const Value& v) {
    if (const Uid* u = v.asUid()) return u->value;
    const Value::Dictionary* d = v.asDictionary();
    if (d && d->size() == 1 && d->front().first == "CF$UID") {
        auto n = d->front().second.asInteger();
        if (n && *n >= 0) return static_cast<std::uint64_t>(*n);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

class Encoder final : public NSCoder {
  public:
    Encoder() { objects_.emplace_back("$null"); }

    std::optional<Value> archive(const id& root) {
        const std::uint64_t top = encode(root);
        if (failed_) return std::nullopt;
        return Value(Value::Dictionary{
            {"$version", archiveVersion},
            {"$archiver", archiverName},
            {"$top", Value::Dictionary{{"root", Uid{top}}}},
            {"$objects", std::move(objects_)},
        });
    }

    void encodeObjectForKey(const id& object, const std::string& key) override {
        if (!record_) return;  // only inside encodeWithCoder
        const Uid uid{encode(object)};
        for (auto& [k, v] : *record_)
            if (k == key) {
                v = uid;
                return;
            }
        record_->emplace_back(key, uid);
    }

    id decodeObjectForKey(const std::string&) override { return nullptr; }

  private:
    std::uint64_t encode(const id& object) {
        if (!object || failed_) return 0;
        // An object several records refer to is written once.
        if (auto it = written_.find(object.get()); it != written_.end()) return it->second;
        const std::uint64_t index = objects_.size();

        if (auto* text = dynamic_cast<const NSString*>(object.get())) {
            objects_.emplace_back(text->value());
        } else if (auto* number = dynamic_cast<const NSNumber*>(object.get())) {
            objects_.push_back(std::visit([](auto n) { return Value(n); }, number->value()));
        } else {
            if (depth_ >= maxNesting) {
                failed_ = true;
                return 0;
            }
            objects_.emplace_back();  // reserved; filled in once its keys are written
            written_.emplace(object.get(), index);
            keepAlive_.push_back(object);
            ++depth_;
            std::optional<Value::Dictionary> record;
            if (auto* array = dynamic_cast<const NSArray*>(object.get()))
                record = arrayRecord(*array);
            else
                record = objectRecord(*object);
            --depth_;
            if (!record || failed_) {
                failed_ = true;
                return 0;
            }
            objects_[index] = Value(std::move(*record));
            return index;
        }
        written_.emplace(object.get(), index);
        keepAlive_.push_back(object);
        return index;
    }

    std::optional<Value::Dictionary> arrayRecord(const NSArray& array) {
        Value::Array refs;
        refs.reserve(array.count());
        for (const id& element : array.objects()) refs.emplace_back(Uid{encode(element)});
        return Value::Dictionary{{"NS.objects", std::move(refs)},
                                 {"$class", Uid{classRecord("NSArray", [] {
                                      return std::vector<std::string>{"NSArray", "NSObject"};
                                  })}}};
    }

    std::optional<Value::Dictionary> objectRecord(NSObject& object) {
        const ObjCClass& cls = object.objcClass();
        // A type that never joined the registry counts as NSObject, which cannot be archived.
        if (cls.name() == "NSObject" || !cls.instanceMethod("encodeWithCoder:"))
            return std::nullopt;
        Value::Dictionary record;
        Value::Dictionary* outer = record_;
        record_ = &record;
        try {
            ObjCClass::send(object, "encodeWithCoder:", {static_cast<NSCoder*>(this)});
        } catch (const std::exception&) {
            failed_ = true;
        }
        record_ = outer;
        if (failed_) return std::nullopt;
        record.emplace_back("$class", Uid{classRecord(cls.name(), [&] {
                                std::vector<std::string> chain = cls.classChain();
                                if (chain.back() != "NSObject") chain.emplace_back("NSObject");
                                return chain;
                            })});
        return record;
    }

    // The class record of a class, written once per archive; `chain` gives its "$classes".
    template <class Chain>
    std::uint64_t classRecord(const std::string& name, Chain chain) {
        if (auto it = classes_.find(name); it != classes_.end()) return it->second;
        const std::vector<std::string> names(chain());
        const std::uint64_t index = objects_.size();
        objects_.emplace_back(Value::Dictionary{
            {"$classes", Value::Array(names.begin(), names.end())}, {"$classname", name}});
        classes_.emplace(name, index);
        return index;
    }

    Value::Array objects_;
    std::unordered_map<const NSObject*, std::uint64_t> written_;
    // Keeps every written object alive while archiving, so no address is reused meanwhile.
    std::vector<id> keepAlive_;
    std::unordered_map<std::string, std::uint64_t> classes_;
    Value::Dictionary* record_ = nullptr;
    std::size_t depth_ = 0;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------------------------

// Decodes records on demand: a key of a record is decoded only when its initWithCoder asks
// for it, and every object once (memo by UID). A structural fault anywhere sets `fault_`, and
// the whole archive then gives nil.
class Decoder final : public NSCoder {
  public:
    explicit Decoder(const Value::Array& objects)
        : objects_(objects), memo_(objects.size()), state_(objects.size(), unseen) {}

    id root(std::uint64_t uid) {
        id object = decode(uid);
        return fault_ ? nullptr : object;
    }

    void encodeObjectForKey(const id&, const std::string&) override {}

    id decodeObjectForKey(const std::string& key) override {
        if (!record_ || fault_) return nullptr;
        const Value* value = record_->find(key);
        if (!value) return nullptr;
        auto uid = uidOf(*value);
        if (!uid) return nullptr;  // an inline value, not an object reference
        return decode(*uid);
    }

  private:
    enum State : std::uint8_t { unseen, decoding, done };

    id decode(std::uint64_t uid) {
        if (fault_) return nullptr;
        if (uid >= objects_.size()) return fail();
        if (uid == 0) return nullptr;
        if (state_[uid] == done) return memo_[uid];
        if (state_[uid] == decoding) return fail();  // a record that contains itself
        if (depth_ >= maxNesting) return fail();
        state_[uid] = decoding;
        ++depth_;
        id object = make(objects_[uid]);
        --depth_;
        state_[uid] = done;
        memo_[uid] = object;
        return fault_ ? nullptr : object;
    }

    id make(const Value& v) {
        if (const std::string* s = v.asString()) return NSString::make(*s);
        if (auto i = v.asInteger()) return NSNumber::make(*i);
        if (const std::uint64_t* u = v.asUnsigned()) return NSNumber::make(*u);
        if (const double* d = v.asReal()) return NSNumber::make(*d);
        if (const bool* b = v.asBool()) return NSNumber::make(*b);
        if (!v.asDictionary()) return nullptr;  // data, dates, bare arrays: not objects here

        const Value* classRef = v.find("$class");
        auto classUid = classRef ? uidOf(*classRef) : std::nullopt;
        if (!classUid || *classUid == 0 || *classUid >= objects_.size()) return fail();
        const Value& classRecord = objects_[*classUid];
        const Value* name = classRecord.find("$classname");
        if (!name || !name->asString()) return fail();
        const Value* chain = classRecord.find("$classes");
        if (chain && !chain->asArray()) return fail();
        const std::string& className = *name->asString();

        if (className == "NSArray" || className == "NSMutableArray") return makeArray(v);
        if (className == "NSString" || className == "NSMutableString") {
            const Value* text = v.find("NS.string");
            if (text && text->asString()) return NSString::make(*text->asString());
            return nullptr;
        }
        // Only classes that archive as well as decode may be named: a view controller's
        // initWithCoder: serves the storyboard and is never reached from a file.
        const ObjCClass* cls = NSClassFromString(className);
        if (!cls || !cls->classMethod("initWithCoder:") || !cls->instanceMethod("encodeWithCoder:"))
            return fail();

        const Value* outer = record_;
        record_ = &v;
        id object;
        try {
            std::any result = cls->sendClass("initWithCoder:", {static_cast<NSCoder*>(this)});
            if (const id* made = std::any_cast<id>(&result)) object = *made;
        } catch (const std::exception&) {
            object = nullptr;
        }
        record_ = outer;
        return object;
    }

    // An element that cannot be decoded (its initWithCoder yields nothing, or it is a value
    // of no object kind) stands as nil in its place, so the array keeps its length and a
    // model that wants elements of one kind sees the nil and refuses the array.
    id makeArray(const Value& record) {
        const Value* elements = record.find("NS.objects");
        if (!elements || !elements->asArray()) return nullptr;
        std::vector<id> objects;
        objects.reserve(elements->asArray()->size());
        for (const Value& e : *elements->asArray()) {
            auto uid = uidOf(e);
            if (!uid) return nullptr;
            objects.push_back(decode(*uid));
            if (fault_) return nullptr;
        }
        return NSArray::make(std::move(objects));
    }

    id fail() {
        fault_ = true;
        return nullptr;
    }

    const Value::Array& objects_;
    std::vector<id> memo_;
    std::vector<State> state_;
    const Value* record_ = nullptr;
    std::size_t depth_ = 0;
    bool fault_ = false;
};

id unarchive(const Value& archive) {
    if (!archive.asDictionary()) return nullptr;
    const Value* archiver = archive.find("$archiver");
    const Value* version = archive.find("$version");
    const Value* top = archive.find("$top");
    const Value* objects = archive.find("$objects");
    if (!archiver || !archiver->asString() || *archiver->asString() != archiverName) return nullptr;
    if (!version || version->asInteger() != archiveVersion) return nullptr;
    if (!top || !top->asDictionary() || !objects || !objects->asArray()) return nullptr;
    const Value::Array& table = *objects->asArray();
    if (table.empty() || !table[0].asString() || *table[0].asString() != "$null") return nullptr;
    const Value* rootRef = top->find("root");
    auto root = rootRef ? uidOf(*rootRef) : std::nullopt;
    if (!root) return nullptr;
    return Decoder(table).root(*root);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> NSKeyedArchiver::archivedDataWithRootObject(
    const id& root) {
    auto archive = Encoder().archive(root);
    if (!archive) return std::nullopt;
    return plist::writeBinary(*archive);
}

bool NSKeyedArchiver::archiveRootObjectToFile(const id& root, const std::string& path) {
    auto data = archivedDataWithRootObject(root);
    return data && foundation::writeFileAtomically(path, *data);
}

id NSKeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
    auto archive = plist::readFile(path);
    return archive ? unarchive(*archive) : nullptr;
}

id NSKeyedUnarchiver::unarchiveObjectWithData(std::span<const std::uint8_t> data) {
    auto archive = plist::read(data);
    return archive ? unarchive(*archive) : nullptr;
}
