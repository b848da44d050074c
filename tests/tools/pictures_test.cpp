// Questions' pictures in a file sinov-db made: stored by the engine in sizes around each way a
// long value is kept (in the row, one page, a chain of pages), the file still sound for
// `sinov-db check`, exported as sizes, and read back byte for byte by the outside readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_schema.h"
#include "data/own_tables.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/long_values.h"
#include "support/run_tool.h"

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ToolOutcome;

using testing_support::sinovDb;

using testing_support::bytesOf;

#ifndef _WIN32
// Each byte gives two lowercase digits, high half first, so 0xAF becomes "af". byKey lowers the
// readers' text to the same case, so the two sides compare as plain strings.
std::string hexOf(const jet::Binary& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(b.size() * 2);
    for (auto v : b) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}
#endif

// One row a test expects to find. The question and part together are the key by which the outside
// readers' lines are matched. The part is a bare pointer, filled from string literals in
// pictures(), so copies of a Stored may share it.
struct Stored {
    std::int64_t question;
    const char* part;
    jet::Binary bytes;
};

// Inline up to 64 bytes, one long-value row up to 4076, a chain beyond; 3 MB spans ~770 pages.
std::vector<Stored> pictures() {
    // Keys and sizes are paired by index, so a size added below needs a key here, and a key not
    // used before: byKey and expected hold one entry per key.
    const std::pair<std::int64_t, const char*> keys[] = {
        {1, "question"}, {1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {2, "question"}, {2, "a"}};
    // 64 and 65, then 4076 and 4077, stand on the two sides of each limit. The last is 3145728 +
    // 12345 = 3158073, the number the export test spells out.
    const std::size_t sizes[] = {1, 64, 65, 4076, 4077, 10000, (3u << 20) + 12345};
    std::vector<Stored> out;
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        out.push_back(
            {keys[i].first, keys[i].second, bytesOf(sizes[i], static_cast<std::uint32_t>(i + 1))});
    return out;
}

// The tool makes the file and the engine then fills it in one write, in the order of the list,
// which engineReads counts on. The checks here are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string makeFile(const TempDir& dir, const std::vector<Stored>& list) {
    const std::string file = (dir / "rasmli.mdb").string();
    Outcome made = sinovDb(dir, {"create", file});
    EXPECT_EQ(made.status, 0) << made.err;
    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    jet::Write w(*db);
    for (const Stored& p : list)
        w.insert(u"sinov_pictures", {p.question, jet::fromUtf8(p.part), jet::fromUtf8("png"),
                                     std::int64_t{640}, std::int64_t{480}, p.bytes});
    // The database is closed when this function returns, so the tool can have the file to itself
    // afterwards; compact refuses a file that is still open.
    w.commit();
    return file;
}

// The engine reads every picture of `list` back, byte for byte, in order.
void engineReads(const std::string& file, const std::vector<Stored>& list) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(u"sinov_pictures");
    std::size_t n = 0;
    // The count goes up once per row read, so it is both the index into the list and, at the end,
    // the number of rows found.
    for (jet::RowCursor rows(*db, def); rows.next(); ++n) {
        // Stops before indexing past the list when the file holds too many rows. It leaves this
        // function only; the calling test goes on.
        ASSERT_LT(n, list.size());
        // Column 5 is the data, after question_id, part, format, width and height.
        EXPECT_EQ(rows.value(def->columns[5]), jet::Value(list[n].bytes)) << list[n].part;
    }
    // Too few rows would pass the loop unnoticed; this catches them.
    EXPECT_EQ(n, list.size());
}

#ifndef _WIN32
// The outside readers' side, a Linux check.

// The output of a shell command; "" when it fails.
std::string output(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[65536];
    // Appends by count, not as a C string, so a zero byte would not cut the output. The loop ends
    // when fread gives 0.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // Output of a command that ended with a non-zero status is dropped whole, so a caller never
    // compares half a result.
    return ::pclose(p) == 0 ? out : std::string();
}

// "question_id part" → the data's hex digits, from lines "id,part,hex" with any quoting.
std::map<std::string, std::string> byKey(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string plain;
        // Dropping quotes and carriage returns and lowering the case brings both readers to one
        // form: 1,"a",FFD8 is kept as "1 a" with "ffd8".
        for (char c : line)
            if (c != '"' && c != '\r') plain += static_cast<char>(std::tolower(c));
        // With no comma at all, a + 1 wraps round to 0 and the second search finds nothing either,
        // so the test below skips the line.
        std::size_t a = plain.find(','), b = plain.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        out[plain.substr(0, a) + " " + plain.substr(a + 1, b - a - 1)] = plain.substr(b + 1);
    }
    return out;
}

// Builds the same "question part" keys as byKey. Comparing maps leaves the order of the readers'
// rows out of the test.
std::map<std::string, std::string> expected(const std::vector<Stored>& list) {
    std::map<std::string, std::string> out;
    for (const Stored& p : list) out[std::to_string(p.question) + " " + p.part] = hexOf(p.bytes);
    return out;
}

#endif

}  // namespace

TEST(SinovDbPictures, FileStaysSoundAndExportsEachPicturesSize) {
    TempDir dir;
    const std::vector<Stored> list = pictures();
    const std::string file = makeFile(dir, list);

    Outcome check = sinovDb(dir, {"check", file});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(": ok\n"), std::string::npos) << check.out;

    Outcome exported = sinovDb(dir, {"export", file, "sinov_pictures"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // A picture is exported as its size, not its bytes, so this shows the lengths are right and
    // engineReads below shows the contents.
    EXPECT_EQ(exported.out,
              "question_id,part,format,width,height,data\r\n"
              "1,question,png,640,480,1 bytes\r\n"
              "1,a,png,640,480,64 bytes\r\n"
              "1,b,png,640,480,65 bytes\r\n"
              "1,c,png,640,480,4076 bytes\r\n"
              "1,d,png,640,480,4077 bytes\r\n"
              "2,question,png,640,480,10000 bytes\r\n"
              "2,a,png,640,480,3158073 bytes\r\n");

    engineReads(file, list);
}

TEST(SinovDbPictures, UpgradeAddsThePicturesToAFileWithTheOtherOwnTables) {
    TempDir dir;
    const auto file = dir / "eski.mdb";
    {
        // A file of the program before pictures: the four tables and the own tables it knew.
        auto tables = sinov::applicationTables();
        // The order of the layouts matters: sinov_options must be among the first three, since a
        // row goes into it below, and the five tables upgrade reports must come after them.
        const auto& own = data::ownTableLayouts();
        tables.insert(tables.end(), own.begin(), own.begin() + 3);
        auto db = jet::Database::create(file, tables);
        jet::Write w(*db);
        // The empty fifth value is the minutes, which the export at the end shows as nothing
        // between two commas: 5,,false.
        w.insert(u"sinov_options",
                 {jet::fromUtf8("Fizika"), true, false, std::int64_t{5}, {}, false});
        w.commit();
    }
    Outcome r = sinovDb(dir, {"upgrade", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The exact text, in the order the tables are added; a further own table changes it.
    EXPECT_EQ(r.err,
              "added table sinov_pictures\nadded table sinov_classes\nadded table "
              "sinov_members\nadded table sinov_grading\nadded table sinov_grades\n");
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        // 9000 bytes is past the one-page limit of 4076, so the table that upgrade added has to
        // take a chain of pages too.
        w.insert(u"sinov_pictures", {std::int64_t{1}, jet::fromUtf8("a"), jet::fromUtf8("gif"),
                                     std::int64_t{1}, std::int64_t{1}, bytesOf(9000, 7)});
        w.commit();
    }
    EXPECT_EQ(sinovDb(dir, {"upgrade", file.string()}).err, "") << "nothing more to add";
    Outcome check = sinovDb(dir, {"check", file.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(sinovDb(dir, {"export", file.string(), "sinov_pictures"}).out,
              "question_id,part,format,width,height,data\r\n1,a,gif,1,1,9000 bytes\r\n");
    // The row written before the upgrade must come through it unchanged.
    EXPECT_EQ(sinovDb(dir, {"export", file.string(), "sinov_options"}).out,
              "tema,shuffle_questions,shuffle_options,question_count,minutes,review\r\n"
              "Fizika,true,false,5,,false\r\n");
}

#ifndef _WIN32
namespace {

// mdbtools and mdb-reader, each where installed, read `list` from the file byte for byte.
void outsideReadersRead(const TempDir& dir, const std::string& file, const std::vector<Stored>& list) {
    bool read = false;
    if (std::system("command -v mdb-export >/dev/null 2>&1") == 0) {
        // The columns kept are the id, the part and the data, the three fields byKey splits.
        // Cutting at commas works because no value in these rows holds one.
        const std::string csv =
            output("LC_ALL=C mdb-export -H -b hex '" + file + "' sinov_pictures | cut -d, -f1,2,6");
        // The pipe's status is that of cut, so a failing mdb-export shows up as empty output and
        // not as a failed command.
        ASSERT_FALSE(csv.empty()) << "mdb-export failed";
        EXPECT_EQ(byKey(csv), expected(list)) << "mdb-export";
        read = true;
    }

    const std::string reader = SINOV_CONFORMANCE_DIR "/node_modules/mdb-reader/lib/node/index.js";
    if (std::system("command -v node >/dev/null 2>&1") == 0 && std::filesystem::exists(reader)) {
        const auto script = dir / "read.mjs";
        // The script prints the same id,part,hex lines as the other reader. In Node argv[0] is the
        // program and argv[1] the script, so the database is argv[2].
        const std::string js =
            "import MDBReader from '" + reader +
            "';\n"
            "import { readFileSync } from 'node:fs';\n"
            "const t = new MDBReader(readFileSync(process.argv[2])).getTable('sinov_pictures');\n"
            "for (const r of t.getData())\n"
            "  process.stdout.write(`${r.question_id},${r.part},"
            "${Buffer.from(r.data).toString('hex')}\\n`);\n";
        testing_support::writeFile(script, {js.begin(), js.end()});
        const std::string csv = output("node '" + script.string() + "' '" + file + "'");
        ASSERT_FALSE(csv.empty()) << "mdb-reader failed";
        EXPECT_EQ(byKey(csv), expected(list)) << "mdb-reader";
        read = true;
    }
    if (!read) {
        const char* ci = std::getenv("CI");
        // With CI set and not empty, having neither reader is a failure, so the check cannot drop
        // out there silently; elsewhere it is a skip.
        if (ci && *ci) FAIL() << "neither mdbtools nor mdb-reader is installed (run scripts/setup)";
        GTEST_SKIP() << "neither mdbtools nor mdb-reader is installed";
    }
}

}  // namespace

TEST(SinovDbPictures, OutsideReadersReadEveryPictureByteForByte) {
    TempDir dir;
    const std::vector<Stored> list = pictures();
    outsideReadersRead(dir, makeFile(dir, list), list);
}
#endif

TEST(SinovDbPictures, CompactGivesBackWhatReplacedPicturesLeft) {
    TempDir dir;
    // Not const: each round puts the new bytes here, so the list stays what the file should hold.
    std::vector<Stored> list = pictures();
    const std::string file = makeFile(dir, list);
    for (std::uint32_t round = 1; round <= 2; ++round) {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        auto def = db->table(u"sinov_pictures");
        jet::Write w(*db);
        std::size_t n = 0;
        for (jet::RowCursor rows(*db, def); rows.next(); ++n) {
            // The size stays and the second argument changes: 100 to 106 in round one, 200 to 206
            // in round two, against 1 to 7 at first.
            list[n].bytes = bytesOf(list[n].bytes.size(), 100 * round + static_cast<std::uint32_t>(n));
            // The update is given a whole row, so the five other values are passed back as read.
            w.update(*def, rows.rowId(),
                     {rows.value(def->columns[0]), rows.value(def->columns[1]),
                      rows.value(def->columns[2]), rows.value(def->columns[3]),
                      rows.value(def->columns[4]), list[n].bytes});
        }
        w.commit();
    }
    const auto grown = std::filesystem::file_size(file);
    {
        // Must stay open while compact runs, as this is what makes it refuse; the block then
        // closes it for the second try.
        auto open = jet::Database::open(file, jet::OpenMode::ReadOnly);
        Outcome busy = sinovDb(dir, {"compact", file});
        EXPECT_EQ(busy.status, 1);
        EXPECT_NE(busy.err.find("is open in another program; close it there first"),
                  std::string::npos)
            << busy.err;
    }
    EXPECT_EQ(std::filesystem::file_size(file), grown);

    Outcome r = sinovDb(dir, {"compact", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" before, "), std::string::npos) << r.out;
    // Each round left the pictures' 3 MB behind once more.
    EXPECT_LT(std::filesystem::file_size(file), grown / 2);
    Outcome check = sinovDb(dir, {"check", file});
    EXPECT_EQ(check.status, 0) << check.out;

    engineReads(file, list);
#ifndef _WIN32
    outsideReadersRead(dir, file, list);
#endif
}
