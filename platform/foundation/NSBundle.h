#pragma once

// The app's bundle: its resources folder lies next to the executable, as "resources/",
// holding the app's settings ("Info.plist") and the files the app ships with.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "NSObject.h"

namespace plist {
class Value;
}

class NSBundle : public NSObject {
public:
    static NSBundle& mainBundle();

    // The bundle rooted at a folder of resources (tests point one at a fixture folder).
    explicit NSBundle(std::string resourcePath);

    const std::string& resourcePath() const { return resourcePath_; }
    // "<resourcePath>/<name>.<type>" when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    // A text value of the settings file "Info.plist"; nothing when missing or not a text.
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    // "CFBundleIdentifier" of the settings.
    std::optional<std::string> bundleIdentifier() const;

private:
    // The settings, read on first use (once, whichever thread asks first).
    const plist::Value* infoDictionary() const;

    std::string resourcePath_;
    mutable std::once_flag infoOnce_;
    mutable std::shared_ptr<const plist::Value> info_;
};
