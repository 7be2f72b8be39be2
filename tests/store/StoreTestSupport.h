#pragma once

// What the store's tests share: a fresh data home per case, fixture files, the start-up
// load's sequence of store calls, and a capture of standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/PrepareFirstLists.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "store/AppData.h"
#include "store/Disk.h"

namespace storetest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The archive of one root object; fails the test when it cannot be made.
inline Bytes archive(const id& root) {
    auto bytes = NSKeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(bytes.has_value()) << "the archive layer could not archive the fixture";
    return bytes.value_or(Bytes{});
}

inline std::shared_ptr<UserClass> user(const std::string& name, const std::string& uid) {
    return std::make_shared<UserClass>(name, name + "@example.org", uid);
}

inline std::shared_ptr<ItemClass> item(const std::string& name, bool purchased = false) {
    return std::make_shared<ItemClass>(name, NSDate::dateWithTimeIntervalSince1970(1.8e9),
                                       purchased);
}

inline std::shared_ptr<GroceryListClass> list(const std::string& name,
                                              std::shared_ptr<UserClass> owner,
                                              std::vector<std::string> items = {}) {
    ItemArray made;
    for (const auto& n : items) made.push_back(item(n));
    return std::make_shared<GroceryListClass>(name, std::move(owner), std::move(made));
}

inline std::vector<std::string> namesOf(const ListArray& lists) {
    std::vector<std::string> names;
    for (const auto& l : lists) names.push_back(l->listName().value_or("<absent>"));
    return names;
}

inline std::vector<std::string> itemNamesOf(const GroceryListClass& list) {
    std::vector<std::string> names;
    for (const auto& i : list.listItems().value_or(ItemArray{}))
        names.push_back(i->itemName().value_or("<absent>"));
    return names;
}

// The lists of an archive file whose root is an array of lists; nothing otherwise.
inline std::optional<ListArray> listsInFile(const fs::path& path) {
    auto array = std::dynamic_pointer_cast<NSArray>(
        NSKeyedUnarchiver::unarchiveObjectWithFile(path.string()));
    if (!array) return std::nullopt;
    return array->objectsOfKind<GroceryListClass>();
}

inline std::shared_ptr<UserClass> userInFile(const fs::path& path) {
    return std::dynamic_pointer_cast<UserClass>(
        NSKeyedUnarchiver::unarchiveObjectWithFile(path.string()));
}

// The files of a folder, by name, sorted.
inline std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The kept copies of one store file in a folder ("data.plist.unread-<UTC time>[-n]").
inline std::vector<std::string> keptCopiesOf(const fs::path& folder, const std::string& file) {
    const std::regex form(std::regex_replace(file, std::regex(R"(\.)"), R"(\.)") +
                          R"(\.unread-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ(-\d+)?)");
    std::vector<std::string> kept;
    for (const auto& name : filesIn(folder))
        if (std::regex_match(name, form)) kept.push_back(name);
    return kept;
}

// The start-up load's calls into the store, in its order: read the user; on a first start
// the default user, the sample list and both saves; otherwise read the lists and show them
// (an empty array when none could be read). True for a first start.
inline bool startUpLoad() {
    Disk::readUser();
    const auto& state = AppData::sharedInstance();
    if (!state->curUser()) {
        state->setCurUser(std::make_shared<UserClass>("Me", "defEmail", "defUid"));
        PrepareFirstLists::prepare();
        Disk::writeData();
        Disk::writeUser();
        return true;
    }
    Disk::readData();
    state->setCurrentLST(state->offlineLST().value_or(ListArray{}));
    return false;
}

// A fresh data home for one test case: XDG_DATA_HOME and XDG_STATE_HOME point into a new
// temporary folder, removed afterwards. The store computes its locations once per process,
// so each case needs a process of its own, as CTest runs them.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int casesInThisProcess = 0;
        ASSERT_EQ(casesInThisProcess++, 0)
            << "the store keeps its locations for the whole process: run each case in a process "
               "of its own (ctest does)";
        std::string pattern = (fs::temp_directory_path() / "larderly-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }

    void TearDown() override {
        if (root_.empty()) return;
        std::error_code ec;
        // Undo any read-only folder a case made, so that the whole tree goes.
        for (auto it = fs::recursive_directory_iterator(root_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
        fs::permissions(root_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    // Where the store's files lie for this case.
    fs::path docs() const { return root_ / "data" / "Larderly" / "Documents"; }
    fs::path dataFile() const { return docs() / "data.plist"; }
    fs::path userFile() const { return docs() / "user.plist"; }

    // Puts a fixture file in the documents folder before the store first looks.
    void place(const std::string& name, const Bytes& bytes) {
        fs::create_directories(docs());
        writeBytes(docs() / name, bytes);
    }

    fs::path root_;
};

// Collects what is written to standard error (the descriptor itself) while it lives.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        std::string pattern = (fs::temp_directory_path() / "larderly-stderr-XXXXXX").string();
        file_ = ::mkstemp(pattern.data());
        path_ = pattern;
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        ::close(file_);
        ::unlink(path_.c_str());
    }
    // Everything written so far; stops the capture.
    std::string text() {
        restore();
        auto bytes = readBytes(path_);
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};

inline std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace storetest
