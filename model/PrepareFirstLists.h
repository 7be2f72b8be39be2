#pragma once

#include "platform/foundation/NSObject.h"

// The list a first start opens with: "Sample List", owned by the current user, holding
// "Sample Item" (not purchased) and "Sample Purchased Item" (purchased).
class PrepareFirstLists : public NSObject {
  public:
    // Appends the sample list to AppData.currentLST; saves nothing. Needs a current user and
    // an array in currentLST, as the start-up load leaves them.
    static void prepare();

    // Never called: the sample list is made class-level.
    PrepareFirstLists() = default;
};
