// The database-wide page map of a file that outgrows what page 1 can hold inline.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_schema.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/usage_map.h"
#include "jet/write.h"

namespace {

// Page 1's second row made so large that the global map's inline window can cover at most
// 1,024 pages: a file of a few megabytes then needs what a 120 MiB one needs with a page 1
// as Access makes it.
void narrowPageOne(const std::filesystem::path& file) {
    jet::PageFile pages(file, jet::OpenMode::ReadWriteShared);
    pages.lockExclusive();
    pages.beginWrite();
    const std::vector<std::uint8_t> filler(jet::kPageSize - jet::kDataPageHeader - 2 * 2 - 133, 0);
    jet::rewriteRow(pages, 1, 1, jet::Bytes(filler.data(), filler.size()), 0);
    pages.commit();
    pages.unlock();
}

TEST(GlobalMap, AFileTooLargeForAnInlineMapGetsAReferenceMapWithEveryPageInUse) {
    const auto dir = std::filesystem::temp_directory_path() / "sinov-global-map-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "big.mdb";
    jet::Database::create(file, sinov::applicationTables());
    narrowPageOne(file);

    const std::u16string tema(120, u'ş');  // kept as UTF-16: about 250 bytes a row
    constexpr int kWrites = 4, kRowsPerWrite = 4000;
    for (int w = 0; w < kWrites; ++w) {  // the map changes form in the middle of one write
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write add(*db);
        for (std::int64_t i = 0; i < kRowsPerWrite; ++i)
            add.insert(u"records", {w * kRowsPerWrite + i, tema, i % 7});
        add.commit();
    }

    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    ASSERT_GT(db->file().pageCount(), 1024u) << "the file did not outgrow the inline window";
    const jet::UsageMap inFile = jet::readUsageMap(db->file(), {1, 0});
    EXPECT_EQ(inFile.type, 1);
    EXPECT_TRUE(inFile.pages.empty()) << "page " << inFile.pages.front()
                                       << " of the file is marked free";
    const jet::UsageMap all = jet::readUsageMap(db->file(), {1, 0}, true);
    ASSERT_FALSE(all.pages.empty());
    EXPECT_EQ(all.pages.front(), db->file().pageCount()) << "pages past the end are not free";

    std::int64_t rows = 0, sum = 0;
    for (jet::RowCursor c(*db, db->table(u"records")); c.next(); ++rows)
        sum += std::get<std::int64_t>(c.value(u"user_id"));
    const std::int64_t n = kWrites * kRowsPerWrite;
    EXPECT_EQ(rows, n);
    EXPECT_EQ(sum, n * (n - 1) / 2);
    db.reset();  // Windows removes no file that is open
    std::filesystem::remove_all(dir);
}

}  // namespace
