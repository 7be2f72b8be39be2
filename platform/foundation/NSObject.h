#pragma once

// The root of every app class and the small object runtime around it: each class joins a
// registry under its runtime name with a declarative table of the selectors it answers.
// The keyed archiver finds classes and their coding operations here, the storyboard its
// controllers and actions.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

class NSObject;
class NSCoder;

// An object reference as the runtime passes it around; empty means nil.
using id = std::shared_ptr<NSObject>;

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // The runtime class of this object: the registered class of its dynamic C++ type, or of
    // the nearest registered base.
    const class ObjCClass& objcClass() const;
    bool isKindOfClass(std::string_view runtimeName) const;

    template <class T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
};

// Arguments and results of a call by selector. Objects travel as `id`, texts as
// std::string, flags as bool, integers as long long, references to platform values
// (an NSCoder, say) as pointers.
using Arguments = std::vector<std::any>;
using Implementation = std::function<std::any(NSObject* receiver, const Arguments& args)>;

struct Method {
    std::string selector;
    bool classMethod = false;
    Implementation implementation;
};

class ObjCClass {
public:
    ObjCClass(std::string name, std::string superclassName, std::type_index type,
              std::vector<Method> methods);

    const std::string& name() const { return name_; }
    // Resolved by name on use, so classes may join the registry in any order.
    const ObjCClass* superclass() const;
    std::type_index type() const { return type_; }

    // This class's name, then each superclass's, ending with "NSObject".
    std::vector<std::string> classChain() const;
    bool isSubclassOf(const ObjCClass& other) const;

    // The method for a selector, looked up here and then in the superclasses.
    const Method* instanceMethod(std::string_view selector) const;
    const Method* classMethod(std::string_view selector) const;
    bool respondsToSelector(std::string_view selector) const { return instanceMethod(selector); }

    // Calls a class method (the receiver is nil) or an instance method on `receiver`.
    // Throws std::invalid_argument for a selector the class does not answer.
    std::any sendClass(std::string_view selector, const Arguments& args = {}) const;
    static std::any send(NSObject& receiver, std::string_view selector, const Arguments& args = {});

private:
    const Method* find(std::string_view selector, bool classMethod) const;

    std::string name_;
    std::string superclassName_;
    std::type_index type_;
    std::vector<Method> methods_;
};

class ObjCRegistry {
public:
    static ObjCRegistry& shared();

    // Adds a class and returns the stored one. Classes join during static initialisation.
    const ObjCClass& add(ObjCClass cls);
    const ObjCClass* classNamed(std::string_view name) const;
    const ObjCClass* classOfType(std::type_index type) const;

private:
    ObjCRegistry() = default;
    std::map<std::string, std::unique_ptr<ObjCClass>, std::less<>> byName_;
    std::map<std::type_index, const ObjCClass*> byType_;
};

const ObjCClass* NSClassFromString(std::string_view name);
std::string NSStringFromClass(const ObjCClass& cls);

// The declarative table of one class. Use it once per class, in the class's own source
// file, so that every program using the class also registers it:
//
//   static const ObjCClass& registration = ClassTable<ItemClass>("Larderly.ItemClass", "NSObject")
//       .classMethod("initWithCoder:", [](NSCoder* c) -> id { return ItemClass::initWithCoder(*c); })
//       .method("encodeWithCoder:", &ItemClass::encodeWithCoder)
//       .done();
template <class T>
class ClassTable {
public:
    ClassTable(std::string name, std::string_view superclassName)
        : name_(std::move(name)), superclassName_(superclassName) {}

    // An instance method from a member function; arguments are unpacked by type.
    template <class R, class C, class... A>
    ClassTable& method(std::string selector, R (C::*fn)(A...)) {
        methods_.push_back({std::move(selector), false,
                            [fn](NSObject* receiver, const Arguments& args) -> std::any {
                                auto& self = dynamic_cast<T&>(*receiver);
                                return invokeMember(self, fn, args, std::index_sequence_for<A...>{});
                            }});
        return *this;
    }
    template <class R, class C, class... A>
    ClassTable& method(std::string selector, R (C::*fn)(A...) const) {
        methods_.push_back({std::move(selector), false,
                            [fn](NSObject* receiver, const Arguments& args) -> std::any {
                                const auto& self = dynamic_cast<const T&>(*receiver);
                                return invokeMember(self, fn, args, std::index_sequence_for<A...>{});
                            }});
        return *this;
    }

    // A class method from any callable (a static member function or a lambda).
    template <class F>
    ClassTable& classMethod(std::string selector, F fn) {
        methods_.push_back({std::move(selector), true,
                            [fn](NSObject*, const Arguments& args) -> std::any {
                                return invokeFree(fn, args);
                            }});
        return *this;
    }

    const ObjCClass& done() {
        return ObjCRegistry::shared().add(ObjCClass(std::move(name_), std::move(superclassName_),
                                                    std::type_index(typeid(T)), std::move(methods_)));
    }

private:
    template <class A>
    static decltype(auto) argument(const Arguments& args, std::size_t i) {
        using V = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<V, std::any>) {
            return args.at(i);
        } else if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) {
            // A non-const reference travels as a pointer.
            return static_cast<A>(*std::any_cast<V*>(args.at(i)));
        } else {
            return std::any_cast<const V&>(args.at(i));
        }
    }

    template <class Self, class Fn, std::size_t... I>
    static std::any invokeMember(Self& self, Fn fn, const Arguments& args, std::index_sequence<I...>) {
        using Traits = MemberTraits<Fn>;
        if constexpr (std::is_void_v<typename Traits::Result>) {
            (self.*fn)(argument<std::tuple_element_t<I, typename Traits::Args>>(args, I)...);
            return {};
        } else {
            return std::any((self.*fn)(argument<std::tuple_element_t<I, typename Traits::Args>>(args, I)...));
        }
    }

    template <class F>
    static std::any invokeFree(const F& fn, const Arguments& args) {
        return invokeFreeImpl(fn, args, static_cast<typename FreeTraits<F>::Signature*>(nullptr));
    }
    template <class F, class R, class... A>
    static std::any invokeFreeImpl(const F& fn, const Arguments& args, R (*)(A...)) {
        return invokeFreeSeq<F, R, A...>(fn, args, std::index_sequence_for<A...>{});
    }
    template <class F, class R, class... A, std::size_t... I>
    static std::any invokeFreeSeq(const F& fn, const Arguments& args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            fn(argument<A>(args, I)...);
            return {};
        } else {
            return std::any(fn(argument<A>(args, I)...));
        }
    }

    template <class Fn>
    struct MemberTraits;
    template <class R, class C, class... A>
    struct MemberTraits<R (C::*)(A...)> {
        using Result = R;
        using Args = std::tuple<A...>;
    };
    template <class R, class C, class... A>
    struct MemberTraits<R (C::*)(A...) const> {
        using Result = R;
        using Args = std::tuple<A...>;
    };

    template <class F>
    struct FreeTraits : FreeTraits<decltype(&F::operator())> {};
    template <class R, class... A>
    struct FreeTraits<R (*)(A...)> {
        using Signature = R(A...);
    };
    template <class L, class R, class... A>
    struct FreeTraits<R (L::*)(A...) const> {
        using Signature = R(A...);
    };

    std::string name_;
    std::string superclassName_;
    std::vector<Method> methods_;
};
