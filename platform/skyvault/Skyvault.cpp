/*
 * Keeps the one client of the process and turns the app's calls into writes on its connection.
 * App::configure() reads the service address and makes a Connection with a Database over it;
 * references made from that Database share the connection and pass it their path along with the
 * value. The shared state sits behind one mutex, which the static calls take, while references do
 * not touch it. Call configure() before taking the database, because a Database made earlier has
 * no connection and does not gain one later.
 */
#include "platform/skyvault/Skyvault.h"

#include <openssl/ssl.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/foundation/NSBundle.h"
#include "platform/skyvault/Configuration.h"
#include "platform/skyvault/Connection.h"
#include "platform/skyvault/HostStore.h"

namespace skyvault {

namespace {

// The client of the process: configured once, stopped before static destruction reaches the
// libraries its thread uses.
struct Client {
    Client() {
        // OpenSSL's clean-up at exit is registered now, while this object is being made, so
        // it runs after this object's destructor has stopped the connection's thread.
        OPENSSL_init_ssl(0, nullptr);
    }
    ~Client() {
        if (connection) connection->stop();
    }

    std::mutex mutex;
    int configureCalls = 0;
    std::optional<std::string> configurationFile;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Database> database;
};

// Built at the first call. C++ lets one thread build a local static while others wait, so the
// mutex inside exists before anyone locks it.
Client& client() {
    static Client c;
    return c;
}

// Asks the bundle first. When the bundle has no such file, the path where it would be is still
// returned, so the failure line in configure() has a file to name.
std::string bundledConfigurationFile() {
    auto& bundle = NSBundle::mainBundle();
    if (auto p = bundle.pathForResource(kConfigurationName, kConfigurationType)) return *p;
    std::string folder = bundle.resourcePath().empty() ? "resources" : bundle.resourcePath();
    return folder + "/" + kConfigurationName + "." + kConfigurationType;
}

}  // namespace

DatabaseReference::DatabaseReference(std::shared_ptr<Connection> connection,
                                     std::vector<std::string> segments)
    : connection_(std::move(connection)), segments_(std::move(segments)) {}

std::shared_ptr<DatabaseReference> DatabaseReference::child(const std::string& pathString) const {
    auto segments = segments_;
    std::size_t start = 0;
    // Empty pieces are dropped, so "/a//b/" gives the same segments as "a/b". For "a/b", the first
    // round adds "a" and moves start to 2; the second finds no slash, takes end as 3, adds "b" and
    // sets start to 4, past the size, which ends the loop.
    while (start <= pathString.size()) {
        std::size_t end = pathString.find('/', start);
        if (end == std::string::npos) end = pathString.size();
        if (end > start) segments.push_back(pathString.substr(start, end - start));
        start = end + 1;
    }
    return std::make_shared<DatabaseReference>(connection_, std::move(segments));
}

void DatabaseReference::setValue(const std::map<std::string, std::string>& value) const {
    if (connection_) connection_->put(segments_, value);
}

std::string DatabaseReference::path() const {
    if (segments_.empty()) return "/";
    std::string p;
    for (const auto& s : segments_) p += "/" + s;
    return p;
}

Database::Database(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::shared_ptr<Database> Database::database() {
    auto& c = client();
    std::lock_guard lock(c.mutex);
    if (!c.database) c.database = std::make_shared<Database>(nullptr);
    return c.database;
}

std::shared_ptr<DatabaseReference> Database::reference() const {
    return std::make_shared<DatabaseReference>(connection_, std::vector<std::string>{});
}

void App::configure() {
    auto& c = client();
    std::lock_guard lock(c.mutex);
    // Counted before anything can fail, so a first call that found no usable address is not tried
    // again.
    if (++c.configureCalls > 1) return;

    std::string file = c.configurationFile.value_or(bundledConfigurationFile());
    AddressResult result = readConfiguration(file);
    if (!result.address) {
        std::fprintf(stderr, "Skyvault: %s: %s; database writes go nowhere in this run\n",
                     file.c_str(), result.problem.c_str());
        c.database = std::make_shared<Database>(nullptr);
        return;
    }
    ConnectionOptions options;
    options.hostFile = HostStore::defaultPath();
    options.userAgent = userAgent(currentClientInfo());
    c.connection = std::make_shared<Connection>(std::move(*result.address), std::move(options));
    // Replaces an unconnected Database that an earlier database() call may have made; whoever kept
    // that one goes on writing nowhere.
    c.database = std::make_shared<Database>(c.connection);
}

int App::configureCount() {
    auto& c = client();
    std::lock_guard lock(c.mutex);
    return c.configureCalls;
}

void App::setConfigurationFile(std::string path) {
    auto& c = client();
    std::lock_guard lock(c.mutex);
    c.configurationFile = std::move(path);
}

}  // namespace skyvault
