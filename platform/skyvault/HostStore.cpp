/*
 * Keeps a single host in a small file, tied to the configured address it was learned for. Saving
 * writes two lines, the canonical address and then the host text; loading returns the host only
 * when the first line equals the address asked about and the second still parses. Failures come
 * back as an empty result or false.
 */
#include "platform/skyvault/HostStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace skyvault {

namespace fs = std::filesystem;

namespace {

// Far more than two lines of an address and a host ever need.
constexpr std::uintmax_t kMaxFileSize = 4096;

// write() may take only part of the data, so the loop goes on from the count already written and
// repeats a call interrupted by a signal.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string HostStore::defaultPath() {
    fs::path base;
    // A relative or empty value is passed over, so the path never depends on the working
    // directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return (base / "Larderly" / "skyvault-host").string();
}

std::optional<HostPort> HostStore::load(const ServiceAddress& address) const {
    if (path_.empty()) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec) || fs::file_size(path_, ec) > kMaxFileSize || ec)
        return std::nullopt;
    std::ifstream in(path_);
    std::string owner, host;
    if (!std::getline(in, owner) || !std::getline(in, host)) return std::nullopt;
    if (owner != address.canonical) return std::nullopt;
    return parseHostPort(host);
}

bool HostStore::save(const ServiceAddress& address, const HostPort& host) const {
    if (path_.empty()) return false;
    fs::path target(path_);
    fs::path folder = target.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;

    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems.
    std::string temp = (folder / (target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    std::string data = address.canonical + "\n" + host.text() + "\n";
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // close() comes first in the expression so the descriptor is released even when writing
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace skyvault
