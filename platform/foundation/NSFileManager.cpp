/*
 * Works out where the app keeps its documents and, on request, makes that folder. URLForDirectory
 * reads the data home from the environment at each call, appends the app's folder and "Documents"
 * through NSURL, and passes the path to makeFolders when asked to create it. The helpers report
 * failure as an empty optional or a text, which URLForDirectory turns into its error message and
 * an empty result.
 */
#include "NSFileManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The app's folder under the data home, as the platform names an app's container.
constexpr const char* applicationFolder = "Larderly";

// A variable's value when it is set to an absolute path; the base-directory convention
// ignores relative ones.
std::optional<std::string> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is refused here too, since its first character is the terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// The folder that holds the per-user data of apps.
std::optional<std::string> dataHome() {
    if (auto xdg = absoluteFromEnvironment("XDG_DATA_HOME")) return xdg;
    if (auto home = absoluteFromEnvironment("HOME"))
        return NSURL::fileURLWithPath(*home).path() + "/.local/share";
    return std::nullopt;
}

// mkdir -p: makes each missing folder along `path`; an empty text on success, else the
// reason.
std::string makeFolders(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b" gives "/a" first, then the whole path once no
    // slash is left, and the loop ends.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make \"" + prefix + "\": " + std::strerror(errno);
        if (end == std::string::npos) break;
    }
    // EEXIST is also what mkdir gives for a plain file at the path, so the final check confirms a
    // folder; stat follows symbolic links, so a link to a folder passes.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "cannot reach \"" + path + "\": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "\"" + path + "\" is not a folder";
    return {};
}

}  // namespace

NSURL NSURL::fileURLWithPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return NSURL(std::move(path));
}

NSURL NSURL::appendingPathComponent(const std::string& pathComponent) const {
    if (pathComponent.empty()) return *this;
    std::string joined = path_;
    // The root already ends in a slash, so "/" plus "x" gives "/x" and not "//x".
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += pathComponent;
    return fileURLWithPath(std::move(joined));
}

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

std::optional<NSURL> NSFileManager::URLForDirectory(NSSearchPathDirectory directory,
                                                    NSSearchPathDomainMask domainMask,
                                                    const std::optional<NSURL>&, bool create,
                                                    std::string* error) const {
    auto fail = [error](std::string why) -> std::optional<NSURL> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (directory != NSDocumentDirectory || domainMask != NSUserDomainMask)
        return fail("no such directory in this domain");
    auto home = dataHome();
    if (!home) return fail("no home folder (neither XDG_DATA_HOME nor HOME is an absolute path)");
    NSURL documents = NSURL::fileURLWithPath(*home)
                          .appendingPathComponent(applicationFolder)
                          .appendingPathComponent("Documents");
    // Without create, the path is returned unchecked and may not exist yet.
    if (create) {
        if (std::string why = makeFolders(documents.path()); !why.empty())
            return fail(std::move(why));
    }
    return documents;
}
