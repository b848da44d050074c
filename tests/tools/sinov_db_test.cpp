// sinov-db export's teacher options, checked byte for byte on the tool's real output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_schema.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ToolOutcome;

using testing_support::sinovDb;

jet::Value text(const char* s) {
    return jet::fromUtf8(s);
}

// Users 1 and 2, user 3 deleted; results of all three, one with no user at all.
std::string makeDatabase(const TempDir& dir) {
    auto file = dir / "database.mdb";
    auto db = jet::Database::create(file, sinov::applicationTables());
    jet::Write w(*db);
    w.insert(u"Tema", {text("O‘zbek tili")});
    w.insert(u"users", {{}, text("gulom"), {}, text("G‘ulom"), text("O‘rinboyev"), {}});
    w.insert(u"users", {{}, text("ali"), {}, text("Ali, \"Sher\""), text(""), {}});
    auto gone = w.insert(u"users", {{}, text("vali"), {}, text("Vali"), text("Karimov"), {}});
    w.insert(u"records", {std::int64_t{1}, text("O‘zbek tili"), std::int64_t{5}});
    w.insert(u"records", {std::int64_t{3}, text("Matematika"), std::int64_t{2}});
    w.insert(u"records", {std::int64_t{2}, text("Matematika"), {}});
    w.insert(u"records", {{}, text("Matematika"), std::int64_t{1}});
    w.insert(u"records", {std::int64_t{1}, text("Ona tili, 2-qism"), std::int64_t{4}});
    w.commit();
    jet::Write del(*db);
    del.remove(u"users", gone);
    del.commit();
    return file.string();
}

// What the results window lists: its captions, then the joined rows in records' order.
const std::string kWithNames =
    "Ismi,Familiyasi,Mavzu,To'g'ri javoblar Soni\r\n"
    "G‘ulom,O‘rinboyev,O‘zbek tili,5\r\n"
    "\"Ali, \"\"Sher\"\"\",\"\",Matematika,\r\n"
    "G‘ulom,O‘rinboyev,\"Ona tili, 2-qism\",4\r\n";

const std::string kBom = "\xEF\xBB\xBF";

TEST(SinovDbExport, WithNamesIsTheResultsWindowsJoin) {
    TempDir dir;
    auto file = makeDatabase(dir);
    Outcome r = sinovDb(dir, {"export", file, "records", "--with-names"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kWithNames);
}

TEST(SinovDbExport, BomPrefixesAnyExportWithOptionsAnywhere) {
    TempDir dir;
    auto file = makeDatabase(dir);
    Outcome plain = sinovDb(dir, {"export", file, "Tema", "--bom"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, kBom + "tema\r\nO‘zbek tili\r\n");
    Outcome names = sinovDb(dir, {"export", "--bom", file, "--with-names", "records"});
    EXPECT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(names.out, kBom + kWithNames);
}

TEST(SinovDbExport, WithNamesOnAnotherTableIsAUsageError) {
    TempDir dir;
    auto file = makeDatabase(dir);
    Outcome r = sinovDb(dir, {"export", file, "users", "--with-names"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sinov-db: --with-names works only with the records table, not users\n");
}

// Text cells are written eight bytes at a time where they can be; a byte that needs quoting
// must be found wherever it falls in a word, and every stored form must come out as its UTF-8.
TEST(SinovDbExport, TextIsQuotedWhereverItsMarksFall) {
    TempDir dir;
    auto file = dir / "database.mdb";
    std::vector<std::u16string> texts;
    std::u16string letters = u"abcdefghijklmnopqrstu";
    for (std::size_t n = 1; n <= letters.size(); ++n) texts.push_back(letters.substr(0, n));
    for (char16_t mark : {u',', u'"', u'\r', u'\n'})
        for (std::size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 20}) {
            std::u16string t = letters;
            t[at] = mark;
            texts.push_back(t);
            texts.push_back(u"Ўзбек адабиёти" + t);  // plain UTF-16 as stored
        }
    for (const char16_t* t :
         {u"", u"Ona tili 2-qism (1/2)", u"O‘zbek tili", u"ääkköset ja öljy", u"Tab\there",
          u"Tab\tand, comma", u"\"", u"\"\"", u",", u"\r\n", u"Мир 😀 emoji", u"emoji 😀, quoted"})
        texts.push_back(t);
    texts.push_back(u"lone " + std::u16string(1, char16_t(0xD83D)) + u" half");
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        jet::Write w(*db);
        for (const auto& t : texts) w.insert(u"Tema", {jet::Value{t}});
        w.insert(u"Tema", {jet::Value{}});
        w.commit();
    }
    std::string expected = "tema\r\n";
    for (const auto& t : texts) {
        const std::string utf8 = jet::toUtf8(t);
        if (!utf8.empty() && utf8.find_first_of(",\"\r\n") == std::string::npos) {
            expected += utf8;
        } else {
            expected += '"';
            for (char c : utf8) expected += c == '"' ? std::string("\"\"") : std::string(1, c);
            expected += '"';
        }
        expected += "\r\n";
    }
    expected += "\r\n";  // the null
    Outcome r = sinovDb(dir, {"export", file.string(), "Tema"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// A large table is formatted by two threads; what comes out must be what one thread writes:
// every row once, in stored order, and on a damaged page the rows before it, then the error.
TEST(SinovDbExport, LargeTableKeepsStoredOrderAndStopsAtDamage) {
    TempDir dir;
    auto file = dir / "database.mdb";
    constexpr int kRows = 40000;
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        db->file().setSync(false);
        jet::Write w(*db);
        for (int i = 0; i < kRows; ++i)
            w.insert(u"records", {std::int64_t{i}, text(i % 2 ? "Ona tili" : "Matematika, 1"),
                                  std::int64_t{i % 7}});
        w.commit();
    }
    std::vector<std::size_t> lineEnds;  // where each line of the expected output ends
    std::string expected = "user_id,tema,degree\r\n";
    lineEnds.push_back(expected.size());
    for (int i = 0; i < kRows; ++i) {
        expected += std::to_string(i) + (i % 2 ? ",Ona tili," : ",\"Matematika, 1\",") +
                    std::to_string(i % 7) + "\r\n";
        lineEnds.push_back(expected.size());
    }
    Outcome r = sinovDb(dir, {"export", file.string(), "records"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected) << "rows missing, repeated or out of order";

    // Damage the row table of a page well inside the table, with runs before and after it.
    std::size_t rowsBefore = 0;
    std::uint32_t damaged = 0;
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
        auto def = db->table(u"records");
        auto pages = jet::RowCursor::pagesOf(*db, *def);
        ASSERT_GE(pages.size(), 200u) << "too few pages for several runs";
        std::vector<std::uint32_t> before(pages.begin(), pages.begin() + 74);
        jet::RowCursor rows(*db, def, before);
        while (rows.next()) ++rowsBefore;
        damaged = pages[74];
    }
    {
        std::FILE* f = std::fopen(file.string().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const unsigned char offset[] = {0xFF, 0x1F};  // the first row placed past the page
        ASSERT_EQ(std::fseek(f, static_cast<long>(damaged) * 4096 + 14, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(offset, 1, 2, f), 2u);
        std::fclose(f);
    }
    Outcome d = sinovDb(dir, {"export", file.string(), "records"});
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.err.find("damaged database"), std::string::npos) << d.err;
    EXPECT_TRUE(d.out == expected.substr(0, lineEnds[rowsBefore]))
        << "got " << d.out.size() << " bytes, expected " << lineEnds[rowsBefore];
}

}  // namespace
