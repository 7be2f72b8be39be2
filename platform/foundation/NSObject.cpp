/*
 * Runs the table of runtime classes and the calls made through it by selector. Each class holds
 * only its superclass's name, so every walk up the hierarchy goes back to the one shared registry
 * for the next link. A call starts at the class registered for the receiver's dynamic C++ type,
 * climbs until a method matches, then runs its implementation. Classes must therefore have joined
 * before they are looked up or called.
 */
#include "NSObject.h"

#include <stdexcept>

namespace {
const ObjCClass& rootClass() {
    static const ObjCClass& cls = ClassTable<NSObject>("NSObject", "").done();
    return cls;
}
// NSObject joins before any class that names it as superclass.
[[maybe_unused]] const ObjCClass& rootRegistration = rootClass();
}  // namespace

const ObjCClass& NSObject::objcClass() const {
    // The registry maps C++ types; a type that never joined counts as NSObject.
    const ObjCClass* cls = ObjCRegistry::shared().classOfType(std::type_index(typeid(*this)));
    return cls ? *cls : rootClass();
}

bool NSObject::isKindOfClass(std::string_view runtimeName) const {
    const ObjCClass* other = ObjCRegistry::shared().classNamed(runtimeName);
    // A name that was never registered gives false, not an error.
    return other && objcClass().isSubclassOf(*other);
}

ObjCClass::ObjCClass(std::string name, std::string superclassName, std::type_index type,
                     std::vector<Method> methods)
    : name_(std::move(name)),
      superclassName_(std::move(superclassName)),
      type_(type),
      methods_(std::move(methods)) {}

const ObjCClass* ObjCClass::superclass() const {
    // An empty name marks the root. A name not registered also gives null, so a walk simply ends
    // there.
    return superclassName_.empty() ? nullptr : ObjCRegistry::shared().classNamed(superclassName_);
}

std::vector<std::string> ObjCClass::classChain() const {
    std::vector<std::string> chain;
    for (const ObjCClass* c = this; c; c = c->superclass()) chain.push_back(c->name_);
    return chain;
}

bool ObjCClass::isSubclassOf(const ObjCClass& other) const {
    // The walk starts at this class, so a class counts as its own subclass. Classes are compared
    // by address, so `other` must be the registry's stored object, not a copy.
    for (const ObjCClass* c = this; c; c = c->superclass())
        if (c == &other) return true;
    return false;
}

const Method* ObjCClass::find(std::string_view selector, bool classMethod) const {
    // The nearest class wins, which is how a subclass overrides a selector. The flag keeps "+" and
    // "-" methods with the same selector apart.
    for (const ObjCClass* c = this; c; c = c->superclass())
        for (const Method& m : c->methods_)
            if (m.classMethod == classMethod && m.selector == selector) return &m;
    return nullptr;
}

const Method* ObjCClass::instanceMethod(std::string_view selector) const {
    return find(selector, false);
}
const Method* ObjCClass::classMethod(std::string_view selector) const {
    return find(selector, true);
}

std::any ObjCClass::sendClass(std::string_view selector, const Arguments& args) const {
    const Method* m = classMethod(selector);
    if (!m) throw std::invalid_argument("+[" + name_ + " " + std::string(selector) + "]: unrecognized selector");
    return m->implementation(nullptr, args);
}

std::any ObjCClass::send(NSObject& receiver, std::string_view selector, const Arguments& args) {
    const ObjCClass& cls = receiver.objcClass();
    const Method* m = cls.instanceMethod(selector);
    if (!m) throw std::invalid_argument("-[" + cls.name() + " " + std::string(selector) + "]: unrecognized selector");
    // For methods made by ClassTable, missing arguments throw std::out_of_range and a mismatched
    // type std::bad_any_cast; std::any matches exactly, so a shared_ptr<NSString> does not pass as
    // `id`.
    return m->implementation(&receiver, args);
}

ObjCRegistry& ObjCRegistry::shared() {
    // Built on first use, so static initialisers in any source file can register.
    static ObjCRegistry registry;
    return registry;
}

const ObjCClass& ObjCRegistry::add(ObjCClass cls) {
    auto owned = std::make_unique<ObjCClass>(std::move(cls));
    // The reference outlives the move below, since only the pointer's ownership passes to byName_;
    // byType_ merely borrows it.
    const ObjCClass& stored = *owned;
    byType_[stored.type()] = &stored;
    byName_[stored.name()] = std::move(owned);
    return stored;
}

const ObjCClass* ObjCRegistry::classNamed(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ObjCClass* ObjCRegistry::classOfType(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const ObjCClass* NSClassFromString(std::string_view name) {
    return ObjCRegistry::shared().classNamed(name);
}

std::string NSStringFromClass(const ObjCClass& cls) { return cls.name(); }
