// The stored password form: hashing, telling it from plain text, and verifying both kinds,
// also as the sign-in reads them from users.
#include <gtest/gtest.h>

#include "app_database.h"
#include "data/password.h"

using namespace data_testing;

namespace {

// The salt is part of the text, so the same password gives two different hashes; a stored hash can
// therefore be checked with verifyPassword() but not by hashing again and comparing.
TEST(Password, HashesAreArgon2idTextWithAFreshSaltEachTime) {
    const QString password = QStringLiteral("Parol'123:«ё»");
    QString first = data::hashPassword(password), second = data::hashPassword(password);
    for (const QString& h : {first, second}) {
        EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$v=19$")));
        EXPECT_LT(h.size(), 128);
        EXPECT_TRUE(data::isHashedPassword(h));
        EXPECT_FALSE(h.contains(password));
    }
    EXPECT_NE(first, second);
    struct Case {
        QString entered;
        bool accepted;
    };
    // A hashed value is compared exactly: another case in Latin or Cyrillic, a blank at the end
    // and empty input all fail. The last case enters the stored hash itself, which must not pass
    // as the password, though a plain stored value does verify as itself.
    for (const auto& [entered, accepted] :
         std::vector<Case>{{password, true},
                           {QStringLiteral("parol'123:«ё»"), false},
                           {QStringLiteral("Parol'123:«Ё»"), false},
                           {QStringLiteral("Parol'123:«ё» "), false},
                           {QString(), false},
                           {first, false}}) {
        SCOPED_TRACE(entered.toStdString());
        EXPECT_EQ(data::verifyPassword(first, entered), accepted);
    }
    // An empty password gets a real hash and is matched by empty input alone; it does not turn
    // into a value that accepts anything.
    QString empty = data::hashPassword(QString());
    EXPECT_TRUE(data::verifyPassword(empty, QString()));
    EXPECT_FALSE(data::verifyPassword(empty, QStringLiteral(" ")));
}

// A chosen password and a drawn one differ only in the work their hashes cost; both verify.
TEST(Password, ADrawnPasswordIsHashedAtItsOwnCostAndVerifiesAlike) {
    const QString chosen = data::hashPassword(QStringLiteral("abcdefgh"));
    const QString drawn =
        data::hashPassword(QStringLiteral("abcdefgh"), data::HashCost::Drawn);
    // The cost is written into the hash: m is memory in KiB, so 64 MiB and two passes here against
    // 4 MiB and three passes below. That is why verifyPassword() needs no cost argument and can
    // check both kinds.
    EXPECT_TRUE(chosen.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("$argon2id$v=19$m=4096,t=3,p=1$")));
    for (const QString& h : {chosen, drawn}) {
        EXPECT_TRUE(data::isHashedPassword(h));
        EXPECT_TRUE(data::verifyPassword(h, QStringLiteral("abcdefgh")));
        EXPECT_FALSE(data::verifyPassword(h, QStringLiteral("abcdefgH")));
    }
}

// isHashedPassword() decides how verifyPassword() treats a stored value, so text that merely
// resembles a hash must count as plain. Otherwise a user whose old password begins with $argon2id$
// could not sign in.
TEST(Password, OnlyTheStandardArgon2idFormCountsAsHashed) {
    const QString real = data::hashPassword(QStringLiteral("x"));
    // The values made from a real hash each break the form in one place: a last character outside
    // the Base64 alphabet, extra length, another Argon2 variant, the name in capitals, and a blank
    // in front.
    const std::vector<QString> plain = {
        QString(),
        QStringLiteral("parol123"),
        QStringLiteral("$argon2id$"),
        QStringLiteral("$argon2id$parol"),
        real.left(real.size() - 1) + u'!',
        real + u'x' + QString(60, u'A'),  // too long for the form
        QString(real).replace(QStringLiteral("$argon2id$"), QStringLiteral("$argon2i$")),
        QString(real).replace(QStringLiteral("$argon2id$"), QStringLiteral("$ARGON2ID$")),
        QStringLiteral(" ") + real,
    };
    EXPECT_TRUE(data::isHashedPassword(real));
    for (const QString& p : plain) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(data::isHashedPassword(p));
        EXPECT_TRUE(data::verifyPassword(p, p));  // a plain value verifies as itself
    }
}

// Unlike the text comparison of the queries, this one heeds case. A turned comma and a straight
// apostrophe are different characters, and an empty stored value accepts empty input and nothing
// else.
TEST(Password, PlainStoredValuesCompareExactly) {
    struct Case {
        QString stored, entered;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("parol"), QStringLiteral("parol"), true},
        {QStringLiteral("Parol"), QStringLiteral("parol"), false},
        {QStringLiteral("parol"), QStringLiteral("paro"), false},
        {QStringLiteral("parol"), QStringLiteral("parol1"), false},
        {QStringLiteral("parol"), QStringLiteral("parol "), false},
        {QStringLiteral("o‘zbek"), QStringLiteral("o'zbek"), false},
        {QStringLiteral("o‘zbek"), QStringLiteral("o‘zbek"), true},
        {QString(), QString(), true},
        {QString(), QStringLiteral("x"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " / " + c.entered.toStdString());
        EXPECT_EQ(data::verifyPassword(c.stored, c.entered), c.accepted);
    }
}

TEST(Password, SignInVerifiesHashedAndPlainRowsOfUsers) {
    AppDatabase db;
    auto c = db.connect();
    TADOQuery q;
    // The query is opened before the second row is inserted, but the loop below runs a new
    // statement for each sign-in and so sees both rows.
    run(q, *c, QStringLiteral("Select * from users"));
    q.Append();  // registered by the program: the hashed form
    q.FieldValues["login"] = QStringLiteral("yangi");
    q.FieldValues["parol"] = data::hashPassword(QStringLiteral("Yangi-parol"));
    q.Post();
    // The values follow the column order id, login, parol, firstname, lastname, pochta; the empty
    // first one lets the counter give the id.
    db.insert(u"users", {{jet::Value{}, text(QStringLiteral("eski")), text(QStringLiteral("Eski1")),
                          jet::Value{}, jet::Value{},
                          jet::Value{}}});  // an old row with its password as text

    struct Case {
        const char* login;
        const char* entered;
        bool accepted;
    };
    for (const auto& [login, entered, accepted] : std::vector<Case>{{"yangi", "Yangi-parol", true},
                                                                    {"yangi", "yangi-parol", false},
                                                                    {"eski", "Eski1", true},
                                                                    {"eski", "eski1", false}}) {
        SCOPED_TRACE(std::string(login) + " / " + entered);
        // The login is found by the query's rule, which ignores case; whether the password matches
        // is left to verifyPassword(), which does not.
        run(q, *c, QStringLiteral("SELECT * FROM users WHERE login = :login"),
            QStringLiteral("login"), QString::fromUtf8(login));
        EXPECT_EQ(
            data::verifyPassword(q.FieldValues["parol"].AsString(), QString::fromUtf8(entered)),
            accepted);
    }
    // Index 2 is the parol column. Row 0 was posted through the query and row 1 inserted as plain
    // text, and verifying a plain password has not rewritten it as a hash.
    EXPECT_TRUE(data::isHashedPassword(db.rows(u"users")[0][2]));
    EXPECT_FALSE(data::isHashedPassword(db.rows(u"users")[1][2]));
}

}  // namespace
