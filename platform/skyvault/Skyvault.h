#pragma once

// The app-facing calls of the realtime database client: configure once, take the default
// database, its root and child references, and write a value without waiting. None of them
// blocks on the network or calls back into the app; the connection lives on the client's
// own thread (Connection.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skyvault {

class Connection;

class DatabaseReference {
  public:
    DatabaseReference(std::shared_ptr<Connection> connection, std::vector<std::string> segments);

    // A reference to a child path; nothing is read or written. A path with "/" in it names
    // several levels at once ("a/b" is the child "b" of the child "a").
    std::shared_ptr<DatabaseReference> child(const std::string& pathString) const;
    // Hands the value to the client's thread and returns at once; the client sends it as
    // soon as its connection is ready. Goes nowhere when the client is not configured.
    void setValue(const std::map<std::string, std::string>& value) const;

    // "/" for the root, else each segment preceded by "/" ("/data/test").
    std::string path() const;
    const std::vector<std::string>& segments() const { return segments_; }

  private:
    std::shared_ptr<Connection> connection_;
    std::vector<std::string> segments_;
};

class Database {
  public:
    // The default database of the configured app; never absent. Before configure() (or
    // when it found no usable configuration) its references write nowhere.
    static std::shared_ptr<Database> database();
    std::shared_ptr<DatabaseReference> reference() const;

    explicit Database(std::shared_ptr<Connection> connection);

    // The connection behind this database; empty when writes go nowhere.
    const std::shared_ptr<Connection>& connection() const { return connection_; }

  private:
    std::shared_ptr<Connection> connection_;
};

class App {
  public:
    // Reads the service configuration file ("Skyvault-Info.plist" in the app's resources)
    // and starts the client. A missing or unusable file gives one line on standard error;
    // the app goes on and writes go nowhere. Runs once; later calls only count.
    static void configure();
    // How many times configure() has run in this process (the shared state runs it once).
    static int configureCount();

    // Makes configure() read this file instead of the one in the app's resources. For
    // tests that point a whole app run at a service of their own; call it before the
    // first configure().
    static void setConfigurationFile(std::string path);
};

}  // namespace skyvault
