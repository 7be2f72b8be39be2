#pragma once

// The coder that the keyed archiver hands to `encodeWithCoder` and the keyed unarchiver to
// `initWithCoder`. Only object encoding is offered: the app writes every value as an object.

#include <string>

#include "NSObject.h"

class NSCoder {
public:
    virtual ~NSCoder() = default;

    // encodeObject:forKey: — nil is written as a reference to "$null".
    virtual void encodeObjectForKey(const id& object, const std::string& key) = 0;
    // decodeObjectForKey: — nil for a missing key, a "$null" reference, a value that is not
    // an object reference, or a record that could not be decoded.
    virtual id decodeObjectForKey(const std::string& key) = 0;
};
