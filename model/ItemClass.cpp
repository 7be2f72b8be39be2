/*
 * Holds one list entry and archives all three of its values as text. On writing, the time and the
 * flag pass through Convert; on reading they pass back through it, and the item is built only once
 * each value has been recovered. A change to the text forms in Convert therefore changes what
 * existing archives must look like.
 */
#include "model/ItemClass.h"

#include "model/Convert.h"
#include "platform/foundation/NSValues.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<ItemClass>("Larderly.ItemClass", "NSObject")
        .method("itemName", &ItemClass::itemName)
        .method("setItemName:", &ItemClass::setItemName)
        .method("itemTime", &ItemClass::itemTime)
        .method("setItemTime:", &ItemClass::setItemTime)
        .classMethod("initWithInpItemName:inpItemTime:inpItemPurchased:",
                     [](std::string name, NSDate time, bool purchased) -> id {
                         return std::make_shared<ItemClass>(std::move(name), time, purchased);
                     })
        .method("encodeWithCoder:", &ItemClass::encodeWithCoder)
        .classMethod(
            "initWithCoder:", [](NSCoder& coder) -> id { return ItemClass::initWithCoder(coder); })
        .done();
}  // namespace

ItemClass::ItemClass(std::string inpItemName, NSDate inpItemTime, bool inpItemPurchased) {
    itemName_ = std::move(inpItemName);
    itemTime_ = inpItemTime;
    itemPurchased_ = inpItemPurchased;
}

// Values are read through the virtual getters, so a subclass that overrides one changes what is
// archived.
void ItemClass::encodeWithCoder(NSCoder& coder) {
    coder.encodeObjectForKey(NSString::from(itemName()), "itemName");
    // The app never makes an item without its time or flag; should one appear, it is written
    // as nothing under the key, as an absent name is, rather than stopping the archive.
    auto time = itemTime();
    coder.encodeObjectForKey(time ? NSString::make(Convert::timeToString(*time)) : nullptr,
                             "itemTime");
    auto purchased = itemPurchased();
    // The test asks whether a flag is present, not whether it is true: a flag of false is written
    // as "false", and only an absent one as null.
    coder.encodeObjectForKey(
        purchased ? NSString::make(Convert::boolToString(*purchased)) : nullptr, "itemPurchased");
}

std::shared_ptr<ItemClass> ItemClass::initWithCoder(NSCoder& coder) {
    auto name = textOf(coder.decodeObjectForKey("itemName"));
    if (!name) return nullptr;
    auto timeText = textOf(coder.decodeObjectForKey("itemTime"));
    if (!timeText) return nullptr;
    auto time = Convert::stringToTime(*timeText);
    if (!time) return nullptr;
    auto purchasedText = textOf(coder.decodeObjectForKey("itemPurchased"));
    if (!purchasedText) return nullptr;
    // Once the flag is a text it cannot make the reading fail, unlike the time: whatever is not
    // "true" in some letter case counts as not purchased.
    return std::make_shared<ItemClass>(std::move(*name), *time,
                                       Convert::stringToBool(*purchasedText));
}
