// Writing into real Access files: random inserts, updates and deletes checked against a
// model of the table, the file re-read from disk, every index proved against the rows.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"

using namespace testing_support;

namespace {

// Runs random operations on a table through jet::Write and on an in-memory map at the same time,
// then compares the two after each commit. The map is loaded from a temporary copy of a fixture,
// so the fixture itself is not written. A row's page and slot serve as its identity: insert
// reports them, update and remove address the row by them, and the comparison looks it up by them.
// One seeded generator supplies the values and the choice of operations across the rounds for a
// table.
struct Ptr {
    std::uint32_t page;
    unsigned row;
    auto operator<=>(const Ptr&) const = default;
};

class ValueMaker {
public:
    explicit ValueMaker(unsigned seed) : rng_(seed) {}

    // Lengths count UTF-16 units, from 0 to maxLen inclusive, and the result has exactly the drawn
    // length.
    std::u16string text(std::size_t maxLen) {
        static const std::u16string alphabet =
            u"abcxyzABC 019'\":;,-\n\tÄöüçşğ‘’ОзбекистонМирΩ漢字😀";
        std::size_t len = std::uniform_int_distribution<std::size_t>(0, maxLen)(rng_);
        std::u16string s;
        while (s.size() < len) {
            char16_t c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng_)];
            if (c >= 0xD800 && c <= 0xDBFF) {
                // A surrogate pair needs two units. With len 5 and 4 already written, 4 + 2 > 5,
                // so another character is drawn.
                if (s.size() + 2 > len) continue;
                s.push_back(c);
                // Taking the unit after the first match works while each high half occurs once in
                // the alphabet; a second pair sharing it would get the wrong low half.
                s.push_back(alphabet[alphabet.find(c) + 1]);
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                // A low half drawn by itself is skipped, so no unpaired surrogate is generated.
                continue;
            } else {
                s.push_back(c);
            }
        }
        return s;
    }

    jet::Value value(const jet::Column& c) {
        if (c.autoNumber() || c.guidAutoNumber()) return {};
        // About one value in ten is null. Booleans are left out because a Jet Yes/No column cannot
        // store null.
        if (c.type != jet::ColumnType::Boolean && chance(0.1)) return {};
        auto between = [&](std::int64_t lo, std::int64_t hi) {
            return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
        };
        switch (c.type) {
            case jet::ColumnType::Boolean: return chance(0.5);
            case jet::ColumnType::Byte: return between(0, 255);
            case jet::ColumnType::Integer: return between(-32768, 32767);
            case jet::ColumnType::Long: return between(-50, 2000);  // duplicates on purpose
            case jet::ColumnType::Currency: return jet::Currency{between(-1000000000, 1000000000)};
            // Dividing by a power of two keeps these values exact in binary, so expectMatches can
            // compare with == and no tolerance. The same holds for the Double and DateTime cases.
            case jet::ColumnType::Single: return static_cast<float>(between(-100000, 100000)) / 8.0f;
            case jet::ColumnType::Double: return static_cast<double>(between(-1000000, 1000000)) / 64.0;
            case jet::ColumnType::DateTime: return jet::DateTime{static_cast<double>(between(-600000, 2900000)) / 4.0};
            // Halving treats the column length as bytes, two per UTF-16 unit: a length of 100
            // allows at most 50 units.
            case jet::ColumnType::Text: return text(c.length / 2);
            case jet::ColumnType::Memo: {
                static const std::size_t sizes[] = {0, 5, 60, 70, 1000, 3000, 30000};
                // The chosen size is only an upper limit, as text() draws the real length below
                // it. The bounds 0 to 6 must follow the number of entries in sizes.
                return text(sizes[between(0, 6)]);
            }
            case jet::ColumnType::Numeric: {
                jet::Decimal d;
                d.negative = chance(0.5);
                d.magnitude = static_cast<jet::uint128>(between(0, 999999999));
                // The scale has to be the column's own: magnitude 12345 at scale 2 means 123.45.
                d.scale = c.scale;
                return d;
            }
            default: return {};
        }
    }

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Needs n > 0, since n - 1 would wrap around for zero.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

std::map<Ptr, std::vector<jet::Value>> readAll(const jet::Database& db, const std::u16string& table) {
    std::map<Ptr, std::vector<jet::Value>> out;
    auto def = db.table(table);
    jet::RowCursor rows(db, def);
    while (rows.next()) {
        std::vector<jet::Value> v;
        for (const auto& c : def->columns) v.push_back(rows.value(c));
        out[{rows.rowId().page, rows.rowId().row}] = std::move(v);
    }
    return out;
}

// Reopens the file and checks rows, counts and indexes against the model.
void expectMatches(const std::filesystem::path& file, const std::u16string& table,
                   const std::map<Ptr, std::vector<jet::Value>>& model) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(table);
    auto rows = readAll(*db, table);
    // Equal sizes plus every model row being found below also rule out extra rows in the file.
    ASSERT_EQ(rows.size(), model.size());
    EXPECT_EQ(def->rowCount, model.size());
    for (const auto& [ptr, values] : model) {
        auto it = rows.find(ptr);
        ASSERT_NE(it, rows.end()) << "row " << ptr.page << ":" << ptr.row << " missing";
        // AutoNumber columns pass with any content. Other non-null values must be equal, and a
        // null must read back as null except in a Boolean column.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!jet::isNull(values[i]) || def->columns[i].autoNumber())
                EXPECT_TRUE(it->second[i] == values[i] || def->columns[i].autoNumber())
                    << jet::toUtf8(def->columns[i].name) << " of row " << ptr.page << ":" << ptr.row;
            else
                EXPECT_TRUE(jet::isNull(it->second[i]) ||
                            def->columns[i].type == jet::ColumnType::Boolean);
    }
    for (const auto& p : jet::verifyIndexes(*db, def)) ADD_FAILURE() << p;
}

void randomWrites(const std::string& fixtureName, const std::u16string& table, int rounds,
                  unsigned seed) {
    TempDir dir;
    auto path = dir / "copy.mdb";
    writeFile(path, readFile(fixture(fixtureName)));
    std::map<Ptr, std::vector<jet::Value>> model;
    {
        auto db = jet::Database::open(path, jet::OpenMode::ReadOnly);
        model = readAll(*db, table);
    }
    ValueMaker make(seed);
    for (int round = 0; round < rounds; ++round) {
        auto db = jet::Database::open(path, jet::OpenMode::ReadWriteShared);
        auto def = db->table(table);
        jet::Write w(*db);
        // Between 1 and 60 operations share one commit, so a row inserted earlier in the round can
        // be updated or removed before it is committed.
        int ops = 1 + static_cast<int>(make.pick(60));
        for (int op = 0; op < ops; ++op) {
            std::vector<jet::Value> values;
            for (const auto& c : def->columns) values.push_back(make.value(c));
            // Roughly 60% inserts, 20% updates and 20% removals. An empty model forces an insert,
            // which also keeps pick() from getting zero.
            if (model.empty() || make.chance(0.6)) {
                auto at = w.insert(table, values);
                // A removed row's place may be handed out again, but never one the model still
                // holds.
                ASSERT_EQ(model.count({at.page, at.row}), 0u);
                model[{at.page, at.row}] = values;
            } else {
                auto it = model.begin();
                std::advance(it, static_cast<long>(make.pick(model.size())));
                jet::RowPointer at{it->first.page, static_cast<std::uint8_t>(it->first.row)};
                if (make.chance(0.5)) {
                    // Rows inserted by this run still have null here, because the model keeps what
                    // was passed to insert.
                    for (std::size_t i = 0; i < values.size(); ++i)
                        if (def->columns[i].autoNumber()) values[i] = it->second[i];
                    w.update(table, at, values);
                    // The key stays the same, so the row must remain reachable at its old pointer
                    // even if its new values are much longer.
                    it->second = values;
                } else {
                    w.remove(table, at);
                    model.erase(it);
                }
            }
        }
        w.commit();
        expectMatches(path, table, model);
        // A failed ASSERT leaves only expectMatches, so the loop has to stop itself.
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace

TEST(Write, RandomChangesToAccessTablesStayReadableAndIndexed) {
    REQUIRE_FIXTURES();
    struct Case {
        std::string file;
        std::u16string table;
    } cases[] = {
        {"compIndexTestV2000.mdb", u"Table1"},            // descending key, two-level tree
        {"jackcess_generated_multipage.mdb", u"Answers"},  // composite key, moved rows
        {"testV2000.mdb", u"Table3"},                      // AutoNumber primary key
        {"delColTestV2003.mdb", u"Table1"},                // deleted columns
        {"ucanaccess_functionsV2000.mdb", u"t_funcs"},     // variable-length Decimal, memos
        {"fixedNumericTestV2000.mdb", u"test"},            // fixed Decimal, memos
        {"testPromotionV2003.mdb", u"jobDB1"},             // wide text rows
    };
    // Seeds follow list position, so a case added in the middle changes the random sequence of
    // those after it.
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        randomWrites(c.file, c.table, 25, seed++);
        if (HasFailure()) return;
    }
}
