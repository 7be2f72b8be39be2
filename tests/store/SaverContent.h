#pragma once

// The lists that the saver child writes, so that the test can tell each whole version of
// "data.plist" from anything else.

#include <memory>
#include <string>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"

namespace storetest {

struct SaverShape {
    int lists;
    int items;
};

// Version 0 and version 1 differ in names and in size.
inline SaverShape saverShape(int version, SaverShape base) {
    return {base.lists + version * 7, base.items + version * 3};
}

inline ListArray saverLists(int version, SaverShape base, const std::shared_ptr<UserClass>& owner) {
    const SaverShape shape = saverShape(version, base);
    ListArray lists;
    for (int l = 0; l < shape.lists; ++l) {
        ItemArray items;
        for (int i = 0; i < shape.items; ++i)
            items.push_back(std::make_shared<ItemClass>(
                "v" + std::to_string(version) + " item " + std::to_string(i),
                NSDate::dateWithTimeIntervalSince1970(1.8e9 + i), i % 2 == 1));
        lists.push_back(std::make_shared<GroceryListClass>(
            "v" + std::to_string(version) + " list " + std::to_string(l), owner, std::move(items)));
    }
    return lists;
}

// The version whose whole contents these lists are; -1 for anything else.
inline int saverVersionOf(const ListArray& lists, SaverShape base) {
    for (int version : {0, 1}) {
        const SaverShape shape = saverShape(version, base);
        if (static_cast<int>(lists.size()) != shape.lists) continue;
        const std::string prefix = "v" + std::to_string(version) + " ";
        bool whole = true;
        for (int l = 0; whole && l < shape.lists; ++l) {
            const auto& list = lists[static_cast<std::size_t>(l)];
            whole = list->listName() == prefix + "list " + std::to_string(l) && list->listItems() &&
                    static_cast<int>(list->listItems()->size()) == shape.items;
            for (int i = 0; whole && i < shape.items; ++i)
                whole = list->listItems()->at(static_cast<std::size_t>(i))->itemName() ==
                        prefix + "item " + std::to_string(i);
        }
        if (whole) return version;
    }
    return -1;
}

}  // namespace storetest
