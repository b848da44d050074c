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

// Gives failure messages a short text for a value. Text is cut to its first 40 units but followed
// by its full length, so a 3000-unit string that differs from the wanted one only in its tail or
// size still prints "(3000 units)".
std::string show(const jet::Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // The branches must be constexpr: each formatter takes one type, so only the branch
            // for the alternative at hand may be compiled. The final else gets whatever
            // alternative the earlier ones leave, so a type added to jet::Value needs a branch
            // before it.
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

// Prints page, then slot, so page 12 slot 3 reads "row 12:3".
std::string where(const std::pair<std::uint32_t, unsigned>& at) {
    return "row " + std::to_string(at.first) + ":" + std::to_string(at.second);
}

// Reopens the file and compares the table with what the script says it must hold; proves
// every index of every user table against its rows.
void expectHolds(const std::filesystem::path& file, const std::u16string& table,
                 const roundtrip::Rows& want) {
    // A fresh read-only handle makes the comparison see what was stored in the file, not the state
    // held by the handle that wrote it. Callers must have closed theirs first.
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(table);
    auto got = roundtrip::readRows(*db, table);
    EXPECT_EQ(def->rowCount, want.size()) << "row count in the definition";
    // Equal sizes matter for the loop below, which looks up only the wanted rows: with the sizes
    // equal and each wanted id found, there can be no extra row. ASSERT leaves this function at
    // once, which is why it returns void.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [at, values] : want) {
        auto it = got.find(at);
        ASSERT_NE(it, got.end()) << where(at) << " missing";
        for (std::size_t i = 0; i < values.size(); ++i) {
            const jet::Column& c = def->columns[i];
            // A null in an AutoNumber column means the script left the choice to the engine, so
            // the test can only ask that some value was stored. If the script holds a value there,
            // it is compared like the others.
            if ((c.autoNumber() || c.guidAutoNumber()) && jet::isNull(values[i]))
                EXPECT_FALSE(jet::isNull(it->second[i])) << "AutoNumber " << jet::toUtf8(c.name);
            else
                EXPECT_TRUE(it->second[i] == values[i])
                    << jet::toUtf8(c.name) << " of " << where(at) << ": read "
                    << show(it->second[i]) << ", wrote " << show(values[i]);
        }
    }
    // The whole file is checked and not just `table`, since a write to one table could damage
    // pages that belong to another. Each problem found becomes a failure of its own.
    for (const auto& name : db->tableNames())
        for (const auto& p : jet::verifyIndexes(*db, db->table(name)))
            ADD_FAILURE() << jet::toUtf8(name) << ": " << p;
}

// Only UnsupportedError counts as "cannot be opened". Another exception, such as one for a damaged
// file, passes through and fails the test instead of quietly skipping the fixture.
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

// Takes a copy of the bytes, runs `write` and commits, and accepts the refusal from either step.
// Leaving the try block destroys the write and then the database, so the second look at the bytes
// comes after both are gone. An exception that is not a jet::Error is not caught here.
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
        // EXPECT keeps the loop going, so one run names every missing piece of the message.
        for (const auto& s : says)
            EXPECT_NE(std::string(e.what()).find(s), std::string::npos)
                << e.what() << "\nlacks: " << s;
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print the bytes of both files on
    // a mismatch.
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
    // The refusals are matched both ways: a refused table that is not listed fails the test, and
    // so does a listed table that gets written. When the engine learns to write one of these, its
    // line has to go.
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
        // The script works on a copy. The fixture must keep its bytes, because it is opened again
        // below as the record of what the tables held before.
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
            // Erasing each refusal that was met leaves in `expected` only the tables that should
            // have been refused and were not.
            expected.erase(it);
        }
        for (const auto& [table, says] : expected)
            ADD_FAILURE() << jet::toUtf8(table) << " was written";

        auto original = jet::Database::open(fixturePath, jet::OpenMode::ReadOnly);
        for (const auto& [table, outcome] : result.written) {
            SCOPED_TRACE(jet::toUtf8(table));
            EXPECT_GT(outcome.moved, 0u) << "no row outgrew its page";
            // An empty table has no earlier rows to update or delete, so the count can be asked
            // for only when the fixture had some.
            if (original->table(table)->rowCount > 0) {
                EXPECT_GT(outcome.oldRowsChanged, 0u) << "no row of the file's own was changed";
            }
            expectHolds(file, table, outcome.rows);
        }
        // Refused tables keep their rows, and refuse updates and deletes as well.
        for (const auto& refused : result.refused) {
            const std::u16string& table = refused.first;
            SCOPED_TRACE(jet::toUtf8(table));
            // The rows come from the fixture and are compared with the copy after all its other
            // tables were changed, so a write to a neighbour that disturbed a refused table shows
            // up here.
            auto rows = roundtrip::readRows(*original, table);
            {
                auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
                EXPECT_TRUE(roundtrip::readRows(*db, table) == rows);
            }
            // Updating or deleting needs an existing row to point at.
            if (rows.empty()) continue;
            jet::RowPointer first{rows.begin()->first.first,
                                  static_cast<std::uint8_t>(rows.begin()->first.second)};
            std::vector<std::string> says = {jet::toUtf8(table), "not supported yet"};
            // The update writes the row's own values back. Nothing in them can be at fault, so the
            // refusal must come from the table itself.
            expectRefused(file, says, [&](jet::Database&, jet::Write& w) {
                w.update(table, first, rows.begin()->second);
            });
            expectRefused(file, says,
                          [&](jet::Database&, jet::Write& w) { w.remove(table, first); });
        }
    }
}

namespace {

// Gives `column` of `table` another sort order in its descriptor, as a database made with
// another sort order setting carries it.
void setSortOrder(const std::filesystem::path& file, const std::u16string& table,
                  const std::u16string& column, std::uint16_t lcid, std::uint8_t version) {
    // Declared outside the block so that the offset outlives the database handle, which must be
    // closed before the file is rewritten under it.
    std::size_t at = 0;
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
        auto def = db->table(table);
        std::size_t i = 0;
        while (def->columns.at(i).name != column) ++i;
        // A failed ASSERT returns from this helper only; the calling test carries on with the file
        // unpatched.
        ASSERT_EQ(def->columns[i].type, jet::ColumnType::Text);
        // Descriptors are taken to lie one after another from the start of the definition page: 63
        // bytes, 12 for each real index, then 25 for each column before this one. With four real
        // indexes, the second column starts at 63 + 48 + 25 = 136 bytes into the page.
        at = std::size_t{def->page} * jet::kPageSize + 63 + 12 * def->realIndexes.size() + 25 * i;
    }
    auto bytes = readFile(file);
    // Guards the arithmetic above: if the offset is off, the test stops here before foreign bytes
    // are overwritten.
    ASSERT_EQ(bytes.at(at), 0x0A) << "not the column's descriptor";
    // The low byte goes first: 1053 is 0x041D, so 0x1D is stored at 11 and 0x04 at 12. The byte at
    // 13 keeps its value.
    bytes[at + 11] = static_cast<unsigned char>(lcid);
    bytes[at + 12] = static_cast<unsigned char>(lcid >> 8);
    bytes[at + 14] = version;
    writeFile(file, bytes);
}

// Values stand in the table's column order, which the sort order test relies on when it replaces
// one by position: Tema is 0, Familiya 1, Fan 3, Login 4. The three parameters are what the tests
// vary; the rest is the same in each row.
std::vector<jet::Value> textKeysRow(const char16_t* tema, const char16_t* familiya,
                                    const char16_t* login) {
    return {std::u16string(tema),
            std::u16string(familiya),
            std::u16string(u"5-A"),
            std::u16string(u"Fizika"),
            std::u16string(login),
            std::int64_t{7},
            jet::Value{}};
}

// Each call is a complete write with its own handle, so the row is in the file before the caller
// takes a copy of the bytes or patches them. The returned pointer is used later to update or
// delete the row.
jet::RowPointer insertCommitted(const std::filesystem::path& file, const std::u16string& table,
                                const std::vector<jet::Value>& row) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    db->file().setSync(false);
    jet::Write w(*db);
    auto at = w.insert(table, row);
    w.commit();
    return at;
}

}  // namespace

TEST(RoundTrip, TextKeysOfEveryKindInANewFile) {
    TempDir dir;
    auto file = dir / "text_keys.mdb";
    jet::Database::create(file, {roundtrip::textKeysTable()});
    roundtrip::Outcome outcome = roundtrip::changeTable(file, u"TextKeys");
    EXPECT_GT(outcome.moved, 0u) << "no row outgrew its page";
    expectHolds(file, u"TextKeys", outcome.rows);
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    // Every index has to pass 200 entries, the one that skips nulls too, so the script must give
    // enough rows a value in that column as well.
    for (const auto& ri : db->table(u"TextKeys")->realIndexes)
        EXPECT_GT(jet::readIndexEntries(db->file(), *db->table(u"TextKeys"), ri).size(), 200u)
            << "index " << ri.number << " did not grow past one page";
}

TEST(RoundTrip, UniqueTextKeysRefuseTheSameTextInAnotherFormAndWriteNothing) {
    TempDir dir;
    auto file = dir / "unique.mdb";
    jet::Database::create(file, {roundtrip::textKeysTable()});
    auto mine = insertCommitted(file, u"TextKeys", textKeysRow(u"Oʻzbek tili", u"Karimov", u"ali"));
    insertCommitted(file, u"TextKeys", textKeysRow(u"Математика", u"Ismoilova", u"vali"));
    // This row shares no unique key with the other two. It is the one the update below turns into
    // a duplicate.
    auto third = insertCommitted(file, u"TextKeys", textKeysRow(u"Kimyo", u"Aliyev", u"g'ani"));
    struct Case {
        const char16_t* tema;
        const char16_t* login;
        std::vector<std::string> says;
    };
    // Each case clashes in one unique index only, so the message must name that one. "ALI" and
    // "ali " meet the stored "ali" by letter case and by a trailing space; the last Tema differs
    // from "Математика" in both ways. The message must quote the text as offered, not as stored.
    const Case cases[] = {
        {u"Tarix", u"ALI", {"TextKeys", "index Login", "\"ALI\""}},
        {u"Tarix", u"ali ", {"TextKeys", "index Login", "\"ali \""}},
        {u"OʻZBEK TILI", u"sami", {"TextKeys", "index PrimaryKey", "\"OʻZBEK TILI\""}},
        {u"математика  ", u"sami", {"TextKeys", "index PrimaryKey", "\"математика  \""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(jet::toUtf8(c.tema) + " / " + jet::toUtf8(c.login));
        // A row that would be fine goes first: the refusal takes it back too.
        expectRefused(file, c.says, [&](jet::Database&, jet::Write& w) {
            w.insert(u"TextKeys", textKeysRow(u"Biologiya", u"Aliyev", u"hasan"));
            w.insert(u"TextKeys", textKeysRow(c.tema, u"Aliyev", c.login));
        });
        // The same key reached by changing another row.
        expectRefused(file, c.says, [&](jet::Database&, jet::Write& w) {
            // Reuses the values of the insert case, so both paths to the duplicate must give the
            // same message.
            w.update(u"TextKeys", third, textKeysRow(c.tema, u"Aliyev", c.login));
        });
    }
    // A row may take its own key in another letter case.
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        // Both unique keys compare equal to the ones this row already has. The duplicate check
        // must leave out the row being changed, or this update would be refused.
        w.update(u"TextKeys", mine, textKeysRow(u"OʻZBEK TILI", u"Karimov", u"ALI"));
        w.commit();
        for (const auto& p : jet::verifyIndexes(*db, db->table(u"TextKeys"))) ADD_FAILURE() << p;
    }
}

TEST(RoundTrip, TextIndexesInAnotherSortOrderAreRefusedByNameAndWriteNothing) {
    struct Case {
        const char16_t* column;
        std::uint16_t lcid;
        std::uint8_t version;
        std::string says;
    };
    // One column is altered per case. Fan keeps 1033 and changes only the version, which shows
    // that the language number alone does not decide; 4242 has no name to show, so its message is
    // worded differently.
    const Case cases[] = {
        {u"Familiya", 1053, 0, "sort order 1053 (Swedish/Finnish)"},
        {u"Tema", 1049, 0, "sort order 1049 (Russian)"},
        {u"Fan", 1033, 1, "sort order 1033 (General), version 1"},
        {u"Login", 4242, 0, "sort order 4242 is not General"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        TempDir dir;
        auto file = dir / "sorted.mdb";
        jet::Database::create(file, {roundtrip::textKeysTable()});
        // The row has to go in before the descriptor is patched, since afterwards an insert is
        // refused.
        auto mine = insertCommitted(file, u"TextKeys", textKeysRow(u"Tarix", u"Karimov", u"ali"));
        setSortOrder(file, u"TextKeys", c.column, c.lcid, c.version);
        std::string column = jet::toUtf8(c.column);
        std::vector<std::string> says = {"table TextKeys", "text column " + column, c.says};
        expectRefused(file, says, [&](jet::Database&, jet::Write& w) {
            w.insert(u"TextKeys", textKeysRow(u"Kimyo", u"Aliyev", u"vali"));
        });
        auto changed = textKeysRow(u"Tarix", u"Karimov", u"ali");
        // The right-hand sides are built as strings so that the text is compared and not the
        // pointers. Anything not listed counts as Login, so a case for another column needs a
        // branch here.
        std::size_t col = c.column == std::u16string(u"Tema")       ? 0
                          : c.column == std::u16string(u"Familiya") ? 1
                          : c.column == std::u16string(u"Fan")      ? 3
                                                                    : 4;
        // The new text goes into the very column whose sort order was changed, so the update
        // cannot avoid computing a new key for its index.
        changed[col] = std::u16string(u"Boshqa");
        expectRefused(file, says,
                      [&](jet::Database&, jet::Write& w) { w.update(u"TextKeys", mine, changed); });
        expectRefused(file, says,
                      [&](jet::Database&, jet::Write& w) { w.remove(u"TextKeys", mine); });
        // A refused step leaves its write as it was, which goes on; a change outside the
        // index is written.
        auto kept = textKeysRow(u"Tarix", u"Karimov", u"ali");
        kept[6] = std::u16string(u"izoh");
        {
            auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
            jet::Write w(*db);
            // The same Write is used again right after the throw. If the refused update had left
            // anything half done, the commit would store it, and the index check or the comparison
            // below would show it.
            EXPECT_THROW(w.update(u"TextKeys", mine, changed), jet::Error);
            w.update(u"TextKeys", mine, kept);
            w.commit();
            for (const auto& p : jet::verifyIndexes(*db, db->table(u"TextKeys")))
                ADD_FAILURE() << p;
        }
        // The table must hold exactly one row, at the place where it was first inserted, with only
        // the last column different.
        expectHolds(file, u"TextKeys", {{{mine.page, mine.row}, kept}});
    }
}

namespace {

// Fills and changes the EveryType table of `file` and reads it back.
void roundTripEveryType(const std::filesystem::path& file) {
    // changeTable opens the file by itself, so callers must have closed their own handle before
    // coming here.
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
        // The block commits the new table and closes the file before the script reopens it, so the
        // script finds the table through what was stored in the file.
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        w.createTable(roundtrip::everyTypeTable());
        w.commit();
    }
    roundTripEveryType(file);
}
