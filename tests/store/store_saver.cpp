// A child process for the store's safety tests. It reads the files of its data home as the
// start-up load of a later start does, then:
//   store_saver loop LISTS ITEMS
//       saves the two versions of the lists (and two user names) in turn, without end,
//       writing one byte to standard output after each round (the test kills it);
//   store_saver limit BYTES ignore|default LISTS ITEMS
//       saves version 1 once with the file size limited to BYTES, SIGXFSZ ignored or left to
//       its default action; exits 0 when the save returned.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SaverContent.h"
#include "store/AppData.h"
#include "store/Disk.h"

using namespace storetest;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: store_saver loop LISTS ITEMS | limit BYTES ignore|default LISTS ITEMS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Disk::readUser();
    const auto& state = AppData::sharedInstance();
    if (!state->curUser()) {
        std::fprintf(stderr, "store_saver: no user in the data home\n");
        return 3;
    }
    Disk::readData();

    if (mode == "loop" && argc == 4) {
        const SaverShape base{std::atoi(argv[2]), std::atoi(argv[3])};
        const ListArray versions[2] = {saverLists(0, base, state->curUser()),
                                       saverLists(1, base, state->curUser())};
        // Bounded, though the test kills it long before.
        for (long round = 0; round < 1000000; ++round) {
            const int version = static_cast<int>(round % 2);
            state->setCurrentLST(versions[version]);
            Disk::writeData();
            state->curUser()->setName(version ? "Bea" : "Ann");
            Disk::writeUser();
            if (::write(STDOUT_FILENO, "r", 1) != 1) return 4;
        }
        return 0;
    }
    if (mode == "limit" && argc == 6) {
        const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
        const std::string action = argv[3];
        const SaverShape base{std::atoi(argv[4]), std::atoi(argv[5])};
        state->setCurrentLST(saverLists(1, base, state->curUser()));
        ::signal(SIGXFSZ, action == "ignore" ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 5;
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 5;
        Disk::writeData();
        return 0;
    }
    return usage();
}
