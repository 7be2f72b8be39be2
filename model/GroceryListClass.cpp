/*
 * Holds a grocery list and moves it in and out of a keyed archive. Writing stores the name, items
 * and owner under three keys; reading fetches them under the same keys, checks the type of each
 * and then builds the list through the three-argument constructor. The registration table offers
 * these operations under selector names, for callers that hold objects as plain `id`.
 */
#include "model/GroceryListClass.h"

#include "platform/foundation/NSValues.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<GroceryListClass>("Larderly.GroceryListClass", "NSObject")
        .method("listName", &GroceryListClass::listName)
        .method("setListName:", &GroceryListClass::setListName)
        .method("listItems", &GroceryListClass::listItems)
        .method("setListItems:", &GroceryListClass::setListItems)
        .method("listOwner", &GroceryListClass::listOwner)
        .method("setListOwner:", &GroceryListClass::setListOwner)
        .classMethod("initWithInpListName:inpListOwner:inpListItems:",
                     [](std::string name, id owner, id items) -> id {
                         // Objects come as `id`: the owner a user, the items an array of items.
                         auto user = std::dynamic_pointer_cast<UserClass>(owner);
                         auto array = std::dynamic_pointer_cast<NSArray>(items);
                         auto typed = array ? array->objectsOfKind<ItemClass>() : std::nullopt;
                         // A null or foreign owner fails its cast and a null or foreign items
                         // object leaves `typed` empty, so this one test refuses them all before
                         // anything is dereferenced.
                         if (!user || !typed) return nullptr;
                         return std::make_shared<GroceryListClass>(std::move(name), std::move(user),
                                                                   std::move(*typed));
                     })
        .method("encodeWithCoder:", &GroceryListClass::encodeWithCoder)
        .classMethod("initWithCoder:",
                     [](NSCoder& coder) -> id { return GroceryListClass::initWithCoder(coder); })
        .done();
}  // namespace

GroceryListClass::GroceryListClass(std::string inpListName, std::shared_ptr<UserClass> inpListOwner,
                                   ItemArray inpListItems) {
    // Stored in field order, not argument order.
    listName_ = std::move(inpListName);
    listItems_ = std::move(inpListItems);
    listOwner_ = std::move(inpListOwner);
}

void GroceryListClass::encodeWithCoder(NSCoder& coder) {
    coder.encodeObjectForKey(NSString::from(listName()), "listName");
    const auto& items = listItems();
    // Items that were never set go in as null, while an empty array still goes in as an array. The
    // difference matters on reading, since initWithCoder accepts only an array here.
    coder.encodeObjectForKey(items ? NSArray::from(*items) : nullptr, "listItems");
    coder.encodeObjectForKey(listOwner(), "listOwner");
}

// Reading stops at the first value that is absent or of the wrong type, so a caller gets a
// complete list or null, never a half-filled one. The key strings must stay equal to those in
// encodeWithCoder.
std::shared_ptr<GroceryListClass> GroceryListClass::initWithCoder(NSCoder& coder) {
    auto name = textOf(coder.decodeObjectForKey("listName"));
    if (!name) return nullptr;
    auto owner = std::dynamic_pointer_cast<UserClass>(coder.decodeObjectForKey("listOwner"));
    if (!owner) return nullptr;
    auto array = std::dynamic_pointer_cast<NSArray>(coder.decodeObjectForKey("listItems"));
    if (!array) return nullptr;
    auto items = array->objectsOfKind<ItemClass>();
    if (!items) return nullptr;
    return std::make_shared<GroceryListClass>(std::move(*name), std::move(owner),
                                              std::move(*items));
}
