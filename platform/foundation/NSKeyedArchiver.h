#pragma once

// Keyed archives in the platform's layout ("$archiver", "$version", "$top", "$objects"),
// written as binary property lists by our own linear writer, read from binary or XML.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "NSObject.h"

class NSKeyedArchiver {
public:
    // The archive's bytes ("bplist00"), or nothing when an object in the graph cannot be
    // archived (a class that did not join the registry or has no `encodeWithCoder:`).
    static std::optional<std::vector<std::uint8_t>> archivedDataWithRootObject(const id& root);

    // archiveRootObject:toFile: — writes the archive atomically (a temporary file in the same
    // folder, flushed, renamed over the old one, folder flushed); false when anything fails,
    // in which case the old file is left as it was.
    static bool archiveRootObjectToFile(const id& root, const std::string& path);
};

class NSKeyedUnarchiver {
public:
    // unarchiveObjectWithFile: — the root object, or nil for a missing, unreadable or
    // malformed file. Safe on any bytes at all.
    static id unarchiveObjectWithFile(const std::string& path);
    static id unarchiveObjectWithData(std::span<const std::uint8_t> data);
};
