#include "platform/skyvault/Skyvault.h"

// Placeholder until the client lands: references work, writes go nowhere.
namespace skyvault {

namespace {
int configureCalls = 0;
}

DatabaseReference::DatabaseReference(std::shared_ptr<Connection> connection,
                                     std::vector<std::string> segments)
    : connection_(std::move(connection)), segments_(std::move(segments)) {}

std::shared_ptr<DatabaseReference> DatabaseReference::child(const std::string& pathString) const {
    auto segments = segments_;
    segments.push_back(pathString);
    return std::make_shared<DatabaseReference>(connection_, std::move(segments));
}

void DatabaseReference::setValue(const std::map<std::string, std::string>&) const {}

std::string DatabaseReference::path() const {
    if (segments_.empty()) return "/";
    std::string p;
    for (const auto& s : segments_) p += "/" + s;
    return p;
}

Database::Database(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::shared_ptr<Database> Database::database() {
    static const auto db = std::make_shared<Database>(nullptr);
    return db;
}

std::shared_ptr<DatabaseReference> Database::reference() const {
    return std::make_shared<DatabaseReference>(connection_, std::vector<std::string>{});
}

void App::configure() { ++configureCalls; }
int App::configureCount() { return configureCalls; }

}  // namespace skyvault
