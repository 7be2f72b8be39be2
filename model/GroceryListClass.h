#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSObject.h"

using ItemArray = std::vector<std::shared_ptr<ItemClass>>;

// One grocery list: a name, its items in order, and its owner. Archived as
// "Larderly.GroceryListClass".
class GroceryListClass : public NSObject {
  public:
    virtual const std::optional<std::string>& listName() const { return listName_; }
    virtual void setListName(std::optional<std::string> v) { listName_ = std::move(v); }
    virtual std::optional<std::string>& mutableListName() { return listName_; }

    virtual const std::optional<ItemArray>& listItems() const { return listItems_; }
    virtual void setListItems(std::optional<ItemArray> v) { listItems_ = std::move(v); }
    virtual std::optional<ItemArray>& mutableListItems() { return listItems_; }

    virtual const std::shared_ptr<UserClass>& listOwner() const { return listOwner_; }
    virtual void setListOwner(std::shared_ptr<UserClass> v) { listOwner_ = std::move(v); }
    virtual std::shared_ptr<UserClass>& mutableListOwner() { return listOwner_; }

    GroceryListClass(std::string inpListName, std::shared_ptr<UserClass> inpListOwner,
                     ItemArray inpListItems);

    virtual void encodeWithCoder(NSCoder& coder);
    // Nothing unless the name is a text, the owner a user record and the items an array of
    // item records.
    static std::shared_ptr<GroceryListClass> initWithCoder(NSCoder& coder);

  private:
    std::optional<std::string> listName_;
    std::optional<ItemArray> listItems_;
    std::shared_ptr<UserClass> listOwner_;
};

using ListArray = std::vector<std::shared_ptr<GroceryListClass>>;
