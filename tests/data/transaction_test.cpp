// Transactions on the connection, and sinov's own tables added where they are missing: the
// same behaviour on the file and on a server.
#include <gtest/gtest.h>

#include <QDateTime>

#include "app_database.h"
#include "data/error.h"
#include "jet/database.h"

namespace {

using namespace data_testing;

class Transactions : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Server) REQUIRE_PG_CLUSTER();
        db.emplace(GetParam());
        connection = db->connect();
    }

    void AddResult(int user, const QString& tema, int degree) {
        run(query, *connection, QStringLiteral("select * from records"));
        query.Append();
        query.FieldValues[QStringLiteral("user_id")] = user;
        query.FieldValues[QStringLiteral("tema")] = tema;
        query.FieldValues[QStringLiteral("degree")] = degree;
        query.Post();
    }

    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
    TADOQuery query;
};

TEST_P(Transactions, RowsLandTogetherOrNotAtAll) {
    EXPECT_EQ(connection->BeginTrans(), 1);
    EXPECT_TRUE(connection->InTransaction());
    AddResult(1, QStringLiteral("Fizika"), 3);
    AddResult(2, QStringLiteral("Fizika"), 4);
    // Reads within the transaction see its own rows.
    run(query, *connection, QStringLiteral("SELECT * FROM records"));
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_THROW(connection->BeginTrans(), data::Error);
    connection->RollbackTrans();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_TRUE(db->rows(u"records").empty());

    connection->BeginTrans();
    AddResult(1, QStringLiteral("Fizika"), 3);
    AddResult(2, QStringLiteral("Kimyo"), 4);
    connection->CommitTrans();
    EXPECT_EQ(db->rows(u"records"),
              (std::vector<QStringList>{{"1", "Fizika", "3"}, {"2", "Kimyo", "4"}}));
    EXPECT_THROW(connection->CommitTrans(), data::Error);
    EXPECT_THROW(connection->RollbackTrans(), data::Error);

    // Closing the connection ends an open transaction without its rows.
    connection->BeginTrans();
    AddResult(3, QStringLiteral("Tarix"), 5);
    connection->Close();
    EXPECT_EQ(db->rows(u"records").size(), 2u);
}

TEST_P(Transactions, OwnTablesAreAddedInsideTheTransactionOnAFileOnly) {
    QString why;
    connection->BeginTrans();
    const bool added = connection->AddOwnTable(QStringLiteral("sinov_attempts"), why);
    EXPECT_EQ(added, !db->onServer()) << why.toStdString();
    if (db->onServer()) {
        EXPECT_TRUE(why.contains(QStringLiteral("sinov-db upgrade"))) << why.toStdString();
        connection->RollbackTrans();
        return;
    }
    EXPECT_TRUE(connection->HasTable(QStringLiteral("SINOV_ATTEMPTS")));
    // The new table takes rows in the same write, read back with its AutoNumber.
    run(query, *connection, QStringLiteral("SELECT * FROM sinov_attempts WHERE id = :id"),
        QStringLiteral("id"), QVariant::fromValue(nullptr));
    EXPECT_EQ(query.RecordCount(), 0);
    query.Append();
    query.FieldValues[QStringLiteral("user_id")] = 5;
    query.FieldValues[QStringLiteral("started")] = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    query.FieldValues[QStringLiteral("timed_out")] = true;
    query.Post();
    EXPECT_EQ(query.FieldValues[QStringLiteral("id")].AsInteger(), 1);
    connection->RollbackTrans();
    EXPECT_FALSE(connection->HasTable(QStringLiteral("sinov_attempts")));
    {
        auto file = jet::Database::open(db->path(), jet::OpenMode::ReadOnly);
        EXPECT_FALSE(file->hasTable(u"sinov_attempts"));
    }

    connection->BeginTrans();
    ASSERT_TRUE(connection->AddOwnTable(QStringLiteral("sinov_attempts"), why));
    run(query, *connection, QStringLiteral("SELECT * FROM sinov_attempts WHERE id = :id"),
        QStringLiteral("id"), QVariant::fromValue(nullptr));
    query.Append();
    query.FieldValues[QStringLiteral("user_id")] = 5;
    query.Post();
    connection->CommitTrans();
    EXPECT_EQ(db->rows(u"sinov_attempts"),
              (std::vector<QStringList>{
                  {"1", "5", "NULL", "NULL", "NULL", "NULL", "NULL", "false", "NULL"}}));
}

TEST(OwnTables, AReadOnlyFileCannotTakeThemAndSaysWhy) {
    AppDatabase db;
    auto c = std::make_unique<TADOConnection>();
    QString source = QString::fromStdString(db.path().string());
    c->setConnectionString(withDataSource(source).replace(QStringLiteral("Mode=Share Deny None"),
                                                          QStringLiteral("Mode=Read")));
    c->setLoginPrompt(false);
    c->setConnected(true);
    QString why;
    EXPECT_FALSE(c->AddOwnTable(QStringLiteral("sinov_options"), why));
    EXPECT_TRUE(why.contains(QStringLiteral("read-only"))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Providers, Transactions, ::testing::Values(Backend::File, Backend::Server),
                         backendName);

}  // namespace
