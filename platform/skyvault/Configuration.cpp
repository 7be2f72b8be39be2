/*
 * Turns a property list file into a database address, or into a short text naming the first check
 * that failed.
 */
#include "platform/skyvault/Configuration.h"

#include <filesystem>

#include "platform/foundation/PropertyList.h"

namespace skyvault {

AddressResult readConfiguration(const std::string& path) {
    auto fail = [](std::string why) { return AddressResult{std::nullopt, std::move(why)}; };
    // With an error code given, exists() returns false on a failed look-up instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return fail("the file is missing");
    auto root = plist::readFile(path);
    if (!root) return fail("the file is not a readable property list");
    // find() also gives nullptr for a non-dictionary, so this check only makes the message
    // precise.
    if (!root->asDictionary()) return fail("the file does not hold a dictionary");
    const plist::Value* url = root->find(kDatabaseUrlKey);
    if (!url || !url->asString())
        return fail(std::string("the file has no text \"") + kDatabaseUrlKey + "\"");
    auto address = parseDatabaseAddress(*url->asString());
    if (!address.address)
        return fail(std::string("\"") + kDatabaseUrlKey + "\" is not usable: " + address.problem);
    return address;
}

}  // namespace skyvault
