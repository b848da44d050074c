// Round trips on real files: every fixture table the engine can write gets rows of every
// kind its columns take, some grown past their page, some shrunk, some deleted, and must
// read back exactly with every index proved; a table it cannot write is refused and the
// file stays as it was, to the byte. The outside readers look at the same files through
// tests/conformance/written.mjs.
#include <gtest/gtest.h>

#include <fstream>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/text.h"
#include "jet/write.h"
#include "roundtrip.h"
#include "support/fixtures.h"

using namespace testing_support;

namespace {

std::string show(const jet::Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, jet::Currency>)
                return jet::formatCurrency(x);
            else if constexpr (std::is_same_v<T, float>)
                return jet::formatFloat(x);
            else if constexpr (std::is_same_v<T, double>)
                return jet::formatDouble(x);
            else if constexpr (std::is_same_v<T, jet::DateTime>)
                return jet::formatDateTime(x);
            else if constexpr (std::is_same_v<T, std::u16string>)
                return "\"" + jet::toUtf8(x.substr(0, 40)) + "\" (" + std::to_string(x.size()) +
                       " units)";
            else if constexpr (std::is_same_v<T, jet::Binary>)
                return std::to_string(x.size()) + " bytes";
            else if constexpr (std::is_same_v<T, jet::Guid>)
                return jet::formatGuid(x);
            else
                return jet::formatDecimal(x);
        },
        v);
}

std::string where(const std::pair<std::uint32_t, unsigned>& at) {
    return "row " + std::to_string(at.first) + ":" + std::to_string(at.second);
}

// Reopens the file and compares the table with what the script says it must hold; proves
// every index of every user table against its rows.
void expectHolds(const std::filesystem::path& file, const std::u16string& table,
                 const roundtrip::Rows& want) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(table);
    auto got = roundtrip::readRows(*db, table);
    EXPECT_EQ(def->rowCount, want.size()) << "row count in the definition";
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [at, values] : want) {
        auto it = got.find(at);
        ASSERT_NE(it, got.end()) << where(at) << " missing";
        for (std::size_t i = 0; i < values.size(); ++i) {
            const jet::Column& c = def->columns[i];
            if ((c.autoNumber() || c.guidAutoNumber()) && jet::isNull(values[i]))
                EXPECT_FALSE(jet::isNull(it->second[i])) << "AutoNumber " << jet::toUtf8(c.name);
            else
                EXPECT_TRUE(it->second[i] == values[i])
                    << jet::toUtf8(c.name) << " of " << where(at) << ": read "
                    << show(it->second[i]) << ", wrote " << show(values[i]);
        }
    }
    for (const auto& name : db->tableNames())
        for (const auto& p : jet::verifyIndexes(*db, db->table(name)))
            ADD_FAILURE() << jet::toUtf8(name) << ": " << p;
}

bool opens(const std::filesystem::path& file) {
    try {
        jet::Database::open(file, jet::OpenMode::ReadOnly);
        return true;
    } catch (const jet::UnsupportedError&) {
        return false;  // password files; open_test covers the refusal
    }
}

// Runs `write` on the file expecting the engine to refuse it with a message holding each
// of `says`; the file must not change.
std::vector<char> contents(const std::filesystem::path& file) {
    std::vector<char> out(std::filesystem::file_size(file));
    std::ifstream(file, std::ios::binary)
        .read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

template <typename F>
void expectRefused(const std::filesystem::path& file, const std::vector<std::string>& says,
                   F write) {
    auto before = contents(file);
    try {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        write(*db, w);
        w.commit();
        ADD_FAILURE() << "the write was not refused";
    } catch (const jet::Error& e) {
        for (const auto& s : says)
            EXPECT_NE(std::string(e.what()).find(s), std::string::npos)
                << e.what() << "\nlacks: " << s;
    }
    EXPECT_TRUE(contents(file) == before) << "the file changed";
}

}  // namespace

TEST(RoundTrip, EveryFixtureTableIsWrittenAndReadBackOrRefusedUntouched) {
    REQUIRE_FIXTURES();
    struct Refusal {
        std::string file;
        std::u16string table;
        std::string says;
    };
    const Refusal refusals[] = {
        {"indexTestV2000.mdb", u"Table1", "takes part in an enforced relationship"},
        {"indexTestV2000.mdb", u"Table2", "takes part in an enforced relationship"},
        {"indexTestV2000.mdb", u"Table3", "takes part in an enforced relationship"},
        {"testV2000.mdb", u"Table4",
         "index PrimaryKey on Replication ID column data is not supported"},
    };
    for (const auto& fixturePath : jet4Fixtures()) {
        if (!opens(fixturePath)) continue;
        std::string name = fixturePath.filename().string();
        SCOPED_TRACE(name);
        TempDir dir;
        auto file = dir / name;
        writeFile(file, readFile(fixturePath));

        roundtrip::FileOutcome result = roundtrip::changeFile(file);

        std::map<std::u16string, std::string> expected;
        for (const auto& r : refusals)
            if (r.file == name) expected[r.table] = r.says;
        for (const auto& [table, message] : result.refused) {
            auto it = expected.find(table);
            if (it == expected.end()) {
                ADD_FAILURE() << jet::toUtf8(table) << " refused: " << message;
                continue;
            }
            EXPECT_NE(message.find(it->second), std::string::npos) << message;
            EXPECT_NE(message.find(jet::toUtf8(table)), std::string::npos) << message;
            expected.erase(it);
        }
        for (const auto& [table, says] : expected)
            ADD_FAILURE() << jet::toUtf8(table) << " was written";

        auto original = jet::Database::open(fixturePath, jet::OpenMode::ReadOnly);
        for (const auto& [table, outcome] : result.written) {
            SCOPED_TRACE(jet::toUtf8(table));
            EXPECT_GT(outcome.moved, 0u) << "no row outgrew its page";
            if (original->table(table)->rowCount > 0) {
                EXPECT_GT(outcome.oldRowsChanged, 0u) << "no row of the file's own was changed";
            }
            expectHolds(file, table, outcome.rows);
        }
        // Refused tables keep their rows, and refuse updates and deletes as well.
        for (const auto& refused : result.refused) {
            const std::u16string& table = refused.first;
            SCOPED_TRACE(jet::toUtf8(table));
            auto rows = roundtrip::readRows(*original, table);
            {
                auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
                EXPECT_TRUE(roundtrip::readRows(*db, table) == rows);
            }
            if (rows.empty()) continue;
            jet::RowPointer first{rows.begin()->first.first,
                                  static_cast<std::uint8_t>(rows.begin()->first.second)};
            std::vector<std::string> says = {jet::toUtf8(table), "not supported yet"};
            expectRefused(file, says, [&](jet::Database&, jet::Write& w) {
                w.update(table, first, rows.begin()->second);
            });
            expectRefused(file, says,
                          [&](jet::Database&, jet::Write& w) { w.remove(table, first); });
        }
    }
}

TEST(RoundTrip, TextIndexesRefuseTextWithoutKnownSortCodesAndWriteNothing) {
    REQUIRE_FIXTURES();
    // Each starts with a character without a known code, so it stays bad when cut short.
    const std::u16string badTexts[] = {u"Ўзбек", u"'quoted'", u":colon", u""};
    for (const auto& fixturePath : jet4Fixtures()) {
        if (!opens(fixturePath)) continue;
        std::string name = fixturePath.filename().string();
        TempDir dir;
        auto file = dir / name;
        writeFile(file, readFile(fixturePath));
        std::vector<std::u16string> tables;
        {
            auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
            tables = db->tableNames();
        }
        for (const auto& table : tables) {
            SCOPED_TRACE(name + " :: " + jet::toUtf8(table));
            // Text columns of indexes whose keys the engine computes, in tables it writes.
            std::vector<std::size_t> keyed;
            {
                auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
                auto def = db->table(table);
                bool writable = true;
                for (const auto& li : def->indexes) writable &= !li.foreignKey();
                for (const auto& ri : def->realIndexes) writable &= jet::keyComputable(*def, ri);
                for (std::size_t i = 0; writable && i < def->columns.size(); ++i)
                    for (const auto& ri : def->realIndexes)
                        for (const auto& ic : ri.columns)
                            if (ic.columnNumber == def->columns[i].number &&
                                def->columns[i].type == jet::ColumnType::Text &&
                                std::find(keyed.begin(), keyed.end(), i) == keyed.end())
                                keyed.push_back(i);
            }
            for (std::size_t col : keyed) {
                // A row to change, committed before the refused writes.
                jet::RowPointer mine;
                std::vector<jet::Value> good;
                std::string column;
                {
                    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
                    auto def = db->table(table);
                    column = jet::toUtf8(def->columns[col].name);
                    good = roundtrip::acceptableRows(*db, table, 1)[0];
                    db->file().setSync(false);
                    jet::Write w(*db);
                    mine = w.insert(table, good);
                    w.commit();
                }
                SCOPED_TRACE(column);
                std::vector<std::string> says = {jet::toUtf8(table), column, "not supported yet"};
                std::size_t limit = 0;
                {
                    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
                    limit = db->table(table)->columns[col].length / 2u;
                }
                for (std::u16string bad : badTexts) {
                    bad.resize(std::min(bad.size(), limit));
                    // An insert that would be fine goes first: the refusal takes it back too.
                    expectRefused(file, says, [&](jet::Database& db, jet::Write& w) {
                        auto rows = roundtrip::acceptableRows(db, table, 2);
                        w.insert(table, rows[0]);
                        rows[1][col] = bad;
                        w.insert(table, rows[1]);
                    });
                    std::vector<jet::Value> changed = good;
                    changed[col] = bad;
                    expectRefused(file, says, [&](jet::Database&, jet::Write& w) {
                        w.update(table, mine, changed);
                    });
                }
                // A refused step leaves nothing behind in its write, which may go on.
                roundtrip::Rows want;
                {
                    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
                    auto rows = roundtrip::acceptableRows(*db, table, 2);
                    want = roundtrip::readRows(*db, table);
                    db->file().setSync(false);
                    jet::Write w(*db);
                    auto refusedRow = rows[0];
                    refusedRow[col] = badTexts[0];
                    EXPECT_THROW(w.insert(table, refusedRow), jet::Error);
                    std::vector<jet::Value> changed = good;
                    changed[col] = badTexts[0];
                    EXPECT_THROW(w.update(table, mine, changed), jet::Error);
                    auto at = w.insert(table, rows[1]);
                    w.commit();
                    for (std::size_t i = 0; i < rows[1].size(); ++i)
                        if (db->table(table)->columns[i].type == jet::ColumnType::Boolean &&
                            jet::isNull(rows[1][i]))
                            rows[1][i] = false;
                    want[{at.page, at.row}] = rows[1];
                }
                expectHolds(file, table, want);
            }
        }
    }
}

namespace {

// Fills and changes the EveryType table of `file` and reads it back.
void roundTripEveryType(const std::filesystem::path& file) {
    roundtrip::Outcome outcome = roundtrip::changeTable(file, u"EveryType");
    EXPECT_GT(outcome.moved, 0u) << "no row outgrew its page";
    expectHolds(file, u"EveryType", outcome.rows);
}

}  // namespace

TEST(RoundTrip, EveryColumnTypeInANewFile) {
    TempDir dir;
    auto file = dir / "new.mdb";
    jet::Database::create(file, {roundtrip::everyTypeTable()});
    roundTripEveryType(file);
}

TEST(RoundTrip, EveryColumnTypeInATableAddedToAnEngineMadeFile) {
    REQUIRE_FIXTURES();
    TempDir dir;
    auto file = dir / "adox.mdb";
    writeFile(file, readFile(fixture("adox_jet4.mdb")));
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        w.createTable(roundtrip::everyTypeTable());
        w.commit();
    }
    roundTripEveryType(file);
}
