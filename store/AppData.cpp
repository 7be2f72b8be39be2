#include "store/AppData.h"

namespace {
[[maybe_unused]] const ObjCClass& registration =
    ClassTable<AppData>("Larderly.AppData", "NSObject")
        .classMethod("sharedInstance", []() -> id { return AppData::sharedInstance(); })
        .method("curUser", &AppData::curUser)
        .method("setCurUser:", &AppData::setCurUser)
        .method("currentLST", &AppData::currentLST)
        .method("setCurrentLST:", &AppData::setCurrentLST)
        .method("offlineLST", &AppData::offlineLST)
        .method("setOfflineLST:", &AppData::setOfflineLST)
        .method("onlineLST", &AppData::onlineLST)
        .method("setOnlineLST:", &AppData::setOnlineLST)
        .method("dataNode", &AppData::dataNode)
        .method("setDataNode:", &AppData::setDataNode)
        .method("usersNode", &AppData::usersNode)
        .method("setUsersNode:", &AppData::setUsersNode)
        // The one instance is made by sharedInstance; init on it hands back the same object.
        .method("init", &AppData::init)
        .done();
}  // namespace

const std::shared_ptr<AppData>& AppData::sharedInstance() {
    // A function-local static: made once, thread-safe, on the first read.
    static const std::shared_ptr<AppData> instance(new AppData());
    return instance;
}

AppData::AppData() {
    // Field defaults: curUser, currentLST, offlineLST absent; onlineLST empty.
    currentLST_ = ListArray{};
    skyvault::App::configure();
    dataNode_ = skyvault::Database::database()->reference()->child("data");
    usersNode_ = skyvault::Database::database()->reference()->child("users");
}
