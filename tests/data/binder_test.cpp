// What a statement or a batch of rows asks that the tables cannot give is refused in the same
// words on the file and on a server (the binder, binder.h), before anything is read or
// written; and the engine and the data layer name a value's kind alike.
#include <gtest/gtest.h>

#include <QDate>

#include "app_database.h"
#include "data/error.h"
#include "data/provider.h"
#include "data/values.h"
#include "jet/error.h"
#include "jet/row_writer.h"

using namespace data_testing;

namespace {

// The message with "%place" as each provider says where it looked for a table.
std::string onBackend(const char* message, Backend backend) {
    return QString::fromUtf8(message)
        .replace(QStringLiteral("%place"), backend == Backend::File
                                               ? QStringLiteral("in the file")
                                               : QStringLiteral("on the server"))
        .toStdString();
}

struct Refusal {
    const char* statement;
    const char* parameter;  // empty: none
    QVariant value;
    const char* reason;  // after `cannot run "statement": `; empty: opens with no row
};

TEST(Binder, RefusesWhatTheTablesCannotGiveInTheSameWordsOnEveryProvider) {
    REQUIRE_PG_CLUSTER();
    const QVariant none = QVariant::fromValue(nullptr);
    const std::vector<Refusal> cases = {
        {"SELECT * FROM nowhere", "", {}, "there is no table nowhere %place"},
        {"SELECT * FROM records INNER JOIN nowhere ON user_id = id",
         "",
         {},
         "there is no table nowhere %place"},
        {"SELECT * FROM users INNER JOIN USERS ON users.id = USERS.id",
         "",
         {},
         "a table joined with itself is not supported"},
        // Tables and columns are named as the database spells them, not as written.
        {"SELECT nothing FROM tema", "", {}, "table Tema has no column nothing"},
        {"SELECT USERS.nothing FROM records INNER JOIN users ON user_id = id",
         "",
         {},
         "table users has no column nothing"},
        {"SELECT Mytable.tema FROM records INNER JOIN users ON user_id = id",
         "",
         {},
         "Mytable.tema names table Mytable, which the statement does not read"},
        {"SELECT nothing FROM records INNER JOIN users ON user_id = id",
         "",
         {},
         "neither table records nor table users has a column nothing"},
        {"SELECT TEMA FROM records INNER JOIN mytable ON records.tema = mytable.tema",
         "",
         {},
         "column TEMA is in both tables; write it as records.TEMA or Mytable.TEMA"},
        {"SELECT login, LOGIN FROM users", "", {}, "column LOGIN is listed twice"},
        {"SELECT * FROM records INNER JOIN users ON records.user_id = records.degree",
         "",
         {},
         "ON must compare a column of records with a column of users"},
        // The FROM table's key comes first, whichever side of ON names it.
        {"SELECT * FROM records INNER JOIN users ON users.login = records.user_id",
         "",
         {},
         "cannot join user_id (Long Integer) with login (Text)"},
        {"SELECT * FROM users WHERE nothing = :p", "p", 1, "table users has no column nothing"},
        {"SELECT * FROM users WHERE ID = :id", "id", QStringLiteral("bir"),
         "parameter :id: field id: the text given is not a whole number"},
        {"SELECT * FROM records WHERE degree = :d", "d", 2.5,
         "parameter :d: field degree: the number given is not a whole number"},
        {"SELECT * FROM users WHERE login = :login", "login", QDate(2024, 9, 2),
         "parameter :login: field login: a value of type QDate cannot be stored here; the "
         "column takes text"},
        // ON is checked before WHERE, and whatever the parameter holds.
        {"SELECT * FROM records INNER JOIN users ON user_id = login WHERE nothing = :p", "p", none,
         "cannot join user_id (Long Integer) with login (Text)"},
        {"SELECT * FROM records INNER JOIN users ON user_id = id WHERE nothing = :p", "p", none,
         "neither table records nor table users has a column nothing"},
        // A parameter is compared, not stored: one longer than its column is not cut to fit.
        {"SELECT * FROM users WHERE login = :login", "login", QString(256, u'a'), ""},
    };
    for (Backend backend : {Backend::File, Backend::Server}) {
        SCOPED_TRACE(backend);
        AppDatabase db(backend);
        const jet::Value null;
        db.insert(u"users", {{null, text(QString(255, u'a')), null, null, null, null}});
        auto connection = db.connect();
        TADOQuery query;
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.statement);
            const QString statement = QString::fromUtf8(c.statement);
            try {
                run(query, *connection, statement, QString::fromUtf8(c.parameter), c.value);
                EXPECT_EQ(*c.reason, '\0') << "opened";
                EXPECT_EQ(query.RecordCount(), 0);
            } catch (const data::StatementError& e) {
                EXPECT_EQ(e.what(), "cannot run \"" + std::string(c.statement) +
                                        "\": " + onBackend(c.reason, backend));
                EXPECT_FALSE(query.Active());
            }
        }
    }
}

TEST(Binder, RefusesABatchForATableOrColumnThereIsNoneOfAndStoresNothing) {
    REQUIRE_PG_CLUSTER();
    const QVariantList row{QStringLiteral("Tarix")};
    const data::NewRows good{QStringLiteral("Tema"), {QStringLiteral("tema")}, {row}};
    const std::vector<std::pair<data::NewRows, const char*>> cases = {
        {{QStringLiteral("nowhere"), {QStringLiteral("tema")}, {row}},
         "there is no table nowhere %place"},
        {{QStringLiteral("RECORDS"), {QStringLiteral("tema"), QStringLiteral("nothing")}, {}},
         "table RECORDS has no column nothing"},
    };
    for (Backend backend : {Backend::File, Backend::Server}) {
        SCOPED_TRACE(backend);
        AppDatabase db(backend);
        auto connection = db.connect();
        for (const auto& [batch, message] : cases) {
            SCOPED_TRACE(message);
            try {
                connection->AppendAll({good, batch});
                ADD_FAILURE() << "stored";
            } catch (const data::StatementError& e) {
                EXPECT_EQ(e.what(), onBackend(message, backend));
            }
        }
        EXPECT_TRUE(db.rows(u"Tema").empty());
    }
}

// The same value refused by the engine (stored in a Long Integer column) and by the data layer
// (read as a whole number) is named the same way by both.
TEST(ValueKinds, TheEngineAndTheDataLayerNameAValuesKindAlike) {
    jet::TableDef table;
    table.name = u"t";
    jet::Column column;
    column.name = u"n";
    column.type = jet::ColumnType::Long;
    table.columns.push_back(column);
    const std::vector<std::pair<jet::Value, const char*>> cases = {
        {true, "a Yes/No value"},
        {jet::Currency{12345}, "a Currency value"},
        {jet::DateTime{45000.5}, "a date"},
        {jet::Binary{1, 2}, "binary data"},
        {jet::Guid{}, "a GUID"},
        {jet::Decimal{false, 5, 1}, "a Decimal value"},
    };
    for (const auto& [value, kind] : cases) {
        SCOPED_TRACE(kind);
        try {
            jet::coerceValue(table, table.columns[0], value);
            ADD_FAILURE() << "stored";
        } catch (const jet::Error& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.substr(m.rfind(": ") + 2),
                      std::string(kind) + " where Long Integer belongs");
        }
        try {
            data::wholeOf(value, QStringLiteral("n"));
            ADD_FAILURE() << "read";
        } catch (const data::ConversionError& e) {
            EXPECT_EQ(e.what(), "field n: holds " + std::string(kind) +
                                    ", which cannot be read as a whole number");
        }
    }
}

}  // namespace
