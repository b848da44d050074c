// Index trees read back from real files, and the keys computed from rows, must agree: this is
// the oracle the writer relies on.
#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/text.h"
#include "support/fixtures.h"

using namespace testing_support;

// Tests index keys from two sides: tables in the fixture files go through verifyIndexes, and each
// problem it returns fails the test, while single values are encoded by appendKeyValue and
// compared with bytes written out by hand. The fixture test also counts the indexes it could
// compare, so it cannot pass by skipping them all.
TEST(IndexOracle, EveryComputableIndexHoldsExactlyTheKeysOfItsRows) {
    REQUIRE_FIXTURES();
    std::size_t computed = 0, multiLevel = 0;
    for (const auto& path : jet4Fixtures()) {
        std::unique_ptr<jet::Database> db;
        try {
            db = jet::Database::open(path, jet::OpenMode::ReadOnly);
        } catch (const jet::UnsupportedError&) {
            // Only an unsupported file is passed over; any other error still fails the test.
            continue;
        }
        for (const auto& e : db->catalog()) {
            if (!e.isTable() || e.parentId != jet::CatalogEntry::kTablesContainer) continue;
            auto def = db->table(e.name);
            for (const auto& p : jet::verifyIndexes(*db, def))
                ADD_FAILURE() << path.filename() << " " << jet::toUtf8(e.name) << ": " << p;
            for (const auto& ri : def->realIndexes) {
                // From here on the loop only counts: an index whose keys cannot be computed proves
                // nothing.
                if (!jet::keyComputable(*def, ri)) continue;
                auto entries = jet::readIndexEntries(db->file(), *def, ri);
                if (!entries.empty()) ++computed;
                // Size stands in for depth here; the tree's levels are not looked at.
                if (entries.size() > 500) ++multiLevel;
            }
        }
    }
    // Long, date and descending keys over hundreds of rows must have been compared.
    EXPECT_GE(computed, 20u);
    EXPECT_GE(multiLevel, 3u);
}

TEST(IndexKeys, EncodingOfSingleValues) {
    auto col = [](jet::ColumnType t) {
        jet::Column c;
        c.type = t;
        return c;
    };
    struct Case {
        jet::ColumnType type;
        jet::Value value;
        bool ascending;
        // Ascending, a value is 0x7F and its big-endian bytes with the sign bit flipped: -45 is
        // FFFFFFD3, stored as 7FFFFFD3. Descending inverts every byte, prefix included, so 19 goes
        // from 7F 80000013 to 80 7FFFFFEC. Null is one byte, 00 or FF. A negative double has all
        // its bits inverted, so -2.0 (C000...) gives 3FFF...
        std::vector<std::uint8_t> key;
    } cases[] = {
        {jet::ColumnType::Long, std::int64_t{1}, true, {0x7F, 0x80, 0, 0, 1}},
        {jet::ColumnType::Long, std::int64_t{-45}, true, {0x7F, 0x7F, 0xFF, 0xFF, 0xD3}},
        {jet::ColumnType::Long, std::int64_t{19}, false, {0x80, 0x7F, 0xFF, 0xFF, 0xEC}},
        {jet::ColumnType::Long, jet::Value{}, true, {0x00}},
        {jet::ColumnType::Long, jet::Value{}, false, {0xFF}},
        {jet::ColumnType::Integer, std::int64_t{-1}, true, {0x7F, 0x7F, 0xFF}},
        {jet::ColumnType::Byte, std::int64_t{200}, true, {0x7F, 200}},
        {jet::ColumnType::DateTime, jet::DateTime{1.0}, true,
         {0x7F, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {jet::ColumnType::DateTime, jet::DateTime{1.0}, false,
         {0x80, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {jet::ColumnType::Double, -2.0, true, {0x7F, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {jet::ColumnType::Currency, jet::Currency{0}, true, {0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {jet::ColumnType::Boolean, true, true, {0x7F, 0x00}},
        {jet::ColumnType::Boolean, false, true, {0x7F, 0xFF}},
    };
    for (const auto& c : cases) {
        // Fresh for each case, because appendKeyValue adds to what the vector already holds.
        std::vector<std::uint8_t> key;
        jet::appendKeyValue(key, col(c.type), c.value, c.ascending);
        EXPECT_EQ(key, c.key) << jet::typeName(c.type);
    }
}
