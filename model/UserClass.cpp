/*
 * Holds a user's name, email and uid and moves them in and out of a keyed archive as three texts.
 * Writing goes through the getters, and reading rebuilds the user through the constructor once all
 * three texts are there. GroceryListClass relies on this for the owner it archives.
 */
#include "model/UserClass.h"

#include "platform/foundation/NSValues.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<UserClass>("Larderly.UserClass", "NSObject")
        .method("name", &UserClass::name)
        .method("setName:", &UserClass::setName)
        .method("email", &UserClass::email)
        .method("setEmail:", &UserClass::setEmail)
        .method("uid", &UserClass::uid)
        .method("setUid:", &UserClass::setUid)
        .classMethod("initWithInpName:inpEmail:inpUid:",
                     [](std::string n, std::string e, std::string u) -> id {
                         return std::make_shared<UserClass>(std::move(n), std::move(e),
                                                            std::move(u));
                     })
        .method("encodeWithCoder:", &UserClass::encodeWithCoder)
        .classMethod(
            "initWithCoder:", [](NSCoder& coder) -> id { return UserClass::initWithCoder(coder); })
        .done();
}  // namespace

// Plain strings are taken rather than optionals, so a new user starts with all three fields
// present; one can become absent only later, through a setter or a mutable accessor.
UserClass::UserClass(std::string inpName, std::string inpEmail, std::string inpUid) {
    name_ = std::move(inpName);
    email_ = std::move(inpEmail);
    uid_ = std::move(inpUid);
}

void UserClass::encodeWithCoder(NSCoder& coder) {
    coder.encodeObjectForKey(NSString::from(name()), "name");
    coder.encodeObjectForKey(NSString::from(email()), "email");
    coder.encodeObjectForKey(NSString::from(uid()), "uid");
}

std::shared_ptr<UserClass> UserClass::initWithCoder(NSCoder& coder) {
    auto name = textOf(coder.decodeObjectForKey("name"));
    if (!name) return nullptr;
    auto email = textOf(coder.decodeObjectForKey("email"));
    if (!email) return nullptr;
    auto uid = textOf(coder.decodeObjectForKey("uid"));
    if (!uid) return nullptr;
    // By now each optional is known to hold a text, which makes the dereferences valid; the
    // strings are moved out because the optionals are not used again.
    return std::make_shared<UserClass>(std::move(*name), std::move(*email), std::move(*uid));
}
