// Saving and reading the lists through the store, beside libplist writing and reading the
// same property-list tree as a plain binary file: the ratio is what our archive layer and
// the atomic replace (temporary file, flush, rename, flush of the folder) add.

#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "store/AppData.h"
#include "store/Disk.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The shared state holds `lists` lists of `items` items each, all the current user's.
void fillState(int lists, int items) {
    // The state is one object for the whole process, so each benchmark fills it anew and does not
    // depend on what an earlier one left behind.
    const auto& state = AppData::sharedInstance();
    auto me = std::make_shared<UserClass>("Me", "defEmail", "defUid");
    state->setCurUser(me);
    ListArray made;
    for (int l = 0; l < lists; ++l) {
        // Titles restart at "item 0" in each list, while the dates within a list are one second
        // apart and so differ.
        ItemArray its;
        for (int i = 0; i < items; ++i)
            its.push_back(std::make_shared<ItemClass>(
                "item " + std::to_string(i), NSDate::dateWithTimeIntervalSince1970(1.8e9 + i),
                i % 3 == 0));
        made.push_back(
            std::make_shared<GroceryListClass>("list " + std::to_string(l), me, std::move(its)));
    }
    state->setCurrentLST(std::move(made));
}

// Reads to the end of the file; a file that cannot be opened gives an empty vector, not an error.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lists", "items"});
    // Only the first element names std::pair, which fixes the type for the bare braces after it.
    // The last two shapes both hold 10000 items, once as 100 x 100 and once as 1000 x 10, so their
    // difference shows the cost of the lists themselves.
    for (auto [lists, items] : {std::pair{1, 3}, {20, 20}, {100, 100}, {1000, 10}})
        b->Args({lists, items});
}

void counters(benchmark::State& state, std::size_t bytes) {
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // The library expects the total over all passes and divides it by the time: 50 passes over a
    // 4000-byte file are 200000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_WriteData(benchmark::State& state) {
    fillState(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) Disk::writeData();
    counters(state, fs::file_size(*Disk::dataPath()));
}

void BM_ReadData(benchmark::State& state) {
    fillState(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Puts the file in place once, before the timing, so that the loop has something to read.
    Disk::writeData();
    const auto& shared = AppData::sharedInstance();
    for (auto _ : state) {
        // Clears the previous pass's result, so lists found after the loop must come from the last
        // read and not from an earlier one. The clearing is part of the timed pass.
        shared->setOfflineLST(std::nullopt);
        Disk::readData();
        benchmark::DoNotOptimize(shared->offlineLST());
    }
    // Checked once, after the loop, to keep the check out of the timing. It compares the number of
    // lists only: a 20 x 20 run must give 20 lists, whatever they hold.
    if (!shared->offlineLST() ||
        shared->offlineLST()->size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the lists did not read back");
    counters(state, fs::file_size(*Disk::dataPath()));
}

// The same property-list tree as the store's archive, for libplist.
plist_t archiveTree(int lists, int items) {
    fillState(lists, items);
    auto bytes = NSKeyedArchiver::archivedDataWithRootObject(
        NSArray::from(AppData::sharedInstance()->currentLST().value()));
    // Stays null when archiving fails, which the callers take as the sign to skip. Otherwise the
    // caller owns the tree and frees it.
    plist_t tree = nullptr;
    if (bytes)
        plist_from_bin(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::uint32_t>(bytes->size()), &tree);
    return tree;
}

std::string libplistPath() {
    // Derived from the store's own documents folder, so this file also lies in the run's data home
    // and goes away with it.
    return (fs::path(Disk::docsURL()->path()).parent_path() / "libplist.plist").string();
}

void BM_LibplistWrite(benchmark::State& state) {
    plist_t tree = archiveTree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!tree) return state.SkipWithError("no tree");
    const std::string path = libplistPath();
    for (auto _ : state) {
        char* out = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        // Mode "wb" empties the file on each pass, so its size after the loop is that of one
        // write. Closing hands the data to the system without forcing it to the disk.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(out, 1, length, file);
        std::fclose(file);
        free(out);
    }
    plist_free(tree);
    counters(state, fs::file_size(path));
}

void BM_LibplistRead(benchmark::State& state) {
    plist_t tree = archiveTree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!tree) return state.SkipWithError("no tree");
    const std::string path = libplistPath();
    {
        char* out = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the buffer is freed and before the loop opens the file.
        std::ofstream(path, std::ios::binary).write(out, length);
        free(out);
    }
    plist_free(tree);
    for (auto _ : state) {
        // Loading the file belongs to the timed pass, as it does when the store reads its own.
        const Bytes bytes = fileBytes(path);
        plist_t read = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::uint32_t>(bytes.size()), &read);
        benchmark::DoNotOptimize(read);
        plist_free(read);
    }
    counters(state, fs::file_size(path));
}

// Benchmarks run in the order of registration, so each store result stands directly before its
// libplist counterpart.
BENCHMARK(BM_WriteData)->Apply(shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistWrite)->Apply(shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadData)->Apply(shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistRead)->Apply(shapes)->Unit(benchmark::kMicrosecond);

}  // namespace

// The store's files go to a data home of the run's own, removed at the end.
int main(int argc, char** argv) {
    std::string home = (fs::temp_directory_path() / "larderly-bench-XXXXXX").string();
    // mkdtemp replaces the X characters within the string itself, so from here on home holds the
    // real folder name. The variable set next must be in place before a benchmark first uses the
    // store.
    if (!::mkdtemp(home.data())) return 1;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The overload with an error code keeps a failed clean-up from throwing at the end of a
    // finished run.
    fs::remove_all(home, ec);
    return 0;
}
