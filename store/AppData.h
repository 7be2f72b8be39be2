#pragma once

#include <memory>
#include <optional>

#include "model/GroceryListClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSObject.h"
#include "platform/skyvault/Skyvault.h"

using DatabaseNode = std::shared_ptr<skyvault::DatabaseReference>;

// The process-wide state: the current user, the lists on the screens, the lists last saved
// or read, and the two database references. Made on first use, kept until the process ends.
class AppData : public NSObject {
public:
    static const std::shared_ptr<AppData>& sharedInstance();

    virtual const std::shared_ptr<UserClass>& curUser() const { return curUser_; }
    virtual void setCurUser(std::shared_ptr<UserClass> v) { curUser_ = std::move(v); }
    virtual std::shared_ptr<UserClass>& mutableCurUser() { return curUser_; }

    virtual const std::optional<ListArray>& currentLST() const { return currentLST_; }
    virtual void setCurrentLST(std::optional<ListArray> v) { currentLST_ = std::move(v); }
    virtual std::optional<ListArray>& mutableCurrentLST() { return currentLST_; }

    virtual const std::optional<ListArray>& offlineLST() const { return offlineLST_; }
    virtual void setOfflineLST(std::optional<ListArray> v) { offlineLST_ = std::move(v); }
    virtual std::optional<ListArray>& mutableOfflineLST() { return offlineLST_; }

    virtual const ListArray& onlineLST() const { return onlineLST_; }
    virtual void setOnlineLST(ListArray v) { onlineLST_ = std::move(v); }
    virtual ListArray& mutableOnlineLST() { return onlineLST_; }

    virtual const DatabaseNode& dataNode() const { return dataNode_; }
    virtual void setDataNode(DatabaseNode v) { dataNode_ = std::move(v); }
    virtual DatabaseNode& mutableDataNode() { return dataNode_; }

    virtual const DatabaseNode& usersNode() const { return usersNode_; }
    virtual void setUsersNode(DatabaseNode v) { usersNode_ = std::move(v); }
    virtual DatabaseNode& mutableUsersNode() { return usersNode_; }

    // The runtime's init: the state is made whole by its constructor, so this is the object.
    virtual id init() { return shared_from_this(); }

private:
    // Only sharedInstance() makes one.
    AppData();

    std::shared_ptr<UserClass> curUser_;
    std::optional<ListArray> currentLST_;
    std::optional<ListArray> offlineLST_;
    ListArray onlineLST_;
    DatabaseNode dataNode_;
    DatabaseNode usersNode_;
};
