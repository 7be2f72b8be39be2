#pragma once

// The service configuration file: an XML (or binary) property list in the app's resources,
// "Skyvault-Info.plist", whose text "DATABASE_URL" is the database's address. Nothing in it
// is secret.

#include <string>

#include "platform/skyvault/Protocol.h"

namespace skyvault {

inline constexpr const char* kConfigurationName = "Skyvault-Info";
inline constexpr const char* kConfigurationType = "plist";
inline constexpr const char* kDatabaseUrlKey = "DATABASE_URL";

// The address, or what is wrong with the file in a few words.
AddressResult readConfiguration(const std::string& path);

}  // namespace skyvault
