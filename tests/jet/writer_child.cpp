// The other process in the journal and sharing tests: writes to a database the way a second
// program would, reporting on descriptor 3 and waiting for the parent on descriptor 4.
//
//   append FILE SYNC SEED FIRST_SEQ FIRST_WRITE   single and 50-row writes to Mytable until
//       killed; reports FIRST_SEQ once open, then the next seq after each returned commit
//   count FILE WRITER N                            N single-row writes to Mytable
//   flip FILE WRITES                               each write sets every records row's degree
//       to the write's number and adds one row (see sharing_test.cpp)
//   hold FILE                                      takes the write lock, reports, and keeps it
//       until descriptor 4 closes; writes nothing
// count and flip report once open and start when descriptor 4 closes.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "jet/database.h"
#include "jet/write.h"
#include "writer_rows.h"

namespace {

constexpr int kReportFd = 3;
constexpr int kWaitFd = 4;

void report(std::uint32_t v) {
    if (::write(kReportFd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) std::_Exit(3);
}

void waitForParent() {
    char c;
    while (::read(kWaitFd, &c, 1) > 0) {
    }
}

std::uint32_t arg(char** argv, int i) {
    return static_cast<std::uint32_t>(std::stoul(argv[i]));
}

std::unique_ptr<jet::Database> open(const char* path) {
    auto db = jet::Database::open(path, jet::OpenMode::ReadWriteShared);
    // Four writers and a reader take turns; none of them may give up while others work.
    db->file().setLockTimeout(std::chrono::minutes(2));
    return db;
}

void append(char** argv) {
    auto db = open(argv[2]);
    db->file().setSync(arg(argv, 3) != 0);
    std::mt19937 rng(arg(argv, 4));
    writer_rows::Tag t{0, arg(argv, 5), arg(argv, 6), 0};
    report(t.seq);
    // Bounded so that a child the parent failed to kill still ends.
    for (int i = 0; i < 200000; ++i, ++t.write) {
        t.rowsInWrite = std::bernoulli_distribution(0.6)(rng) ? 1 : 50;
        jet::Write w(*db);
        auto def = db->table(u"Mytable");
        std::uint32_t first = t.seq;
        for (; t.seq < first + t.rowsInWrite; ++t.seq) w.insert(*def, writer_rows::values(*def, t));
        w.commit();
        report(t.seq);
    }
}

void count(char** argv) {
    auto db = open(argv[2]);
    db->file().setSync(false);
    writer_rows::Tag t{arg(argv, 3), 0, 0, 1};
    std::uint32_t n = arg(argv, 4);
    report(0);
    waitForParent();
    std::mt19937 rng(t.writer);
    for (; t.seq < n; ++t.seq, ++t.write) {
        {
            jet::Write w(*db);
            auto def = db->table(u"Mytable");
            w.insert(*def, writer_rows::values(*def, t));
            w.commit();
        }
        // A program does other things between two writes; without a pause the writers
        // would hand the lock to one another and the reader would rarely see them at work.
        ::usleep(std::uniform_int_distribution<unsigned>(0, 1000)(rng));
    }
}

void flip(char** argv) {
    auto db = open(argv[2]);
    db->file().setSync(false);
    std::uint32_t writes = arg(argv, 3);
    report(0);
    waitForParent();
    for (std::uint32_t g = 1; g <= writes; ++g) {
        jet::Write w(*db);
        auto def = db->table(u"records");
        std::vector<std::pair<jet::RowPointer, std::int64_t>> rows;
        for (jet::RowCursor c(*db, def); c.next();)
            rows.emplace_back(c.rowId(), std::get<std::int64_t>(c.value(u"user_id")));
        for (const auto& [at, id] : rows) w.update(*def, at, writer_rows::flipValues(*def, g, id));
        w.insert(*def, writer_rows::flipValues(*def, g, static_cast<std::int64_t>(rows.size())));
        w.commit();
    }
}

void hold(char** argv) {
    auto db = open(argv[2]);
    jet::Write w(*db);
    report(1);
    waitForParent();
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[1] : "";
    // Reports go to descriptor 3; if it is not the parent's pipe, a file opened here could
    // get that number and the reports would land in it.
    struct stat st {};
    if (::fstat(kReportFd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "jet_writer_child: descriptor 3 must be the parent's pipe\n");
        return 2;
    }
    try {
        if (mode == "append" && argc == 7)
            append(argv);
        else if (mode == "count" && argc == 5)
            count(argv);
        else if (mode == "flip" && argc == 4)
            flip(argv);
        else if (mode == "hold" && argc == 3)
            hold(argv);
        else {
            std::fprintf(stderr, "jet_writer_child: unknown mode or wrong arguments\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet_writer_child %s: %s\n", mode.c_str(), e.what());
        return 1;
    }
    return 0;
}
