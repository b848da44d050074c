// The questions' pictures through the data layer, on a file and on a server: stored and read
// back byte for byte in each size a long value is kept in, replaced, removed, and deleted with
// their question, inside the caller's transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "data/app_database.h"
#include "exam/pictures.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "support/long_values.h"

namespace {

using data_testing::AppDatabase;
using data_testing::Backend;

// `n` bytes of every value (support/long_values.h).
QByteArray bytesOf(qsizetype n, quint32 seed) {
    const jet::Binary b = testing_support::bytesOf(std::size_t(n), seed);
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

exam::Picture picture(const char* part, qsizetype size, quint32 seed = 1) {
    return {QString::fromLatin1(part), QStringLiteral("png"), 320, 200, bytesOf(size, seed)};
}

class QuestionPictures : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Server) REQUIRE_PG_CLUSTER();
        db.emplace(GetParam());
        // A file gets the table with the first picture; a server from its owner, beforehand.
        if (db->onServer()) {
            pg::Connection owner(db->conninfo());
            pg::addOwnTables(owner);
        }
        connection = db->connect();
    }
    TADOConnection* c() { return connection.get(); }

    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
};

TEST_P(QuestionPictures, EachSizeComesBackByteForByteInThePartsOrder) {
    EXPECT_TRUE(exam::readPictures(c(), 7).isEmpty()) << "no table, no pictures";
    // In the row, one long-value row, two pages, and ~3 MB across hundreds of pages.
    const QList<exam::Picture> seven = {picture("question", 1), picture("a", 65, 2),
                                        picture("b", 4077, 3), picture("d", (3 << 20) + 7, 4)};
    // Stored in another order than the parts', and one of them at first too small.
    exam::savePicture(c(), 7, picture("d", 10, 9));
    for (const auto& p : {seven[3], seven[1], seven[0], seven[2]}) exam::savePicture(c(), 7, p);
    exam::savePicture(c(), 8, picture("c", 300, 5));

    EXPECT_EQ(exam::readPictures(c(), 7), seven);
    const auto cards = exam::readPictures(c(), QList<qint32>{9, 7, 8});
    EXPECT_EQ(cards.size(), 2) << "a card without pictures has no entry";
    EXPECT_EQ(cards.value(7), seven);
    EXPECT_EQ(cards.value(8), QList<exam::Picture>{picture("c", 300, 5)});
    EXPECT_EQ(db->rows(u"sinov_pictures").size(), 5u) << "replacing kept one row a part";

    // A fresh connection reads what reached the database, not what a result held.
    auto other = db->connect();
    EXPECT_EQ(exam::readPictures(other.get(), 7), seven);
}

TEST_P(QuestionPictures, RemovingAndDeletingTouchOnlyTheirQuestion) {
    exam::savePicture(c(), 7, picture("question", 100));
    exam::savePicture(c(), 7, picture("a", 5000, 2));
    exam::savePicture(c(), 8, picture("a", 70, 3));

    exam::removePicture(c(), 7, QStringLiteral("question"));
    exam::removePicture(c(), 7, QStringLiteral("b"));  // none: nothing happens
    EXPECT_EQ(exam::readPictures(c(), 7), QList<exam::Picture>{picture("a", 5000, 2)});

    // With the question, in the caller's transaction: rolled back, nothing is gone.
    EXPECT_THROW(InTransaction(*c(),
                               [&] {
                                   exam::deleteQuestionPictures(c(), 7);
                                   EXPECT_TRUE(exam::readPictures(c(), 7).isEmpty());
                                   throw std::runtime_error("the question could not go");
                               }),
                 std::runtime_error);
    EXPECT_EQ(exam::readPictures(c(), 7).size(), 1);
    InTransaction(*c(), [&] { exam::deleteQuestionPictures(c(), 7); });
    EXPECT_TRUE(exam::readPictures(c(), 7).isEmpty());
    EXPECT_EQ(exam::readPictures(c(), 8), QList<exam::Picture>{picture("a", 70, 3)});
}

TEST_P(QuestionPictures, WhatIsNotAPictureOfAPartIsRefusedAndStoresNothing) {
    exam::Picture p = picture("a", 10);
    for (auto change : std::initializer_list<void (*)(exam::Picture&)>{
             [](exam::Picture& x) { x.bytes.clear(); },
             [](exam::Picture& x) { x.part = QStringLiteral("answer"); },
             [](exam::Picture& x) { x.part = QStringLiteral("A"); },
             [](exam::Picture& x) { x.format = QStringLiteral("tiff"); },
             [](exam::Picture& x) { x.width = 0; }}) {
        exam::Picture bad = p;
        change(bad);
        EXPECT_THROW(exam::savePicture(c(), 7, bad), std::invalid_argument);
    }
    if (!db->onServer()) {
        // A file gets the table only with a picture stored, and not from a rolled-back one.
        EXPECT_ANY_THROW(InTransaction(*c(), [&] {
            exam::savePicture(c(), 7, p);
            throw std::runtime_error("rolled back");
        }));
        EXPECT_FALSE(c()->HasTable(QStringLiteral("sinov_pictures")));
    }
    EXPECT_TRUE(exam::readPictures(c(), 7).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, QuestionPictures,
                         testing::Values(Backend::File, Backend::Server),
                         data_testing::backendName);

}  // namespace
