// Appends to the records table of a file made by `sinov-db create` (with --indexed or not),
// for bench/run to time:
//
//   jet_bench single FILE N [--nosync]   N rows, each in a write of its own, committed
//   jet_bench bulk FILE N                the same N rows in one write
//
// --nosync commits without waiting for the disk (PageFile::setSync(false)). Prints nothing;
// bench/run times the whole process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"

namespace {

// Row i: a user, a topic, a score, as the test-taking window writes them.
std::vector<jet::Value> record(long i) {
    static const std::u16string topics[] = {u"Matematika", u"Ona tili", u"Tabiatshunoslik",
                                            u"Ўзбек адабиёти"};
    return {std::int64_t{i % 1000 + 1}, topics[i % 4], std::int64_t{i % 101}};
}

}  // namespace

int main(int argc, char** argv) {
    bool nosync = argc == 5 && !std::strcmp(argv[4], "--nosync");
    if ((argc != 4 && !nosync) ||
        (std::strcmp(argv[1], "single") && std::strcmp(argv[1], "bulk"))) {
        std::fputs("usage: jet_bench single|bulk FILE N [--nosync]\n", stderr);
        return 2;
    }
    long n = std::atol(argv[3]);
    try {
        auto db = jet::Database::open(argv[2], jet::OpenMode::ReadWriteShared);
        if (nosync) db->file().setSync(false);
        auto table = db->table(u"records");
        if (!std::strcmp(argv[1], "bulk")) {
            jet::Write w(*db);
            for (long i = 0; i < n; ++i) w.insert(*table, record(i));
            w.commit();
        } else {
            for (long i = 0; i < n; ++i) {
                jet::Write w(*db);
                w.insert(*table, record(i));
                w.commit();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
