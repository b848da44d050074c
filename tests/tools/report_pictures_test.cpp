// sinov-db report's page with the questions' pictures: each small, inside the page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "../report/small_class.h"
#include "app_schema.h"
#include "data/own_tables.h"
#include "jet/write.h"
#include "support/attempt_tables.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/picture_files.h"

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ToolOutcome;

using testing_support::sinovDb;

using testing_support::readText;

// A question's picture on the page: small, inside the page, read back by Pillow; a picture
// that cannot be decoded leaves its question without one, and a page without pictures allows
// none.
TEST(ReportCommand, ThePageCarriesEachQuestionsPictureSmall) {
    TempDir dir;
    const auto file = dir / "database.mdb";
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        testing_support::addAttemptTables(*db);
        testing_support::writeReportRows(*db, report_test::smallClass());
    }
    const auto page = dir / "hisobot.html";
    Outcome r = sinovDb(dir, {"report", file.string(), "--html", page.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(page).find("img-src"), std::string::npos);
    EXPECT_EQ(readText(page).find("<img"), std::string::npos);

    // Question 1 (answered) gets a 400 x 300 photograph, question 2 bytes that are no picture.
    const QByteArray jpeg = testing_support::pictureFile("JPG", {400, 300}, qRgb(40, 90, 200));
    ASSERT_FALSE(jpeg.isEmpty());
    {
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        w.createTable(*data::ownTableLayout(u"sinov_pictures"));
        w.insert(u"sinov_pictures", {std::int64_t{1}, std::u16string(u"question"),
                                     std::u16string(u"jpeg"), std::int64_t{400}, std::int64_t{300},
                                     jet::Binary(jpeg.begin(), jpeg.end())});
        w.insert(u"sinov_pictures", {std::int64_t{2}, std::u16string(u"question"),
                                     std::u16string(u"png"), std::int64_t{4}, std::int64_t{4},
                                     jet::Binary{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}});
        w.commit();
    }
    r = sinovDb(dir, {"report", file.string(), "--html", page.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = readText(page);
    EXPECT_NE(html.find("img-src data:"), std::string::npos);
    const std::string prefix = "<img class=\"thumb\" alt=\"\" src=\"data:image/jpeg;base64,";
    const std::size_t at = html.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // Once for each row of question 1 (one topic), and for no other question.
    EXPECT_EQ(html.find(prefix, at + 1), std::string::npos);
    EXPECT_NE(html.find("2+2?", at), std::string::npos);
    const std::size_t from = at + prefix.size();
    const QByteArray small =
        QByteArray::fromBase64(QByteArray::fromStdString(html.substr(from, html.find('"', from) - from)));
    ASSERT_FALSE(small.isEmpty());
#ifndef _WIN32
    const auto thumb = dir / "thumb.jpg";
    testing_support::writeFile(thumb, {small.begin(), small.end()});
    const std::string command = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                "i = Image.open(sys.argv[1]); print(i.format, *i.size)' '" +
                                thumb.string() + "' > '" + (dir / "size.txt").string() + "'";
    if (std::system(command.c_str()) == 0)
        EXPECT_EQ(readText(dir / "size.txt"), "JPEG 96 72\n");
    else if (std::getenv("CI"))
        ADD_FAILURE() << "python3-pil is not installed";
#endif
}

}  // namespace
