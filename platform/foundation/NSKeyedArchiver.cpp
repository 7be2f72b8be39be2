#include "NSKeyedArchiver.h"
// Placeholder until the archive layer lands.
std::optional<std::vector<std::uint8_t>> NSKeyedArchiver::archivedDataWithRootObject(const id&) { return std::nullopt; }
bool NSKeyedArchiver::archiveRootObjectToFile(const id&, const std::string&) { return false; }
id NSKeyedUnarchiver::unarchiveObjectWithFile(const std::string&) { return nullptr; }
id NSKeyedUnarchiver::unarchiveObjectWithData(std::span<const std::uint8_t>) { return nullptr; }
