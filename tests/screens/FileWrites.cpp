/*
 * Collects finished file changes in one folder from a non-blocking inotify descriptor, which is
 * opened on construction and drained by each take().
 */
#include "FileWrites.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

FileWrites::FileWrites(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
    if (inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        // Kept before close(), which may change errno. The destructor does not run when the
        // constructor throws, so the descriptor is closed here.
        const int err = errno;
        ::close(fd_);
        throw std::runtime_error("inotify_add_watch " + folder + ": " + std::strerror(err));
    }
}

FileWrites::~FileWrites() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FileWrites::take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: every queued event has been read
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                const std::string name(event->name);
                if (name == "data.plist" || name == "user.plist") names.push_back(name);
            }
            // Events vary in length: `len` counts the name with its padding, so the next one
            // starts after the header plus `len` bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}
