// The statement grammar: what it reads and how, and what it refuses with which words.
#include <gtest/gtest.h>

#include "data/error.h"
#include "data/statement.h"

namespace {

using data::parseStatement;

QString shape(const data::Statement& st) {
    QStringList cols;
    for (const auto& c : st.columns) cols << c.text();
    QString out =
        (cols.isEmpty() ? QStringLiteral("*") : cols.join(u',')) + QStringLiteral(" | ") + st.table;
    if (st.join)
        out += QStringLiteral(" | join %1 on %2=%3")
                   .arg(st.join->table, st.join->left.text(), st.join->right.text());
    if (st.where)
        out += QStringLiteral(" | where %1=:%2").arg(st.where->column.text(), st.where->parameter);
    return out;
}

TEST(Statement, ReadsTheFormsStatementsInAnySpellingAndSpacing) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT * FROM Tema;", "* | Tema"},
        {"SELECT * FROM tema", "* | tema"},
        {"SELECT Tema From Tema", "Tema | Tema"},
        {"select * from records", "* | records"},
        {"Select * from users", "* | users"},
        {"SELECT * from records inner join users ON records.user_id = users.id ",
         "* | records | join users on records.user_id=users.id"},
        {"SELECT * FROM users WHERE login = :login", "* | users | where login=:login"},
        {"SELECT * FROM Mytable WHERE tema=:tema;", "* | Mytable | where tema=:tema"},
        {"  sElEcT a ,B,\tMytable.c\r\nFROM\nMytable\n;\n ", "a,B,Mytable.c | Mytable"},
        {"SELECT records.tema, firstname FROM records INNER JOIN users ON id = user_id WHERE "
         "users.login = :l",
         "records.tema,firstname | records | join users on id=user_id | where users.login=:l"},
        {"SELECT * FROM Ўқувчилар", "* | Ўқувчилар"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shape(parseStatement(QString::fromUtf8(text))), QString::fromUtf8(expected));
    }
}

TEST(Statement, RefusesAnythingElseQuotingItAndSayingWhat) {
    // statement, words the message must hold besides the quoted statement
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "expected SELECT"},
        {"SELECT * FROM tema WHERE tema = 'Matematika'", "passed as parameters"},
        {"SELECT * FROM users WHERE id = 1", "passed as parameters"},
        {"SELECT * FROM tema WHERE tema = \"x\"", "passed as parameters"},
        {"SELECT * FROM tema; DROP TABLE tema", "the end of the statement"},
        {"SELECT * FROM tema -- comment", "\"-\""},
        {"SELECT * FROM tema ORDER BY tema", "ORDER is not supported"},
        {"SELECT DISTINCT tema FROM tema", "DISTINCT is not supported"},
        {"SELECT TOP 1 * FROM tema", "passed as parameters"},
        {"SELECT TOP tema FROM tema", "TOP is not supported"},
        {"DELETE FROM tema", "expected SELECT"},
        {"INSERT INTO tema VALUES (:t)", "\"(\""},
        {"INSERT INTO tema SELECT * FROM tema", "expected SELECT, found \"INSERT\""},
        {"UPDATE tema SET tema = :t", "expected SELECT"},
        {"SELECT * FROM records LEFT JOIN users ON records.user_id = users.id",
         "LEFT is not supported"},
        {"SELECT * FROM records INNER JOIN users ON records.user_id > users.id", "\">\""},
        {"SELECT * FROM users WHERE login = :login AND parol = :parol", "AND is not supported"},
        {"SELECT * FROM users WHERE login = password", "a parameter"},
        {"SELECT * FROM users WHERE login LIKE :login", "LIKE is not supported"},
        {"SELECT * FROM users WHERE login = :", "parameter name"},
        {"SELECT tema, FROM tema", "a column name after \",\""},
        {"SELECT * FROM", "a table name"},
        {"SELECT * FROM [Tema]", "\"[\""},
        {"SELECT count(*) FROM tema", "\"(\""},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        try {
            parseStatement(QString::fromUtf8(text));
            ADD_FAILURE() << "parsed";
        } catch (const data::StatementError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(words), std::string::npos) << message;
        }
    }
}

TEST(Statement, ParameterNamesAreCollectedOnceInOrder) {
    EXPECT_EQ(data::parameterNames(QStringLiteral("SELECT * FROM users WHERE login = :login")),
              QStringList{"login"});
    EXPECT_EQ(data::parameterNames(QStringLiteral("SELECT :a, :b, :A FROM t")),
              (QStringList{"a", "b"}));
    EXPECT_TRUE(data::parameterNames(QStringLiteral("SELECT * FROM tema")).isEmpty());
    EXPECT_TRUE(data::parameterNames(QStringLiteral("SELECT * FROM t WHERE x = ':p'")).isEmpty());
}

}  // namespace
