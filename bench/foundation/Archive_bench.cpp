// Archiving and unarchiving the app's lists (lists × items, one shared owner), in memory and
// to a file, beside libplist's own binary write (plist_to_bin) and read (plist_from_bin) of
// the very same property-list tree, so the ratios show what the archive layer adds and how
// each grows.

#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Each benchmark builds its own Fixture before its timed loop, and the fixture carries the same
// lists in three forms: the object graph, its archive bytes and the property-list tree read back
// from those bytes. Archiving starts from the graph, the reading benchmarks from the bytes, and
// the two plain writers from the tree, so every loop times one step on matching data. After the
// loop count() reports the fixture's size next to the time, and sizes() gives all benchmarks the
// same shapes, so rows of the results can be compared directly.
id makeLists(int lists, int items) {
    auto owner = std::make_shared<UserClass>("Me", "defEmail", "defUid");
    const NSDate now = NSDate::date();
    ListArray all;
    for (int l = 0; l < lists; ++l) {
        // A new array per list, because its contents are moved into the list below. Titles carry
        // both indices, as in "Item 1.2", so no two items share one, and the flag is true for i =
        // 0, 3, 6 and so on.
        ItemArray entries;
        for (int i = 0; i < items; ++i)
            entries.push_back(std::make_shared<ItemClass>(
                "Item " + std::to_string(l) + "." + std::to_string(i), now, i % 3 == 0));
        all.push_back(std::make_shared<GroceryListClass>("List " + std::to_string(l), owner,
                                                         std::move(entries)));
    }
    return NSArray::from(all);
}

// Rebuilds the tree node by node, calling itself for the elements of arrays and dictionaries. The
// caller owns the returned root and must release it with plist_free.
plist_t toLibplist(const plist::Value& v) {
    return std::visit(
        [](const auto& x) -> plist_t {
            using T = std::decay_t<decltype(x)>;
            // The tests compare exact types, so a bool is not taken for an integer. The last
            // branch has no test: whatever type is not named before it is walked as key and value
            // pairs, so a new kind of value needs its own branch above.
            if constexpr (std::is_same_v<T, bool>)
                return plist_new_bool(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return plist_new_uint(static_cast<std::uint64_t>(x));
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                return plist_new_uint(x);
            else if constexpr (std::is_same_v<T, double>)
                return plist_new_real(x);
            else if constexpr (std::is_same_v<T, std::string>)
                return plist_new_string(x.c_str());
            else if constexpr (std::is_same_v<T, plist::Value::Data>)
                return plist_new_data(reinterpret_cast<const char*>(x.data()), x.size());
            else if constexpr (std::is_same_v<T, plist::Date>)
                return plist_new_date(static_cast<std::int32_t>(x.secondsSinceReferenceDate), 0);
            else if constexpr (std::is_same_v<T, plist::Uid>)
                return plist_new_uid(x.value);
            else if constexpr (std::is_same_v<T, plist::Value::Array>) {
                plist_t a = plist_new_array();
                // Appending hands the child over to the array, so children are not freed one by
                // one; freeing the root releases them.
                for (const auto& e : x) plist_array_append_item(a, toLibplist(e));
                return a;
            } else {
                plist_t d = plist_new_dict();
                for (const auto& [k, e] : x) plist_dict_set_item(d, k.c_str(), toLibplist(e));
                return d;
            }
        },
        v.storage());
}

// The steps of the constructor depend on each other: root is set before the body runs, bytes come
// from root, tree from bytes, and objects from tree. Taking the tree from the archive keeps both
// plain writers on exactly what the archiver produced.
struct Fixture {
    id root;
    std::vector<std::uint8_t> bytes;
    plist::Value tree;
    std::size_t objects = 0;

    Fixture(int lists, int items) : root(makeLists(lists, items)) {
        bytes = NSKeyedArchiver::archivedDataWithRootObject(root).value();
        tree = plist::read(bytes).value();
        // Counts the entries of the archive's "$objects" array, which measures the work better
        // than lists x items, as the archive decides what becomes an entry.
        objects = tree.find("$objects")->asArray()->size();
    }
};

void count(benchmark::State& state, const Fixture& f) {
    state.counters["objects"] = static_cast<double>(f.objects);
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
    // The library multiplies this value by the iterations and divides by the elapsed time: 1000
    // objects, 500 iterations and 2 seconds give 250000 objects/s.
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(f.objects),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// The process id keeps simultaneous runs apart. Within one run both file benchmarks use the same
// path, which works because they run one after the other and each removes its file.
std::string tempPath() {
    return (std::filesystem::temp_directory_path() /
            ("bench-archive-" + std::to_string(::getpid()) + ".plist"))
        .string();
}

void BM_Archive_InMemory(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(NSKeyedArchiver::archivedDataWithRootObject(f.root));
    count(state, f);
}

void BM_Archive_ToFile(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    const std::string path = tempPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(NSKeyedArchiver::archiveRootObjectToFile(f.root, path));
    // Removed only after the loop, so deletion is not timed and every pass but the first finds the
    // file already there.
    std::filesystem::remove(path);
    count(state, f);
}

void BM_Unarchive_FromMemory(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(NSKeyedUnarchiver::unarchiveObjectWithData(f.bytes));
    count(state, f);
}

void BM_Unarchive_FromFile(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    const std::string path = tempPath();
    // Written once, outside the timing; the loop then reads the same unchanged file on each pass.
    NSKeyedArchiver::archiveRootObjectToFile(f.root, path);
    for (auto _ : state) benchmark::DoNotOptimize(NSKeyedUnarchiver::unarchiveObjectWithFile(path));
    std::filesystem::remove(path);
    count(state, f);
}

// Our writer alone, on the archive's property-list tree.
void BM_Plist_OurBinaryWrite(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(plist::writeBinary(f.tree));
    count(state, f);
}

// Our guarded reader alone: the table checks, libplist's parse and the conversion.
void BM_Plist_OurGuardedRead(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(plist::read(f.bytes));
    count(state, f);
}

void BM_Plist_LibplistBinaryWrite(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    // Converted before the loop, so only libplist's own write is timed.
    plist_t tree = toLibplist(f.tree);
    for (auto _ : state) {
        char* out = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        benchmark::DoNotOptimize(out);
        // plist_to_bin allocates a new buffer on each call, so it is released on each pass, within
        // the timed part.
        plist_to_bin_free(out);
    }
    plist_free(tree);
    count(state, f);
}

void BM_Plist_LibplistBinaryRead(benchmark::State& state) {
    Fixture f(state.range(0), state.range(1));
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(f.bytes.data()),
                       static_cast<std::uint32_t>(f.bytes.size()), &tree);
        benchmark::DoNotOptimize(tree);
        // Without this each pass would leak a whole parsed tree; the time therefore covers parsing
        // and release.
        plist_free(tree);
    }
    count(state, f);
}

void sizes(benchmark::internal::Benchmark* b) {
    // The shapes hold 400, 10000 and 20000 items. The last step doubles only the number of lists,
    // so a cost that grows linearly should about double there.
    b->Args({20, 20})->Args({100, 100})->Args({200, 100})->ArgNames({"lists", "items"});
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Archive_InMemory)->Apply(sizes);
BENCHMARK(BM_Archive_ToFile)->Apply(sizes);
BENCHMARK(BM_Unarchive_FromMemory)->Apply(sizes);
BENCHMARK(BM_Unarchive_FromFile)->Apply(sizes);
BENCHMARK(BM_Plist_OurBinaryWrite)->Apply(sizes);
BENCHMARK(BM_Plist_OurGuardedRead)->Apply(sizes);
BENCHMARK(BM_Plist_LibplistBinaryWrite)->Apply(sizes);
BENCHMARK(BM_Plist_LibplistBinaryRead)->Apply(sizes);
