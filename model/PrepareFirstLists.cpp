/*
 * Builds a sample list of two items for the current user and appends it to the lists held by the
 * shared AppData, in memory only.
 */
#include "model/PrepareFirstLists.h"

#include <memory>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "platform/foundation/NSDate.h"
#include "store/AppData.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<PrepareFirstLists>("Larderly.PrepareFirstLists", "NSObject")
        .classMethod("prepare", []() { PrepareFirstLists::prepare(); })
        .done();
}  // namespace

void PrepareFirstLists::prepare() {
    // The clock is read anew for each item, so the second is never earlier than the first.
    auto item = std::make_shared<ItemClass>("Sample Item", NSDate::date(), false);
    auto purchasedItem = std::make_shared<ItemClass>("Sample Purchased Item", NSDate::date(), true);
    const auto& state = AppData::sharedInstance();
    auto list = std::make_shared<GroceryListClass>("Sample List", state->curUser(),
                                                   ItemArray{item, purchasedItem});
    // No check is made for an earlier sample, so a second call appends a second "Sample List". The
    // list is moved in, leaving the shared array as its holder.
    state->mutableCurrentLST().value().push_back(std::move(list));
}
