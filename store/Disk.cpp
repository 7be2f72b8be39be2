#include "store/Disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "model/GroceryListClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "store/AppData.h"

namespace {

[[maybe_unused]] const ObjCClass& registration =
    ClassTable<Disk>("Larderly.Disk", "NSObject")
        .classMethod("docsURL", []() { return Disk::docsURL(); })
        .classMethod("dataPath", []() { return Disk::dataPath(); })
        .classMethod("userPath", []() { return Disk::userPath(); })
        .classMethod("writeData", []() { Disk::writeData(); })
        .classMethod("readData", []() { Disk::readData(); })
        .classMethod("writeUser", []() { Disk::writeUser(); })
        .classMethod("readUser", []() { Disk::readUser(); })
        .done();

// One of the two files. `adopted` turns true once this process has read the file into the
// shared state, written it, or kept its old bytes aside: from then on a save may replace it.
struct StoreFile {
    const char* name;
    std::atomic<bool> adopted{false};
};
StoreFile dataFile{"data.plist"};
StoreFile userFile{"user.plist"};

// The store's one line on standard error per process.
void complainOnce(const std::string& why) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    std::fprintf(stderr, "Larderly: %s\n", why.c_str());
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "2026-12-18T23-59-01Z": the time in UTC, without the colons that some file systems refuse.
std::string utcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return text;
}

// Copies `from` to the new file `to` (never replacing one), flushed; false with errno set.
bool copyExclusive(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
        if (!ok) break;
    }
    if (ok && ::fsync(out) != 0) ok = false;
    int saved = errno;
    ::close(out);
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    errno = saved;
    return ok;
}

// Before the first save over a file this process has not adopted, keeps the file's bytes
// under a name of their own. Nothing when the save may go ahead (the file is adopted,
// missing, or now kept), else why not.
std::optional<std::string> keepUnadopted(StoreFile& file, const std::string& path) {
    if (file.adopted) return std::nullopt;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string("cannot look at the file there: ") + std::strerror(errno);
    }
    const std::string base = path + ".unread-" + utcStamp();
    for (int counter = 1; counter <= 1000; ++counter) {
        const std::string kept = counter == 1 ? base : base + "-" + std::to_string(counter);
        // A second name for the same bytes: instant, and the rename of the save leaves them be.
        bool ok = ::link(path.c_str(), kept.c_str()) == 0;
        if (!ok && errno != EEXIST) ok = copyExclusive(path, kept, info.st_mode);
        if (ok) {
            syncFolder(folderOf(path));
            file.adopted = true;
            return std::nullopt;
        }
        if (errno != EEXIST)
            return std::string("cannot keep the unread file beside it: ") + std::strerror(errno);
    }
    return std::string("cannot keep the unread file beside it: every name for it is taken");
}

void save(StoreFile& file, const std::optional<std::string>& path, const id& root) {
    if (!path) return;
    auto failed = [&](const std::string& why) {
        complainOnce(std::string("cannot save \"") + file.name + "\" in " + folderOf(*path) + ": " +
                     why + "; changes are kept in memory only");
    };
    if (auto why = keepUnadopted(file, *path)) return failed(*why);
    errno = 0;
    if (NSKeyedArchiver::archiveRootObjectToFile(root, *path)) {
        file.adopted = true;
        return;
    }
    const int why = errno;
    if (why) return failed(std::strerror(why));
    if (::access(folderOf(*path).c_str(), W_OK) != 0) return failed(std::strerror(errno));
    failed("the archive could not be written");
}

// A user's uid; absent also when there is no user.
const std::optional<std::string>& uidOf(const std::shared_ptr<UserClass>& user) {
    static const std::optional<std::string> absent;
    return user ? user->uid() : absent;
}

std::optional<std::string> pathInDocuments(const char* name) {
    const auto& docs = Disk::docsURL();
    if (!docs) return std::nullopt;
    return docs->appendingPathComponent(name).path();
}

}  // namespace

const std::optional<NSURL>& Disk::docsURL() {
    static const std::optional<NSURL> url = [] {
        std::string why;
        auto found = NSFileManager::defaultManager().URLForDirectory(
            NSDocumentDirectory, NSUserDomainMask, std::nullopt, true, &why);
        if (!found)
            complainOnce("no documents folder, so lists are neither read nor saved: " + why);
        return found;
    }();
    return url;
}

const std::optional<std::string>& Disk::dataPath() {
    static const std::optional<std::string> path = pathInDocuments(dataFile.name);
    return path;
}

const std::optional<std::string>& Disk::userPath() {
    static const std::optional<std::string> path = pathInDocuments(userFile.name);
    return path;
}

void Disk::writeData() {
    const auto& state = AppData::sharedInstance();
    state->setOfflineLST(ListArray{});
    const auto& lists = state->currentLST();
    // Callers keep an array here; with none there is nothing in memory worth a file.
    if (!lists) return;
    const auto& userUid = uidOf(state->curUser());
    auto& offline = *state->mutableOfflineLST();
    for (const auto& list : *lists) {
        // Equal texts, or both absent; absent never matches present.
        if (uidOf(list ? list->listOwner() : nullptr) == userUid) offline.push_back(list);
    }
    save(dataFile, dataPath(), NSArray::from(offline));
}

void Disk::readData() {
    const auto& path = dataPath();
    if (!path) return;
    auto root =
        std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithFile(*path));
    if (!root) return;
    auto lists = root->objectsOfKind<GroceryListClass>();
    if (!lists) return;
    AppData::sharedInstance()->setOfflineLST(std::move(*lists));
    dataFile.adopted = true;
}

void Disk::writeUser() {
    auto user = AppData::sharedInstance()->curUser();
    // Callers set a user first; a file without one would make the next start a first start.
    if (!user) return;
    save(userFile, userPath(), user);
}

void Disk::readUser() {
    const auto& path = userPath();
    if (!path) return;
    auto user =
        std::dynamic_pointer_cast<UserClass>(NSKeyedUnarchiver::unarchiveObjectWithFile(*path));
    if (!user) return;
    AppData::sharedInstance()->setCurUser(std::move(user));
    userFile.adopted = true;
}
