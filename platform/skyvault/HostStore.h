#pragma once

// The host the service last named, kept on the device across runs so the next run dials it
// straight away. One small file: the configured address it belongs to, then the host. A host
// kept for another configured address, or a damaged file, counts as none.

#include <optional>
#include <string>

#include "platform/skyvault/Protocol.h"

namespace skyvault {

class HostStore {
  public:
    // An empty path keeps nothing.
    explicit HostStore(std::string path) : path_(std::move(path)) {}

    // $XDG_STATE_HOME/Larderly/skyvault-host, else ~/.local/state/Larderly/skyvault-host;
    // empty when neither folder can be named.
    static std::string defaultPath();

    std::optional<HostPort> load(const ServiceAddress& address) const;
    // Replaces the file atomically (temporary file, flush, rename, flush the folder). False
    // when it could not be written; the old file is then left as it was.
    bool save(const ServiceAddress& address, const HostPort& host) const;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace skyvault
