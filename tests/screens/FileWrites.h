#pragma once

// Records, in order, which of the store's two files were replaced in a documents folder, by
// watching the folder with inotify: a save lands as a rename onto the file's name (or a
// close after writing it in place), and the kernel queues those events in the order they
// happen, however close together.

#include <string>
#include <vector>

class FileWrites {
  public:
    // Watches `folder`, which must exist.
    explicit FileWrites(const std::string& folder);
    ~FileWrites();
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // The names of "data.plist" and "user.plist" as they were replaced since the last call,
    // oldest first.
    std::vector<std::string> take();

  private:
    int fd_ = -1;
};
