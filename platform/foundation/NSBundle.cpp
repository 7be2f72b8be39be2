/*
 * Locates the resources folder beside the running executable and answers lookups in it, both for
 * paths of shipped files and for text values from Info.plist. Settings lookups all go through
 * infoDictionary, which loads the file on first use and keeps the result for the life of the
 * bundle.
 */
#include "NSBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "PropertyList.h"

namespace {
// The folder that holds the running executable; empty when it cannot be found.
std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
}  // namespace

NSBundle& NSBundle::mainBundle() {
    static NSBundle bundle(executableFolder() + "/resources");
    return bundle;
}

NSBundle::NSBundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

std::optional<std::string> NSBundle::pathForResource(const std::string& name,
                                                     const std::string& type) const {
    std::string path = resourcePath_ + "/" + name;
    // "icon" with type "png" gives "icon.png"; an empty type adds no dot.
    if (!type.empty()) path += "." + type;
    if (!isFile(path)) return std::nullopt;
    return path;
}

const plist::Value* NSBundle::infoDictionary() const {
    // A read that yields nothing, or something other than a dictionary, also counts as done: info_
    // stays null and this bundle does not try the file again.
    std::call_once(infoOnce_, [this] {
        auto value = plist::readFile(resourcePath_ + "/Info.plist");
        if (value && value->asDictionary())
            info_ = std::make_shared<const plist::Value>(std::move(*value));
    });
    return info_.get();
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    const plist::Value* info = infoDictionary();
    if (!info) return std::nullopt;
    const plist::Value* value = info->find(key);
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey("CFBundleIdentifier");
}
