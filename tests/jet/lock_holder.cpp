// The other process of the lock tests (os_file_test.cpp), on Linux and Windows alike:
//   jet_lock_holder DATABASE HELD RELEASE
// takes the write lock on DATABASE, creates the file HELD, waits until the file RELEASE exists,
// lets go and exits 0; 1 with a message on any error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/os_file.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: jet_lock_holder DATABASE HELD RELEASE\n", stderr);
        return 2;
    }
    try {
        auto db = jet::Database::open(jet::os::fromUtf8(argv[1]), jet::OpenMode::ReadWriteShared);
        db->file().lockExclusive();
        std::ofstream(jet::os::fromUtf8(argv[2])) << "held\n";
        const auto release = jet::os::fromUtf8(argv[3]);
        // Bounded, so a parent that died never leaves the lock held for good.
        for (int i = 0; i < 6000 && !std::filesystem::exists(release); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        db->file().unlock();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet_lock_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
