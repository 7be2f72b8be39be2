#pragma once

// File locations: a small file URL value and the file manager's one directory lookup, the
// documents directory of the user's domain.
//
// The documents directory is "$XDG_DATA_HOME/Larderly/Documents", or
// "$HOME/.local/share/Larderly/Documents" when XDG_DATA_HOME is unset, empty or relative.

#include <optional>
#include <string>

#include "NSObject.h"

// A file URL, kept as its absolute file-system path.
class NSURL {
  public:
    // fileURLWithPath: — the path as given, without a trailing "/" (except for the root).
    static NSURL fileURLWithPath(std::string path);

    // URLByAppendingPathComponent: — this URL with "/" and the component added.
    NSURL appendingPathComponent(const std::string& pathComponent) const;
    // The file-system path.
    const std::string& path() const { return path_; }

    friend bool operator==(const NSURL&, const NSURL&) = default;

  private:
    explicit NSURL(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

enum NSSearchPathDirectory : unsigned long {
    NSDocumentDirectory = 9,
};

enum NSSearchPathDomainMask : unsigned long {
    NSUserDomainMask = 1,
};

class NSFileManager : public NSObject {
  public:
    static NSFileManager& defaultManager();

    // URLForDirectory:inDomain:appropriateForURL:create:error: — the URL of a standard
    // directory; only the documents directory of the user's domain is known. With `create`,
    // the directory and any missing parents are made (mode 0700). Nothing when the directory
    // is unknown, there is no home folder to put it in, or it cannot be made; then `error`,
    // when given, receives one line saying why. `appropriateForURL` is accepted and unused,
    // as the platform does for these directories.
    std::optional<NSURL> URLForDirectory(NSSearchPathDirectory directory,
                                         NSSearchPathDomainMask domainMask,
                                         const std::optional<NSURL>& appropriateForURL, bool create,
                                         std::string* error = nullptr) const;

    NSFileManager() = default;
};
