#include "NSBundle.h"
// Placeholder until the settings reader lands.
NSBundle& NSBundle::mainBundle() { static NSBundle b(""); return b; }
NSBundle::NSBundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}
std::optional<std::string> NSBundle::pathForResource(const std::string&, const std::string&) const { return std::nullopt; }
std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string&) const { return std::nullopt; }
std::optional<std::string> NSBundle::bundleIdentifier() const { return std::nullopt; }
