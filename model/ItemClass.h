#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

// One entry of a grocery list. Archived as "Larderly.ItemClass", its time and flag as texts.
class ItemClass : public NSObject {
  public:
    virtual const std::optional<std::string>& itemName() const { return itemName_; }
    virtual void setItemName(std::optional<std::string> v) { itemName_ = std::move(v); }
    virtual std::optional<std::string>& mutableItemName() { return itemName_; }

    virtual const std::optional<NSDate>& itemTime() const { return itemTime_; }
    virtual void setItemTime(std::optional<NSDate> v) { itemTime_ = v; }
    virtual std::optional<NSDate>& mutableItemTime() { return itemTime_; }

    virtual const std::optional<bool>& itemPurchased() const { return itemPurchased_; }
    virtual void setItemPurchased(std::optional<bool> v) { itemPurchased_ = v; }
    virtual std::optional<bool>& mutableItemPurchased() { return itemPurchased_; }

    ItemClass(std::string inpItemName, NSDate inpItemTime, bool inpItemPurchased);

    // The time and the flag go in as texts; an absent value is written as nothing.
    virtual void encodeWithCoder(NSCoder& coder);
    // Nothing when a key is missing, holds a non-text, or the time text cannot be read.
    static std::shared_ptr<ItemClass> initWithCoder(NSCoder& coder);

  private:
    std::optional<std::string> itemName_;
    std::optional<NSDate> itemTime_;
    std::optional<bool> itemPurchased_;
};
