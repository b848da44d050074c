// TADOQuery over real files and a real server: the operations the forms call, the statements
// they run, and what reaches the database, checked by reading it through the engine (or the
// server) alone. Each case runs on both providers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app_database.h"
#include "data/error.h"
#include "data/provider.h"
#include "data/text_rule.h"
#include "jet/error.h"

using namespace data_testing;

namespace {

// A row of Mytable in column order: id, question, a, b, c, d, answer, tema. The empty first value
// leaves the id to the counter; c and d are the same in every row, so tests tell the rows apart by
// the other columns.
std::vector<jet::Value> questionRow(const QString& q, const QString& a, const QString& b,
                                    const QString& answer, const QString& tema) {
    return {jet::Value{},
            text(q),
            text(a),
            text(b),
            text(QStringLiteral("c")),
            text(QStringLiteral("d")),
            text(answer),
            text(tema)};
}

// A row of users in column order, with the id left to the counter. The last column, pochta, is
// made from the login, so it differs from row to row without another argument.
std::vector<jet::Value> userRow(const QString& login, const QString& parol, const QString& first,
                                const QString& last) {
    return {jet::Value{}, text(login), text(parol),
            text(first),  text(last),  text(login + QStringLiteral("@maktab.uz"))};
}

// Gives each test its own filled database, an open connection and an unopened query. The tests are
// written once and run for each Backend; where the two differ, a test asks GetParam().
class QueryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Comes before the database is made, because making one of the Server kind needs the
        // cluster.
        if (GetParam() == Backend::Server) REQUIRE_PG_CLUSTER();
        // Built here and not as a plain member, so that the check above can run first.
        db.emplace(GetParam());
        db->insert(u"Tema", {{text(QStringLiteral("Matematika"))},
                             {text(QStringLiteral("Ona tili"))},
                             {text(QStringLiteral("Tabiatshunoslik"))}});
        db->insert(
            u"Mytable",
            {questionRow(QStringLiteral("2+2?"), QStringLiteral("4"), QStringLiteral("5"),
                         QStringLiteral("4"), QStringLiteral("Matematika")),
             questionRow(QStringLiteral("Ot nima?"), QStringLiteral("so'z"), QStringLiteral("gap"),
                         QStringLiteral("so'z"), QStringLiteral("Ona tili")),
             questionRow(QStringLiteral("3*3?"), QStringLiteral("6"), QStringLiteral("9"),
                         QStringLiteral("9"), QStringLiteral("Matematika"))});
        // In a new table the counters start at 1, so ali is user 1 and vali is user 2; the records
        // below refer to them by these numbers.
        db->insert(u"users", {userRow(QStringLiteral("ali"), QStringLiteral("p1"),
                                      QStringLiteral("Ali"), QStringLiteral("Valiyev")),
                              userRow(QStringLiteral("vali"), QStringLiteral("p2"),
                                      QStringLiteral("Vali"), QStringLiteral("Aliyev"))});
        // The second record names user 99, who does not exist, so a plain listing has four rows
        // and the join with users three. The degrees 2, 1, 1, 0 let a test check the order of the
        // rows.
        db->insert(u"records", {{whole(1), text(QStringLiteral("Matematika")), whole(2)},
                                {whole(99), text(QStringLiteral("Matematika")), whole(1)},
                                {whole(2), text(QStringLiteral("Ona tili")), whole(1)},
                                {whole(1), text(QStringLiteral("Ona tili")), whole(0)}});
        connection = db->connect();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // query goes before the connection it uses, and the connection before the database.
    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
    TADOQuery query;
};

// --- walking a result ----------------------------------------------------------------------

TEST_P(QueryTest, ListingWalksRowsInFileOrderAndEndsOnTheLastRow) {
    // Eof turns true when Next() is called on the last row, not on reaching it, and the last row
    // stays current. That is why a First/Eof/Next loop visits each row once and the last value can
    // still be read after it.
    run(query, *connection, QStringLiteral("SELECT * FROM tema"));
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(query.FieldValues["tema"].AsString(),
              QStringLiteral("Matematika"));  // first row current

    EXPECT_EQ(column(query, QStringLiteral("tema")),
              (QStringList{QStringLiteral("Matematika"), QStringLiteral("Ona tili"),
                           QStringLiteral("Tabiatshunoslik")}));
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Tabiatshunoslik"));
    query.Next();  // past the end: stays there
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Tabiatshunoslik"));
    // First() clears Eof as well as moving back, so a result that was walked to its end can be
    // walked again.
    query.First();
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Matematika"));
    // Moves to the second row so that the next step shows something: had Open() run the statement
    // again, the first row would be current.
    query.Next();
    query.Open();  // already open: nothing happens
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Ona tili"));
}

TEST_P(QueryTest, AnEmptyResultSetsEofAtOnceAndEveryReadIsAConversionError) {
    // No user has this login, so the statement opens normally but yields no row.
    run(query, *connection, QStringLiteral("SELECT * FROM users WHERE login = :login"),
        QStringLiteral("login"), QStringLiteral("nobody"));
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    query.First();
    EXPECT_TRUE(query.Eof());
    // Even IsNull() has to throw: with no current row there is no value to call null. The last
    // read goes through the implicit conversion to QString, which must not hand back an empty text
    // instead.
    const std::vector<std::function<void()>> reads = {
        [&] { query.FieldValues["firstname"].AsString(); },
        [&] { query.FieldValues["firstname"].AsInteger(); },
        [&] { query.FieldValues["firstname"].IsNull(); },
        [&] { QString s = query.FieldValues["firstname"]; },
    };
    for (const auto& read : reads) {
        try {
            read();
            ADD_FAILURE() << "a read from an empty result succeeded";
        } catch (const data::ConversionError& e) {
            // The message must name the field, so that the error shows which read went wrong.
            EXPECT_NE(std::string(e.what()).find("firstname"), std::string::npos) << e.what();
        }
    }
}

// --- the statements the forms run ---------------------------------------------------------

struct StatementCase {
    // The statement as a form writes it, including odd capitals, line breaks and a closing
    // semicolon or blank.
    const char* text;
    const char* parameter;  // empty: none
    // Passed to run() in each case, but used there only when parameter is not empty.
    const char* value;
    // The column to list, often in another case than the statement or the database uses.
    const char* field;
    QStringList expected;  // the field's values, in order
};

// Keywords, tables, columns and parameter names are all found in any case, a closing semicolon is
// allowed, and blanks around the equals sign are optional. The last case has all of these at once,
// with the parameter written :t and set as T.
TEST_P(QueryTest, EveryStatementOfTheFormsRunsInEachSpelling) {
    const std::vector<StatementCase> cases = {
        {"SELECT * FROM Tema;", "", "", "tema", {"Matematika", "Ona tili", "Tabiatshunoslik"}},
        {"SELECT * FROM tema", "", "", "Tema", {"Matematika", "Ona tili", "Tabiatshunoslik"}},
        {"SELECT Tema From Tema", "", "", "tema", {"Matematika", "Ona tili", "Tabiatshunoslik"}},
        {"select * from records", "", "", "degree", {"2", "1", "1", "0"}},
        {"SELECT * FROM Mytable", "", "", "question", {"2+2?", "Ot nima?", "3*3?"}},
        {"SELECT * FROM mytable", "", "", "Answer", {"4", "so'z", "9"}},
        {"Select * from users", "", "", "login", {"ali", "vali"}},
        {"SELECT * from records inner join users ON records.user_id = users.id ",
         "",
         "",
         "firstname",
         {"Ali", "Vali", "Ali"}},
        {"SELECT * FROM users WHERE login = :login", "login", "vali", "lastname", {"Aliyev"}},
        {"SELECT * FROM Mytable WHERE tema = :tema", "tema", "Matematika", "A", {"4", "6"}},
        {"SELECT * FROM mytable WHERE tema = :tema", "tema", "Ona tili", "a", {"so'z"}},
        {"SELECT * FROM Mytable WHERE question = :question", "question", "3*3?", "answer", {"9"}},
        {"select *\nfrom Mytable\nwhere Tema=:t ;  ", "T", "Matematika", "b", {"5", "9"}},
    };
    // One query object runs all the statements in turn, so each case also shows that nothing of
    // the previous text, parameter or rows is left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        run(query, *connection, QString::fromUtf8(c.text), QString::fromUtf8(c.parameter),
            QString::fromUtf8(c.value));
        // Checked besides the list itself, because column() relies on RecordCount() to stop a loop
        // that would not end.
        EXPECT_EQ(query.RecordCount(), c.expected.size());
        EXPECT_EQ(column(query, QString::fromUtf8(c.field)), c.expected);
    }
}

TEST_P(QueryTest, FieldNamesMatchWithoutRegardToCase) {
    run(query, *connection, QStringLiteral("SELECT * FROM Mytable"));
    for (const char* name : {"answer", "Answer", "ANSWER"})
        EXPECT_EQ(query.FieldValues[name].AsString(), "4");
    // The one-letter names must find the columns a and b themselves, not the column answer that
    // begins with the same letter: all of "a", "A" and "answer" read 4 in the first row, while b
    // reads 5.
    for (const char* name : {"a", "A"}) EXPECT_EQ(query.FieldValues[name].AsString(), "4");
    for (const char* name : {"b", "B"}) EXPECT_EQ(query.FieldValues[name].AsString(), "5");
    try {
        // A name is matched whole, so one letter too many is an error that quotes the name asked
        // for, not a null or the nearest column.
        query.FieldValues["answers"].AsString();
        ADD_FAILURE() << "an unknown field was read";
    } catch (const data::Error& e) {
        EXPECT_NE(std::string(e.what()).find("answers"), std::string::npos) << e.what();
    }
}

// --- parameters -----------------------------------------------------------------------------

TEST_P(QueryTest, ParameterValuesArePlainCharactersWhateverTheyHold) {
    // Each text holds something with a meaning in SQL or in a search pattern: quotes, a
    // parameter's colon, a comment, a second statement, the wildcards % and *. As values they must
    // stay text when stored as well as when compared.
    const QStringList hostile = {
        QStringLiteral("O'Brien"),
        QStringLiteral("a:b"),
        QStringLiteral(":login"),
        QStringLiteral("say \"salom\""),
        QStringLiteral("x; DROP TABLE users"),
        QStringLiteral("-- nothing"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("\" OR \"\"=\""),
        QStringLiteral("%"),
        QStringLiteral("*"),
        QStringLiteral("O‘zbekiston"),
        QStringLiteral("line\nbreak"),
    };
    run(query, *connection, QStringLiteral("Select * from users"));
    for (const QString& login : hostile) {
        // The texts go in through Append and Post and come back through a WHERE parameter, so both
        // ways a value travels to the database are tried.
        query.Append();
        query.FieldValues["login"] = login;
        query.FieldValues["parol"] = login;
        query.Post();
    }
    // A second query on the same connection, which leaves the one used for adding open with its
    // own rows.
    TADOQuery lookup;
    for (const QString& login : hostile) {
        SCOPED_TRACE(login.toStdString());
        run(lookup, *connection, QStringLiteral("SELECT * FROM users WHERE login = :login"),
            QStringLiteral("login"), login);
        // Exactly one row is the point: a "%" or "*" read as a wildcard, or a quote that ended the
        // text and let an OR through, would bring back other users too; a text altered on the way
        // would bring back none.
        ASSERT_EQ(lookup.RecordCount(), 1);
        EXPECT_EQ(lookup.FieldValues["login"].AsString(), login);
        EXPECT_EQ(lookup.FieldValues["parol"].AsString(), login);
    }
    // Stored exactly, and no statement ever ran beyond the one lookup.
    auto rows = db->rows(u"users");
    // The two users from SetUp and the twelve added here. Had one of the texts run as a statement
    // of its own, such as the DROP TABLE, the table or this count would show it.
    ASSERT_EQ(rows.size(), 2 + hostile.size());
    for (qsizetype i = 0; i < hostile.size(); ++i)
        EXPECT_EQ(rows[2 + static_cast<std::size_t>(i)][1], hostile[i]);
}

TEST_P(QueryTest, ParametersComeFromTheStatementAndLoseTheirValuesWhenItChanges) {
    query.setConnection(connection.get());
    // The parameters are read from the text as soon as it is set, before anything is opened; this
    // is what lets run() give a value between setText() and Open(). The name is kept as written
    // but found in any case.
    query.SQL.setText(QStringLiteral("SELECT * FROM users WHERE login = :Login"));
    ASSERT_EQ(query.Parameters.Count(), 1);
    EXPECT_EQ(query.Parameters[0].Name, QStringLiteral("Login"));
    query.Parameters.ParamByName(QStringLiteral("LOGIN")).Value = QStringLiteral("ali");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);

    // Both ways put back the very same text. Setting it counts as a change even so: it closes the
    // query and drops the values, so an old value cannot slip into the next opening.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"setText", [&] { query.SQL.setText(query.SQL.Text()); }},
        {"Clear and Add",
         [&] {
             // The text is copied first, since Clear() empties it.
             QString t = query.SQL.Text();
             query.SQL.Clear();
             query.SQL.Add(t);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        query.Parameters.ParamByName(QStringLiteral("login")).Value = QStringLiteral("ali");
        // In the first round the query is still open from above and this does nothing; in the
        // second it really opens, with the value just given.
        query.Open();
        change();
        EXPECT_FALSE(query.Active());
        ASSERT_EQ(query.Parameters.Count(), 1);
        // The parameter is listed again, since the text still names it, but with no value.
        EXPECT_FALSE(query.Parameters[0].Value.isValid());
        // A parameter without a value is refused; it is not taken as null, which would open an
        // empty result and hide the mistake.
        EXPECT_THROW(query.Open(), data::Error);  // no value given
        EXPECT_FALSE(query.Active());
    }
    // The statement has a column of users called parol but no parameter of that name, and asking
    // for it must not create one.
    EXPECT_THROW(query.Parameters.ParamByName(QStringLiteral("parol")), data::Error);

    // With a new statement the old list is replaced, not added to: login is gone and tema is the
    // one parameter. A statement without parameters leaves none.
    query.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    ASSERT_EQ(query.Parameters.Count(), 1);
    EXPECT_EQ(query.Parameters[0].Name, QStringLiteral("tema"));
    EXPECT_THROW(query.Parameters.ParamByName(QStringLiteral("login")), data::Error);
    query.SQL.setText(QStringLiteral("SELECT * FROM tema"));
    EXPECT_EQ(query.Parameters.Count(), 0);
}

// --- the Jet rule for text equality -------------------------------------------------------

TEST_P(QueryTest, WhereAndLocateCompareTextIgnoringCaseOnly) {
    // A text as stored in the table, the text it is compared with, and whether the rule calls them
    // equal.
    struct Case {
        QString stored, given;
        bool equal;
    };
    // Case is ignored in Latin, Cyrillic and Greek and for letters with accents; but an accent
    // itself, a blank at the end and the kind of apostrophe all make a difference.
    const std::vector<Case> cases = {
        {QStringLiteral("Matematika"), QStringLiteral("MATEMATIKA"), true},
        {QStringLiteral("Тема"), QStringLiteral("тЕМА"), true},
        {QStringLiteral("O‘zbek tili"), QStringLiteral("o‘ZBEK TILI"), true},
        {QStringLiteral("Ärger"), QStringLiteral("äRGER"), true},
        {QStringLiteral("Ωmega"), QStringLiteral("ωMEGA"), true},
        {QStringLiteral("resume"), QStringLiteral("résumé"), false},
        {QStringLiteral("tema "), QStringLiteral("tema"), false},
        {QStringLiteral("o'zbek"), QStringLiteral("o‘zbek"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " / " + c.given.toStdString());
        EXPECT_EQ(data::jetTextEquals(c.stored, c.given), c.equal);
        // Two texts must have the same key exactly when jetTextEquals() calls them equal. Code
        // that looks texts up by key would otherwise find other rows than code that compares them
        // one by one.
        EXPECT_EQ(data::jetTextKey(c.stored) == data::jetTextKey(c.given), c.equal);

        AppDatabase fresh(GetParam());
        // "other" comes first so that a successful Locate has to move to the second row; with the
        // wanted row already current, a Locate that did nothing would pass.
        fresh.insert(u"Tema", {{text(QStringLiteral("other"))}, {text(c.stored)}});
        auto conn = fresh.connect();
        TADOQuery q;
        run(q, *conn, QStringLiteral("SELECT * FROM tema WHERE tema = :t"), QStringLiteral("t"),
            c.given);
        EXPECT_EQ(q.RecordCount(), c.equal ? 1 : 0);

        run(q, *conn, QStringLiteral("SELECT * FROM tema"));
        // Locate on the rows already read must agree with the WHERE that the database answered
        // above, on both providers.
        EXPECT_EQ(q.Locate(QStringLiteral("tema"), c.given, {loCaseInsensitive}), c.equal);
        if (c.equal) {
            EXPECT_EQ(q.FieldValues["tema"].AsString(), c.stored);
        }
        // Goes back to "other", so that the check after the next Locate can show whether the row
        // moved.
        q.First();
        // Without loCaseInsensitive the comparison is exact. No case has stored and given alike to
        // the letter, so here nothing is found, even where the WHERE found a row.
        EXPECT_EQ(q.Locate(QStringLiteral("tema"), c.given, {}), c.stored == c.given);
        EXPECT_EQ(q.FieldValues["tema"].AsString(), QStringLiteral("other"));  // not found: no move
    }
}

// --- adding, changing and deleting --------------------------------------------------------

TEST_P(QueryTest, AppendPostAddsTheRowWithItsAutoNumberAtTheEnd) {
    run(query, *connection, QStringLiteral("Select * from users"));
    for (int i = 0; i < 2; ++i) {
        // The second round appends while the row posted in the first is still current, so the new
        // row must start empty and not as a copy of it.
        query.Append();
        EXPECT_TRUE(query.FieldValues["login"].IsNull());  // a new row starts without values
        EXPECT_THROW(query.FieldValues["login"].AsString(), data::ConversionError);
        query.FieldValues["login"] = QStringLiteral("yangi%1").arg(i);
        query.FieldValues["firstname"] = QStringLiteral("Yangi");
        query.Post();
        // Two users were there, so the counts are 3 and 4; the ids given by the counter happen to
        // be the same numbers.
        EXPECT_EQ(query.RecordCount(), 3 + i);
        EXPECT_FALSE(query.Eof());
        // The id can be read straight after Post(), without opening the query again, because the
        // posted row in the result takes over the number the database gave.
        EXPECT_EQ(query.FieldValues["id"].AsInteger(), 3 + i);  // given by the engine
        EXPECT_EQ(query.FieldValues["login"].AsString(), QStringLiteral("yangi%1").arg(i));
        EXPECT_TRUE(query.FieldValues["pochta"].IsNull());
    }
    EXPECT_EQ(column(query, QStringLiteral("login")),
              (QStringList{"ali", "vali", "yangi0", "yangi1"}));
    auto rows = db->rows(u"users");
    ASSERT_EQ(rows.size(), 4u);
    // The columns are id, login, parol, firstname, lastname, pochta. Those that were not set are
    // stored as NULL, not as empty text.
    EXPECT_EQ(rows[3], (QStringList{"4", "yangi1", "NULL", "Yangi", "NULL", "NULL"}));
}

TEST_P(QueryTest, AppendThroughAColumnListLeavesTheOtherColumnsEmpty) {
    // Here the result comes from a column list and not from *; the table can still be added to
    // through it.
    run(query, *connection, QStringLiteral("SELECT Tema From Tema"));
    query.Append();
    query.FieldValues["Tema"] = QStringLiteral("Tarix");
    query.Post();
    EXPECT_EQ(db->rows(u"Tema").back(), QStringList{"Tarix"});

    run(query, *connection, QStringLiteral("select * from records"));
    query.Append();
    // records has no counter, so all three values come from the program, and whole numbers can be
    // assigned directly.
    query.FieldValues["user_id"] = 2;
    query.FieldValues["tema"] = QStringLiteral("Tarix");
    query.FieldValues["degree"] = 5;
    query.Post();
    EXPECT_EQ(db->rows(u"records").back(), (QStringList{"2", "Tarix", "5"}));
}

TEST_P(QueryTest, LocateEditPostChangesTheRowInTheFileAndInTheResult) {
    run(query, *connection, QStringLiteral("SELECT * FROM tema"));
    // An ASSERT, since after a failed Locate the first row would still be current and the edit
    // below would change the wrong one.
    ASSERT_TRUE(
        query.Locate(QStringLiteral("tema"), QStringLiteral("ona TILI"), {loCaseInsensitive}));
    query.Edit();
    // Edit() starts from the values of the row, unlike Append(), which starts with none; a column
    // that is not assigned therefore keeps its value.
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Ona tili"));
    query.FieldValues["tema"] = QStringLiteral("Ona tili va adabiyot");
    // The value assigned is read back before Post(), while the database still holds the old one.
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Ona tili va adabiyot"));
    query.Post();
    EXPECT_EQ(query.FieldValues["tema"].AsString(), QStringLiteral("Ona tili va adabiyot"));
    // The result keeps the changed row in its place on both providers; only the order in which the
    // server stores the rows differs, which is what the next check allows for.
    EXPECT_EQ(column(query, QStringLiteral("tema")),
              (QStringList{"Matematika", "Ona tili va adabiyot", "Tabiatshunoslik"}));
    // A table without an AutoNumber has no order on a server but its storage's: a changed row
    // moves to the end there.
    const std::size_t changedAt = GetParam() == Backend::File ? 1 : 2;
    auto rows = db->rows(u"Tema");
    EXPECT_EQ(rows[changedAt], QStringList{"Ona tili va adabiyot"});
    EXPECT_EQ(rows.size(), 3u);

    // The row just changed can be changed again: the held row is the stored one.
    query.Locate(QStringLiteral("tema"), QStringLiteral("ona tili va adabiyot"),
                 {loCaseInsensitive});
    // Post() writes only if the stored row is still the one the query holds. Had the first Post()
    // kept the old values, this second edit would be refused as a change by someone else.
    query.Edit();
    query.FieldValues["tema"] = QStringLiteral("Ona tili");
    query.Post();
    // The same index serves on the server: the row was moved to the end by the first change and is
    // still last after the second.
    EXPECT_EQ(db->rows(u"Tema")[changedAt], QStringList{"Ona tili"});
}

TEST_P(QueryTest, EditingTheFirstRowOfASelectingStatement) {
    run(query, *connection, QStringLiteral("SELECT * FROM Mytable WHERE question = :question"),
        QStringLiteral("question"), QStringLiteral("3*3?"));
    // The statement finds one row and the query stands on it as soon as it opens, so Edit() needs
    // no Locate before it.
    query.Edit();
    // The new text no longer meets the WHERE of the statement, which must not stop the row from
    // being written. It also holds a line break and a character outside ASCII.
    query.FieldValues["question"] = QStringLiteral("3 × 3 = ?\nBitta javob");
    query.FieldValues["A"] = QStringLiteral("6");
    query.FieldValues["Answer"] = QStringLiteral("9");
    query.Post();
    auto rows = db->rows(u"Mytable");
    // Mytable has a counter, so the changed row stays third on the server as well. Column b keeps
    // its 9 and tema its Matematika, as they were not assigned.
    EXPECT_EQ(rows[2],
              (QStringList{"3", "3 × 3 = ?\nBitta javob", "6", "9", "c", "d", "9", "Matematika"}));
}

TEST_P(QueryTest, DeleteRemovesTheCurrentRowAndTheNextBecomesCurrent) {
    // The row to delete, the rows that should be left, and the row that should then be current.
    struct Case {
        const char* locate;
        QStringList left;
        const char* currentAfter;
    };
    // The first and the middle row are followed by the next one. The last has no next, so the one
    // before it becomes current, and Eof stays false as long as a row is left.
    const std::vector<Case> cases = {
        {"matematika", {"Ona tili", "Tabiatshunoslik"}, "Ona tili"},
        {"ona tili", {"Matematika", "Tabiatshunoslik"}, "Tabiatshunoslik"},
        {"TABIATSHUNOSLIK", {"Matematika", "Ona tili"}, "Ona tili"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locate);
        // A new database for each case, because the deletion would change the rows that the next
        // case starts from.
        AppDatabase fresh(GetParam());
        fresh.insert(u"Tema", {{text(QStringLiteral("Matematika"))},
                               {text(QStringLiteral("Ona tili"))},
                               {text(QStringLiteral("Tabiatshunoslik"))}});
        auto conn = fresh.connect();
        TADOQuery q;
        run(q, *conn, QStringLiteral("SELECT * FROM tema"));
        ASSERT_TRUE(
            q.Locate(QStringLiteral("tema"), QString::fromUtf8(c.locate), {loCaseInsensitive}));
        q.Delete();
        EXPECT_EQ(q.RecordCount(), 2);
        EXPECT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldValues["tema"].AsString(), QString::fromUtf8(c.currentAfter));
        // rows() gives each row as a list of its values, so the names are wrapped in lists of one,
        // Tema having a single column.
        std::vector<QStringList> expected;
        for (const auto& t : c.left) expected.push_back({t});
        EXPECT_EQ(fresh.rows(u"Tema"), expected);
    }
    // Deleting every row leaves an empty result.
    run(query, *connection, QStringLiteral("SELECT * FROM tema"));
    // No Locate or First in between: after each Delete() another row is current, so three calls in
    // a row empty the table.
    for (int i = 0; i < 3; ++i) query.Delete();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_TRUE(db->rows(u"Tema").empty());
    // The result is open but has no row left, so a fourth deletion is refused and does not pass
    // for one that worked.
    EXPECT_THROW(query.Delete(), data::Error);
}

// --- the static cursor and other programs --------------------------------------------------

TEST_P(QueryTest, AnOpenResultIgnoresLaterWritesUntilItIsOpenedAgain) {
    run(query, *connection, QStringLiteral("SELECT * FROM tema"));
    // A second connection stands for another program; writes made through it reach the database
    // without the first connection having a part in them.
    auto other = db->connect();
    TADOQuery writer;
    run(writer, *other, QStringLiteral("SELECT * FROM tema"));
    writer.Append();
    writer.FieldValues["tema"] = QStringLiteral("Tarix");
    writer.Post();
    // After Post() the added row is current, so the writer goes back to the first row before
    // changing it.
    writer.First();
    writer.Edit();
    writer.FieldValues["tema"] = QStringLiteral("Algebra");
    writer.Post();

    // The open result shows neither the added row nor the changed name: it holds the three rows as
    // they were read.
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(column(query, QStringLiteral("tema")),
              (QStringList{"Matematika", "Ona tili", "Tabiatshunoslik"}));
    query.Close();
    query.Open();
    // After reopening there are four rows. On the server Algebra comes even after Tarix, because
    // it was changed after Tarix was added.
    EXPECT_EQ(column(query, QStringLiteral("tema")),
              GetParam() == Backend::File  // a changed row moves to the end on a server
                  ? (QStringList{"Algebra", "Ona tili", "Tabiatshunoslik", "Tarix"})
                  : (QStringList{"Ona tili", "Tabiatshunoslik", "Tarix", "Algebra"}));
}

TEST_P(QueryTest, AChangeByAnotherProgramBetweenReadAndWriteIsRefusedAndNothingIsWritten) {
    // What the other program does to the first row, crossed with what this one then tries: four
    // cases, each on a new database.
    enum class Other { Edits, Deletes };
    enum class Mine { EditPost, Delete };
    for (Other other : {Other::Edits, Other::Deletes})
        for (Mine mine : {Mine::EditPost, Mine::Delete}) {
            SCOPED_TRACE(std::string(other == Other::Edits ? "other edits" : "other deletes") +
                         ", then " + (mine == Mine::EditPost ? "Edit + Post" : "Delete"));
            AppDatabase fresh(GetParam());
            fresh.insert(u"Tema",
                         {{text(QStringLiteral("Matematika"))}, {text(QStringLiteral("Fizika"))}});
            auto mineConn = fresh.connect();
            auto otherConn = fresh.connect();
            TADOQuery q, w;
            // Both queries read the table before either writes, and both stand on Matematika, so
            // they work on the same row.
            run(q, *mineConn, QStringLiteral("SELECT * FROM tema"));
            run(w, *otherConn, QStringLiteral("SELECT * FROM tema"));
            if (other == Other::Edits) {
                w.Edit();
                w.FieldValues["tema"] = QStringLiteral("Algebra");
                w.Post();
            } else {
                w.Delete();
            }
            // Taken after the other program's write and before the refused one: the refused write
            // must leave this state as it is, not the original rows.
            const auto before = fresh.rows(u"Tema");

            if (mine == Mine::EditPost) {
                // Edit() succeeds even though the row has changed meanwhile; the difference comes
                // out at Post(), when the held row is compared with the stored one.
                q.Edit();
                q.FieldValues["tema"] = QStringLiteral("Geometriya");
                // The wide type is used because a changed row and a deleted one may raise
                // different errors; the block below asks for the exact type where the row was
                // changed.
                EXPECT_THROW(q.Post(), std::runtime_error);
            } else {
                EXPECT_THROW(q.Delete(), std::runtime_error);
            }
            if (other == Other::Edits) {  // a changed row is told apart from a missing one
                if (mine == Mine::EditPost) {
                    // The write is tried again from the start. The refusal must not have replaced
                    // the held row with the stored one, or this second try would overwrite the
                    // other program's change.
                    q.Edit();
                    q.FieldValues["tema"] = QStringLiteral("Geometriya");
                    EXPECT_THROW(q.Post(), data::ConflictError);
                } else {
                    EXPECT_THROW(q.Delete(), data::ConflictError);
                }
            }
            EXPECT_EQ(fresh.rows(u"Tema"), before);
            // The result is as read, and the query goes on working.
            EXPECT_EQ(q.RecordCount(), 2);
            // The pending Geometriya is gone and the row shows what was first read, not the other
            // program's Algebra.
            EXPECT_EQ(q.FieldValues["tema"].AsString(), QStringLiteral("Matematika"));
            // The second row was not touched by the other program, so it can be changed as usual.
            // It ends up last in all four cases, on the server because it is now the row changed
            // latest.
            q.Next();
            q.Edit();
            q.FieldValues["tema"] = QStringLiteral("Fizika 2");
            q.Post();
            EXPECT_EQ(fresh.rows(u"Tema").back(), QStringList{"Fizika 2"});
        }
}

// --- values ---------------------------------------------------------------------------------

TEST_P(QueryTest, FieldsReadAsTextOrAsWholeNumbers) {
    // The first row holds both ends of the Long Integer range and a number stored as text with a
    // blank before it; the second has nulls and a text that is no number. The smallest value is
    // written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    db->insert(u"records",
               {{whole(-2147483647 - 1), text(QStringLiteral(" 42")), whole(2147483647)},
                {jet::Value{}, text(QStringLiteral("yigirma")), jet::Value{}}});
    run(query, *connection, QStringLiteral("select * from records"));
    // Locate takes a number as well as a text, and the largest degree marks the row meant.
    ASSERT_TRUE(query.Locate(QStringLiteral("degree"), 2147483647, {}));
    EXPECT_EQ(query.FieldValues["user_id"].AsString(), QStringLiteral("-2147483648"));
    EXPECT_EQ(query.FieldValues["user_id"].AsInteger(), -2147483647 - 1);
    EXPECT_EQ(query.FieldValues["degree"].AsString(), QStringLiteral("2147483647"));
    EXPECT_EQ(query.FieldValues["tema"].AsInteger(), 42);  // text holding a whole number
    // Assigning to a QString or a qint32 uses the implicit conversions, which must give the same
    // as AsString() and AsInteger().
    QString viaConversion = query.FieldValues["degree"];
    qint32 numberViaConversion = query.FieldValues["degree"];
    EXPECT_EQ(viaConversion, QStringLiteral("2147483647"));
    EXPECT_EQ(numberViaConversion, 2147483647);
    EXPECT_EQ(query.FieldValues["degree"].AsVariant(), QVariant(2147483647));

    // The second inserted row follows directly, so Next() reaches the one with the nulls.
    query.Next();
    // Reading a null is an error both as text and as a number, so a missing value cannot pass for
    // an empty text or a zero. The last read goes through the conversion operator and names the
    // field in capitals.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"user_id", [&] { query.FieldValues["user_id"].AsString(); }},
        {"user_id", [&] { query.FieldValues["user_id"].AsInteger(); }},
        {"tema", [&] { query.FieldValues["tema"].AsInteger(); }},
        {"DEGREE",
         [&] {
             qint32 n = query.FieldValues["DEGREE"];
             (void)n;
         }},
    };
    for (const auto& [field, read] : refused) {
        try {
            read();
            ADD_FAILURE() << field << " was read";
        } catch (const data::ConversionError& e) {
            // The message gives the field as the caller wrote it, DEGREE included, but leaves out
            // what it holds, since a field may hold something private.
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("yigirma"), std::string::npos)
                << "the message holds the value";
        }
    }
    // AsVariant() is the way to read a field that may be null: it gives an invalid QVariant where
    // the other reads throw.
    EXPECT_FALSE(query.FieldValues["user_id"].AsVariant().isValid());
}

// A cell as the results grid shows it: AsVariant()'s text, and empty text for a null.
QString variantText(TADOQuery& q, const QString& field) {
    // An invalid QVariant is how a null arrives here. It is turned into empty text openly, so that
    // the expected value does not rest on what toString() makes of it.
    const QVariant v = q.FieldValues[field].AsVariant();
    return v.isValid() ? v.toString() : QString();
}

TEST_P(QueryTest, DisplayTextShowsEachCellAsItsVariantTextAndANullAsEmpty) {
    // Stored forms read differently: empty, too short to compress, compressed ASCII,
    // compressed Latin-1, two-byte Cyrillic, a surrogate pair, leading byte-order marks (kept:
    // a decoder would drop the first and byte-swap the text after the second).
    const QStringList texts = {"",
                               "Al",
                               "Ali Valiyev",
                               "café",
                               "Ёлка Қўқон",
                               "😀 a",
                               QStringView(u"\uFEFFbom").toString(),
                               QStringView(u"\uFFFEab").toString()};
    const auto n = texts.size();
    // SetUp made users 1 and 2, so the user added in round i gets the id 3 + i, and the record
    // added with it names that id. The degrees run from -3 to 4, so negative numbers and zero are
    // shown too.
    for (qsizetype i = 0; i < n; ++i) {
        const QString login = QStringLiteral("u%1").arg(i);
        db->insert(u"users", {{jet::Value{}, text(login), text(login), text(texts[i]),
                               text(texts[i]), jet::Value{}}});
        db->insert(u"records", {{whole(3 + i), text(texts[i]), whole(i - 3)}});
    }
    // This user has only a login and gets the id 3 + n, that is 11, so the join has a row with
    // nulls from both tables.
    db->insert(u"users", {{jet::Value{}, text(QStringLiteral("bosh")), jet::Value{}, jet::Value{},
                           jet::Value{}, jet::Value{}}});
    // The first row belongs to the user just added. The second has the smallest user_id there can
    // be and the largest degree.
    db->insert(u"records", {{whole(3 + n), jet::Value{}, jet::Value{}},
                            {whole(-2147483647 - 1), text(QStringLiteral("chegara")),
                             whole(2147483647)}});  // no student: in the listing only

    const QStringList recordFields = {"user_id", "tema", "degree"};
    // The three columns of records and the six of users; no name occurs in both tables, so none
    // needs its table in front.
    const QStringList joinFields = {"user_id", "tema",      "degree",   "id",    "login",
                                    "parol",   "firstname", "lastname", "pochta"};
    // The join stands last on purpose: the query is still open on it when the texts are checked
    // after the loop.
    const std::pair<QString, QStringList> statements[] = {
        {QStringLiteral("select * from records"), recordFields},
        {QStringLiteral("SELECT * from records inner join users ON records.user_id = users.id "),
         joinFields},
    };
    for (const auto& [statement, fields] : statements) {
        SCOPED_TRACE(statement.toStdString());
        run(query, *connection, statement);
        // The outer loop steps through the rows and the inner one through the fields, so each cell
        // is compared and a failure names its row and field.
        for (int row = 0; !query.Eof(); ++row, query.Next())
            for (const QString& field : fields) {
                SCOPED_TRACE(row);
                SCOPED_TRACE(field.toStdString());
                const QString expected = variantText(query, field);
                EXPECT_EQ(query.FieldValues[field].DisplayText(), expected);
                // The text already there shows that AppendDisplayText() adds to the end and does
                // not replace what the caller has collected.
                QString appended = QStringLiteral("x|");
                query.FieldValues[field].AppendDisplayText(appended);
                EXPECT_EQ(appended, QStringLiteral("x|") + expected);
            }
    }

    // And the texts themselves, as given.
    QStringList firstnames, temas, degrees;
    // The loop above left the query at its end, so this one starts again with First().
    for (query.First(); !query.Eof(); query.Next()) {
        firstnames << query.FieldValues["FIRSTNAME"].DisplayText();
        temas << query.FieldValues["tema"].DisplayText();
        degrees << query.FieldValues["degree"].DisplayText();
    }
    // Three joined rows from SetUp, the eight texts and the user with nulls make twelve; the
    // record of user 99 and the one with the smallest user_id have no user and are left out.
    ASSERT_EQ(firstnames.size(), 3 + n + 1);
    // The texts are compared with what was put in, because the loop above only shows that two ways
    // of reading agree; both could be wrong in the same way.
    for (qsizetype i = 0; i < n; ++i) {
        EXPECT_EQ(firstnames[3 + i], texts[i]) << i;
        EXPECT_EQ(temas[3 + i], texts[i]) << i;
        EXPECT_EQ(degrees[3 + i], QString::number(i - 3)) << i;
    }
    // The last row is the user with nulls. Empty text is shown for a null as for a stored empty
    // text, so the display cannot tell the two apart.
    EXPECT_EQ(firstnames.back(), QString());
    EXPECT_EQ(temas.back(), QString());
    EXPECT_EQ(degrees.back(), QString());
}

TEST_P(QueryTest, DisplayTextReadsARowBeingAddedAndRefusesWhatAsVariantRefuses) {
    // Display text is read here from the values of a row not yet posted, which do not come from
    // the database, so this is another path than in the listing above.
    run(query, *connection, QStringLiteral("select * from records"));
    query.Append();
    query.FieldValues["tema"] = QStringLiteral("Қўқон");
    query.FieldValues["degree"] = -2147483647 - 1;
    EXPECT_EQ(query.FieldValues["tema"].DisplayText(), QStringLiteral("Қўқон"));
    EXPECT_EQ(query.FieldValues["degree"].DisplayText(), QStringLiteral("-2147483648"));
    // Not assigned yet, so it is null and shows as empty, where AsString() would throw.
    EXPECT_EQ(query.FieldValues["user_id"].DisplayText(), QString());
    QString appended = QStringLiteral("a");
    query.FieldValues["tema"].AppendDisplayText(appended);
    query.FieldValues["user_id"].AppendDisplayText(appended);
    query.FieldValues["degree"].AppendDisplayText(appended);
    // The field was null a moment ago; the display must follow the new value at once.
    query.FieldValues["user_id"] = 2147483647;
    query.FieldValues["user_id"].AppendDisplayText(appended);
    // Made up of "a", the tema, nothing for the null user_id, the degree -2147483648 and then the
    // new user_id 2147483647, with nothing put between them.
    EXPECT_EQ(appended, QStringLiteral("aҚўқон-21474836482147483647"));
    // Drops the row; without it the unfinished row would still be current in the checks that
    // follow.
    query.Cancel();

    // A null shows as empty, but an unknown column must not, or a misspelt name would look like a
    // column without values.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"nosuch", [&] { query.FieldValues["nosuch"].DisplayText(); }},
        {"nosuch",
         [&] {
             QString out;
             query.FieldValues["nosuch"].AppendDisplayText(out);
         }},
    };
    for (const auto& [field, read] : refused) EXPECT_THROW(read(), data::Error) << field;

    // No record has this user_id, so the result is empty and there is no row to show.
    run(query, *connection, QStringLiteral("SELECT * FROM records WHERE user_id = :u"),
        QStringLiteral("u"), 12345);
    QString out = QStringLiteral("kept");
    EXPECT_THROW(query.FieldValues["tema"].DisplayText(), data::ConversionError);
    EXPECT_THROW(query.FieldValues["tema"].AppendDisplayText(out), data::ConversionError);
    EXPECT_THROW(query.FieldValues["degree"].AppendDisplayText(out), data::ConversionError);
    // The refused calls must not have written half a value: the caller's text is as it was before
    // them.
    EXPECT_EQ(out, QStringLiteral("kept"));
}

TEST_P(QueryTest, FieldsAreWrittenFromTextAndWholeNumbers) {
    // A column of records, the value assigned to it, and the text the database should then hold.
    struct Case {
        const char* field;
        QVariant value;
        const char* stored;  // nullptr: refused
    };
    // A number column takes digits as text and a double without a fraction, so 10.0 is stored as
    // 10, but 1.5 and true are refused. A text column turns 12 into "12" and refuses raw bytes. An
    // invalid QVariant is stored as NULL, while an empty text stays an empty text.
    const std::vector<Case> cases = {
        {"user_id", 7, "7"},
        {"user_id", QStringLiteral("8"), "8"},
        {"user_id", qint64{9}, "9"},
        {"user_id", 10.0, "10"},
        {"user_id", QVariant(), "NULL"},
        {"user_id", QStringLiteral("sakkiz"), nullptr},
        {"user_id", 1.5, nullptr},
        {"user_id", true, nullptr},
        {"tema", QStringLiteral("Fizika"), "Fizika"},
        {"tema", 12, "12"},
        {"tema", QString(""), ""},
        {"tema", QVariant(), "NULL"},
        {"tema", QByteArray("raw"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toString().toStdString());
        run(query, *connection, QStringLiteral("select * from records"));
        query.Append();
        // Both columns get a value first, so a case that stores NULL shows that the assignment
        // cleared the field and not that it was never set.
        query.FieldValues["user_id"] = 1;
        query.FieldValues["tema"] = QStringLiteral("T");
        if (!c.stored) {
            // The refusal comes at the assignment and not at Post(), so the error arises at the
            // field that caused it.
            EXPECT_THROW(query.FieldValues[c.field] = c.value, data::ConversionError);
            // The new row is left unposted; run() closes the query at the start of the next case,
            // and the row is dropped with it.
            continue;
        }
        query.FieldValues[c.field] = c.value;
        query.Post();
        QStringList row = db->rows(u"records").back();
        // Picks the column the case is about: user_id is the first column of records and tema the
        // second.
        EXPECT_EQ(row[std::string(c.field) == "user_id" ? 0 : 1], QString::fromUtf8(c.stored));
    }
}

// --- misuse -----------------------------------------------------------------------------------

TEST_P(QueryTest, AppendAllAddsEveryRowOfEveryTableOrNoneAndFieldSizeGivesTextColumnSizes) {
    // FieldSize() gives the number of characters a text column holds, and 0 where there is no such
    // limit to give, as for a memo or a counter.
    run(query, *connection, QStringLiteral("SELECT * FROM Mytable"));
    EXPECT_EQ(query.FieldSize(QStringLiteral("a")), 255);
    EXPECT_EQ(query.FieldSize(QStringLiteral("question")), 0);  // a memo
    EXPECT_EQ(query.FieldSize(QStringLiteral("id")), 0);
    query.Close();

    // Every column of Mytable but the id, which the counter gives. A row's values must come in
    // this order.
    const QStringList columns{QStringLiteral("question"), QStringLiteral("a"),
                              QStringLiteral("b"),        QStringLiteral("c"),
                              QStringLiteral("d"),        QStringLiteral("answer"),
                              QStringLiteral("tema")};
    // Makes n questions, where lastOption goes into column d of the last one only. With 300 rows
    // and a text too long there, 299 rows are in order before the faulty one is met.
    auto questions = [&](int n, const QString& lastOption) {
        data::NewRows rows{QStringLiteral("mytable"), columns, {}};
        for (int i = 1; i <= n; ++i)
            rows.rows.push_back({QStringLiteral("Savol %1\r\nikkinchi qator").arg(i),
                                 QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 i == n ? lastOption : QStringLiteral("4"), QStringLiteral("2"),
                                 QStringLiteral("Tarix")});
        return rows;
    };
    // The topic stands before the questions in both refused writes, so a write that stopped
    // halfway would leave it in Tema.
    const data::NewRows topic{
        QStringLiteral("Tema"), {QStringLiteral("TEMA")}, {{QStringLiteral("Tarix")}}};
    const auto before = db->rows(u"Mytable");

    // The last value is one character too long for its column: nothing of either table lands.
    EXPECT_ANY_THROW(connection->AppendAll({topic, questions(300, QString(256, u'x'))}));
    // Comparing all the rows, not their number, also shows that the questions already there were
    // not changed.
    EXPECT_EQ(db->rows(u"Mytable"), before);
    EXPECT_EQ(db->rows(u"Tema").size(), 3u);
    // A column that is not there refuses the whole write too.
    data::NewRows unknown = questions(2, QStringLiteral("4"));
    // Column 6 is tema in the list above; the new name does not exist in Mytable.
    unknown.columns[6] = QStringLiteral("mavzu");
    EXPECT_THROW(connection->AppendAll({topic, unknown}), data::StatementError);
    EXPECT_EQ(db->rows(u"Mytable"), before);

    // The same write with 255 characters, exactly what the column holds, goes through. This shows
    // that the length was what stopped the first one.
    connection->AppendAll({topic, questions(300, QString(255, u'x'))});
    const auto tema = db->rows(u"Tema");
    ASSERT_EQ(tema.size(), 4u);
    EXPECT_EQ(tema.back(), QStringList{QStringLiteral("Tarix")});
    // None of the questions from SetUp has the topic Tarix, so the 300 found are the ones just
    // added. The line break inside the question must come back as it was given.
    run(query, *connection, QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"),
        QStringLiteral("tema"), QStringLiteral("Tarix"));
    ASSERT_EQ(query.RecordCount(), 300);
    EXPECT_EQ(query.FieldValues["question"].AsString(),
              QStringLiteral("Savol 1\r\nikkinchi qator"));
    EXPECT_EQ(query.FieldValues["answer"].AsString(), QStringLiteral("2"));
}

TEST_P(QueryTest, OperationsOnAClosedQueryRaiseAClearError) {
    // The name beside each call is the word the message must contain. FieldValues is there twice,
    // because reading a field and assigning one are separate paths.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"First", [&] { query.First(); }},
        {"Next", [&] { query.Next(); }},
        {"Eof", [&] { query.Eof(); }},
        {"RecordCount", [&] { query.RecordCount(); }},
        {"FieldValues", [&] { query.FieldValues["tema"].AsString(); }},
        {"FieldValues", [&] { query.FieldValues["tema"] = QStringLiteral("x"); }},
        {"Append", [&] { query.Append(); }},
        {"Edit", [&] { query.Edit(); }},
        {"Post", [&] { query.Post(); }},
        {"Locate",
         [&] { query.Locate(QStringLiteral("tema"), QStringLiteral("x"), {loCaseInsensitive}); }},
        {"Delete", [&] { query.Delete(); }},
    };
    // The first round has a query that was never opened and has no connection yet; the second has
    // one that was opened and closed. Both must be refused alike, so rows read earlier may not be
    // used after Close().
    for (bool wasOpen : {false, true}) {
        if (wasOpen) {
            run(query, *connection, QStringLiteral("SELECT * FROM tema"));
            query.Close();
        }
        query.Close();  // closing a closed query does nothing
        EXPECT_FALSE(query.Active());
        for (const auto& [name, op] : operations) {
            try {
                op();
                ADD_FAILURE() << name << " worked on a closed query";
            } catch (const data::Error& e) {
                // The message has to say which operation was called and that the query is closed,
                // so that the error explains itself without a debugger.
                EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_EQ(db->rows(u"Tema").size(), 3u);
}

TEST_P(QueryTest, OperationsThatNeedARowOrAnEditStateRefuseWithoutOne) {
    // The description, the statement opened before the step, and the step itself. Here the query
    // is open, but its state or its kind does not allow what is asked.
    const std::vector<std::tuple<const char*, const char*, std::function<void()>>> cases = {
        {"Post with nothing to post", "SELECT * FROM tema", [&] { query.Post(); }},
        {"setting a field while browsing", "SELECT * FROM tema",
         [&] { query.FieldValues["tema"] = QStringLiteral("x"); }},
        {"setting the AutoNumber", "Select * from users",
         [&] {
             // Append() itself succeeds; the assignment to the counter is what must throw, since
             // the database gives that number.
             query.Append();
             query.FieldValues["id"] = 5;
         }},
        {"Edit of an empty result", "SELECT * FROM users WHERE login = :login",
         [&] { query.Edit(); }},
        {"Delete from an empty result", "SELECT * FROM users WHERE login = :login",
         [&] { query.Delete(); }},
        {"Append on a join",
         "SELECT * from records inner join users ON records.user_id = users.id ",
         [&] { query.Append(); }},
        {"Edit on a join", "SELECT * from records inner join users ON records.user_id = users.id ",
         [&] { query.Edit(); }},
        {"Delete on a join",
         "SELECT * from records inner join users ON records.user_id = users.id ",
         [&] { query.Delete(); }},
        {"a partial-key Locate", "SELECT * FROM tema",
         [&] {
             // "M" is the start of Matematika, so a partial search would find it. The option is
             // refused openly; were it ignored, the search would just report that nothing was
             // found.
             query.Locate(QStringLiteral("tema"), QStringLiteral("M"),
                          {loCaseInsensitive, loPartialKey});
         }},
        {"Post after Cancel", "SELECT * FROM tema",
         [&] {
             // Cancel() ends the adding and drops the value, so the Post() after it has nothing to
             // write.
             query.Append();
             query.FieldValues["tema"] = QStringLiteral("x");
             query.Cancel();
             query.Post();
         }},
        {"Post after Next dropped the new row", "SELECT * FROM tema",
         [&] {
             // Moving to another row drops an unposted one without writing it, so the Post() after
             // Next() must not add it.
             query.Append();
             query.FieldValues["tema"] = QStringLiteral("x");
             query.Next();
             query.Post();
         }},
    };
    const auto before =
        std::make_tuple(db->rows(u"Tema"), db->rows(u"users"), db->rows(u"records"));
    for (const auto& [what, statement, op] : cases) {
        SCOPED_TRACE(what);
        QString text = QString::fromUtf8(statement);
        // A statement with :login is run for a user who does not exist, which gives the empty
        // result its case needs; for the others run() gets no parameter name and ignores the
        // value.
        bool selects = text.contains(QStringLiteral(":login"));
        run(query, *connection, text, selects ? QStringLiteral("login") : QString(),
            QStringLiteral("nobody"));
        EXPECT_THROW(op(), data::Error);
        // A refused operation does not close the query, so the program can go on with it.
        EXPECT_TRUE(query.Active());
    }
    // The three tables together, read once before all the cases: one row written by any of them
    // would show here.
    EXPECT_EQ(std::make_tuple(db->rows(u"Tema"), db->rows(u"users"), db->rows(u"records")), before);
}

TEST_P(QueryTest, StatementsItDoesNotRunAreRefusedAtOpenQuotingThem) {
    // In order: a value written into the text, a statement that is no SELECT, ORDER BY, an unknown
    // table, an unknown column, a join of a number with a text, and a column found in both joined
    // tables.
    const std::vector<const char*> statements = {
        "SELECT * FROM tema WHERE tema = 'Matematika'",
        "DELETE FROM tema",
        "SELECT * FROM tema ORDER BY tema",
        "SELECT * FROM nowhere",
        "SELECT nothing FROM tema",
        "SELECT * FROM records INNER JOIN users ON records.user_id = users.login",
        "SELECT tema FROM records INNER JOIN Mytable ON records.tema = Mytable.tema",
    };
    query.setConnection(connection.get());
    for (const char* s : statements) {
        SCOPED_TRACE(s);
        query.SQL.setText(QString::fromUtf8(s));
        try {
            query.Open();
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            // The message must contain the whole statement, except for the unknown table, where it
            // is enough that it names the table.
            std::string table = std::string(s).find("nowhere") != std::string::npos ? "nowhere" : s;
            EXPECT_NE(std::string(e.what()).find(table), std::string::npos) << e.what();
        }
        EXPECT_FALSE(query.Active());
    }
}

// --- the join --------------------------------------------------------------------------------

TEST_P(QueryTest, TheResultsJoinLeavesOutResultsWithoutTheirStudent) {
    run(query, *connection,
        QStringLiteral("SELECT * from records inner join users ON records.user_id = users.id "));
    // Four records are stored, and the one of user 99 has no match. The remaining rows come in the
    // order of records, not of users, so Ali appears first and last.
    ASSERT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(column(query, QStringLiteral("firstname")), (QStringList{"Ali", "Vali", "Ali"}));
    EXPECT_EQ(column(query, QStringLiteral("lastname")),
              (QStringList{"Valiyev", "Aliyev", "Valiyev"}));
    EXPECT_EQ(column(query, QStringLiteral("tema")),
              (QStringList{"Matematika", "Ona tili", "Ona tili"}));
    EXPECT_EQ(column(query, QStringLiteral("degree")), (QStringList{"2", "1", "0"}));
}

TEST_P(QueryTest, AJoinNamesSharedColumnsByTableAndMatchesTextIgnoringCase) {
    // Now two topics differ only in case. The join must use the same rule as WHERE, so both match
    // a question whose topic is Matematika, which gives 2 + 1 + 2 = 5 rows.
    db->insert(u"Tema", {{text(QStringLiteral("MATEMATIKA"))}});
    run(query, *connection,
        QStringLiteral("SELECT * FROM Mytable INNER JOIN Tema ON Mytable.tema = Tema.tema"));
    // Each Matematika question meets both spellings of its topic; "Ona tili" meets one.
    EXPECT_EQ(column(query, QStringLiteral("question")),
              (QStringList{"2+2?", "2+2?", "Ot nima?", "3*3?", "3*3?"}));
    // Both tables have a column tema, so the result names them with their table. For one question
    // the two topics follow the order in which Tema stores them.
    EXPECT_EQ(column(query, QStringLiteral("Tema.tema")),
              (QStringList{"Matematika", "MATEMATIKA", "Ona tili", "Matematika", "MATEMATIKA"}));
    EXPECT_EQ(column(query, QStringLiteral("mytable.TEMA")),
              (QStringList{"Matematika", "Matematika", "Ona tili", "Matematika", "Matematika"}));
    // The bare name could mean either table, so it is refused and not settled by taking the first.
    EXPECT_THROW(query.FieldValues["tema"].AsString(), data::Error);

    // A WHERE on either table, and a column list naming both.
    run(query, *connection,
        QStringLiteral("SELECT users.firstname, degree, records.tema FROM records INNER JOIN users "
                       "ON users.id = records.user_id WHERE login = :login"),
        QStringLiteral("login"), QStringLiteral("ALI"));
    // The list takes tema from records alone, so the bare name is clear here, although the
    // statement had to write it with its table. The equality after ON may name the tables in
    // either order.
    EXPECT_EQ(column(query, QStringLiteral("tema")), (QStringList{"Matematika", "Ona tili"}));
    EXPECT_EQ(column(query, QStringLiteral("degree")), (QStringList{"2", "0"}));
    run(query, *connection,
        QStringLiteral("SELECT * FROM records INNER JOIN users ON records.user_id = users.id WHERE "
                       "records.tema = :t"),
        QStringLiteral("t"), QStringLiteral("ona tili"));
    // Records 3 and 4 have this topic, so vali comes before ali, again in the order of records.
    EXPECT_EQ(column(query, QStringLiteral("login")), (QStringList{"vali", "ali"}));

    // Keys far apart are hashed rather than tabled; the order is still the first table's.
    db->insert(u"records", {{whole(2000000000), text(QStringLiteral("Tarix")), whole(5)},
                            {whole(-7), text(QStringLiteral("Tarix")), whole(4)},
                            {whole(2), text(QStringLiteral("Tarix")), whole(3)}});
    // The tables are swapped, so now users gives the order. The keys 2000000000 and -7 have no
    // user and drop out, while the new record of user 2 joins vali.
    run(query, *connection,
        QStringLiteral(
            "SELECT login, degree FROM users INNER JOIN records ON users.id = records.user_id"));
    EXPECT_EQ(column(query, QStringLiteral("login")), (QStringList{"ali", "ali", "vali", "vali"}));
    // For one user the records keep their own order: ali has 2 and then 0, vali 1 and then the
    // added 3.
    EXPECT_EQ(column(query, QStringLiteral("degree")), (QStringList{"2", "0", "1", "3"}));
}

// --- failures -----------------------------------------------------------------------------

TEST_P(QueryTest, ARowPostedBeforeAFailingStepStaysAndTheQueryGoesOn) {
    // Each Post() is final on its own, so a later failure cannot take back a row that was already
    // posted.
    run(query, *connection, QStringLiteral("select * from records"));
    query.Append();
    query.FieldValues["user_id"] = 2;
    query.FieldValues["tema"] = QStringLiteral("Tarix");
    query.FieldValues["degree"] = 3;
    query.Post();

    query.Append();
    query.FieldValues["user_id"] = 2;
    // The assignment is accepted, unlike one of the wrong kind; the length is checked when the row
    // is written, so the error comes from Post().
    query.FieldValues["tema"] = QString(256, u'x');  // one more than the column holds
    query.FieldValues["degree"] = 4;
    try {
        query.Post();
        ADD_FAILURE() << "a text longer than its column was stored";
    } catch (const jet::Error& e) {
        // Both providers must raise the engine's error type and name the column that was too
        // short.
        EXPECT_NE(std::string(e.what()).find("tema"), std::string::npos) << e.what();
    }
    EXPECT_THROW(query.Post(), data::Error);  // the failed row is gone, not pending

    auto rows = db->rows(u"records");
    // The four records from SetUp and the one posted before the failure.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.back(), (QStringList{"2", "Tarix", "3"}));
    EXPECT_EQ(query.RecordCount(), 5);

    query.Append();  // the query still works
    query.FieldValues["user_id"] = 1;
    // The longest text the column takes, which shows that 255 is still allowed and that 256 was
    // refused for its length.
    query.FieldValues["tema"] = QString(255, u'y');
    query.FieldValues["degree"] = 1;
    query.Post();
    EXPECT_EQ(db->rows(u"records").size(), 6u);
}

// With the first argument empty, a test is listed under its own name followed by /File or /Server,
// the text that backendName() gives.
INSTANTIATE_TEST_SUITE_P(, QueryTest, ::testing::Values(Backend::File, Backend::Server),
                         backendName);

// What only a file has.
class FileQueryTest : public QueryTest {};
// The derived fixture takes over SetUp and the members but not the tests of QueryTest, as TEST_P
// registers a test under the fixture it names. So these run once, on a file.
INSTANTIATE_TEST_SUITE_P(, FileQueryTest, ::testing::Values(Backend::File), backendName);

// The connection is local while the query belongs to the fixture, so the connection is destroyed
// first; that is allowed, because a connection closes its queries and lets go of them when it
// goes.
TEST_P(FileQueryTest, AReadOnlyConnectionRefusesWritesWithTheEnginesError) {
    TADOConnection readOnly;
    readOnly.setConnectionString(withDataSource(QString::fromStdString(db->path().string())));
    readOnly.setLoginPrompt(false);
    // Set after the string, so it takes the place of the Share Deny None given there, and before
    // Open(), since the mode is fixed while the connection is open.
    readOnly.setMode(cmRead);
    readOnly.Open();
    run(query, readOnly, QStringLiteral("SELECT * FROM tema"));
    query.Append();
    query.FieldValues["tema"] = QStringLiteral("Tarix");
    // Append() and the assignment only change the query's own row; the file is first asked to
    // write here, so here the refusal comes.
    EXPECT_THROW(query.Post(), jet::Error);
    EXPECT_EQ(db->rows(u"Tema").size(), 3u);
}

}  // namespace

namespace {

// Column types the application's tables do not have, read from an Access-made file opened
// read-only in place.
TEST(QueryOnFixture, EveryColumnTypeReadsAsItsDocumentedText) {
    // Comes first, since the file read below is taken from the fixtures folder.
    REQUIRE_FIXTURES();
    TADOConnection c;
    c.setConnectionString(
        withDataSource(QString::fromStdString(testing_support::fixture("testV2000.mdb").string())));
    c.setLoginPrompt(false);
    c.setMode(cmRead);
    c.Open();
    TADOQuery q;
    // The number in column E marks the one row whose values are listed below.
    run(q, c, QStringLiteral("SELECT * FROM Table1 WHERE E = :e"), QStringLiteral("e"), 333333333);
    ASSERT_EQ(q.RecordCount(), 1);
    struct Case {
        const char* field;
        const char* text;
        std::optional<qint32> whole;  // nullopt: not a whole number
    };
    // The kinds differ in how they show as text: a date in ISO form with its time, a Currency with
    // four decimals, a Yes/No as True. Of all these, just the whole-number types can be read with
    // AsInteger(); a Yes/No is not taken as 1 or 0.
    const std::vector<Case> cases = {
        {"A", "abcdefg", std::nullopt},
        {"C", "2", 2},      // Byte
        {"D", "222", 222},  // Integer
        {"E", "333333333", 333333333},
        {"F", "444.555", std::nullopt},              // Double
        {"G", "1974-09-21T00:00:00", std::nullopt},  // Date/Time
        {"H", "3.5000", std::nullopt},               // Currency
        {"I", "True", std::nullopt},                 // Yes/No
    };
    // Inside the loop c is the case and hides the connection of the same name, which is meant
    // again after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(q.FieldValues[c.field].AsString(), QString::fromUtf8(c.text));
        if (c.whole)
            EXPECT_EQ(q.FieldValues[c.field].AsInteger(), *c.whole);
        else
            EXPECT_THROW(q.FieldValues[c.field].AsInteger(), data::ConversionError);
    }
    run(q, c, QStringLiteral("SELECT A, G FROM Table1"));
    // A date column can be searched with the same text that AsString() gives for it.
    EXPECT_TRUE(q.Locate(QStringLiteral("G"), QStringLiteral("1981-12-12T00:00:00"), {}));
    EXPECT_EQ(q.FieldValues["a"].AsString(), QStringLiteral("a"));
}

}  // namespace
