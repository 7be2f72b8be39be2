#pragma once

// Replacing a file so that readers see either the old contents or the new, never a mix: the
// bytes go to a temporary file in the same folder, which is flushed to disk, renamed over the
// old file, and the folder flushed in turn.

#include <cstdint>
#include <span>
#include <string>

namespace foundation {

// True once the new contents are in place and flushed. On any failure (a folder that does
// not exist or cannot be written, a short write, a full disk, the file size limit) it returns
// false, removes its temporary file and leaves the old file as it was.
//
// A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. So that
// such a write fails instead, the first call sets SIGXFSZ to be ignored when it still has its
// default action; a handler the program installed is left alone.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace foundation
