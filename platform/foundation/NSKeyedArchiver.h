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
    // in which case the old file is left as it was and no temporary file remains. A write cut
    // short by RLIMIT_FSIZE fails too: SIGXFSZ is set to be ignored if it had its default
    // action (see AtomicFile.h).
    static bool archiveRootObjectToFile(const id& root, const std::string& path);
};

// Decoding is lazy: a record's keys are decoded only when its initWithCoder asks for them,
// and each object once (a UID decoded again gives the same object). A record whose
// initWithCoder yields nothing is nil under its key; an array element that cannot be decoded
// stands as nil in its place, so a model that wants elements of one kind refuses the array.
// A structural fault met on the way (a UID out of range, a record that contains itself, a
// class record that is not one, an unknown class, nesting deeper than 256 records, a wrong
// top-level shape) makes the whole archive give nil.
class NSKeyedUnarchiver {
public:
    // unarchiveObjectWithFile: — the root object, or nil for a missing, unreadable or
    // malformed file. Safe on any bytes at all.
    static id unarchiveObjectWithFile(const std::string& path);
    static id unarchiveObjectWithData(std::span<const std::uint8_t> data);
};
