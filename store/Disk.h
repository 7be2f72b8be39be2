#pragma once

// The device store: the current user's lists in "data.plist" and the current user in
// "user.plist", two keyed archives in the documents folder. Writes store what the shared
// state holds; reads put what a file holds back into it, and only when its root is of the
// expected kind.
//
// Saves replace a file whole and atomically, so a crash leaves the old file or the new one.
// A file that exists but that this process has neither read nor written (it could not be
// read, or a first start replaces it) is kept beside it before the first save over it, as
// "<name>.unread-<UTC time>" (with "-2", "-3", ... when that name is taken). A documents
// folder that cannot be made, a failed save or a copy that cannot be kept gives one line on
// standard error, once per process; the operations still report nothing to their callers.

#include <optional>
#include <string>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSObject.h"

class Disk : public NSObject {
  public:
    // Each computed once, on first use, thread-safely. docsURL makes the documents folder when
    // it is missing; all three are nothing when that folder cannot be had, and the store then
    // reads and writes no file.
    static const std::optional<NSURL>& docsURL();
    static const std::optional<std::string>& dataPath();
    static const std::optional<std::string>& userPath();

    // Rebuilds AppData.offlineLST from the lists of AppData.currentLST whose owner's uid is the
    // current user's (both absent also match), in order, and writes it to "data.plist".
    static void writeData();
    // Sets AppData.offlineLST to the root of "data.plist" when that is an array of lists.
    static void readData();
    // Writes AppData.curUser to "user.plist".
    static void writeUser();
    // Sets AppData.curUser to the root of "user.plist" when that is a user.
    static void readUser();

    // Never called: the store is class-level only.
    Disk() = default;
};
