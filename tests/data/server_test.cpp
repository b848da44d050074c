// What the server provider adds to the statements and cursor cases both providers share
// (query_test.cpp): the text rule on the server whatever its collation, the refusals before
// anything is sent, the installation's setting, and a server that is down or refuses.
#include <gtest/gtest.h>

#include <QSettings>
#include <random>

#include "app_database.h"
#include "data/error.h"
#include "data/pg_provider.h"
#include "data/server_setting.h"
#include "data/text_rule.h"
#include "jet/error.h"
#include "pg/schema.h"

using namespace data_testing;

namespace {

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PG_CLUSTER();
        db.emplace(Backend::Server);
        connection = db->connect();
    }
    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
    TADOQuery query;
};

// The server's pattern finds exactly the rows the file's rule finds, for texts where case
// folding, the server's own lower() and regular-expression syntax could each go wrong.
TEST_F(Server, AWhereOnTextFindsWhatTheRuleFindsWhateverTheCharacters) {
    const QStringList stored = {
        QStringLiteral("Тема"),   QStringLiteral("O‘ZBEK"),  QStringLiteral("\u212A"),  // Kelvin
        QStringLiteral("straße"), QStringLiteral("é"),       QStringLiteral("a.b"),
        QStringLiteral("a*b"),    QStringLiteral("[x]^$\\"), QStringLiteral("ǅ"),
        QStringLiteral("𐐀"),      QStringLiteral(""),        QStringLiteral("Σ"),
    };
    const QStringList probes = {
        QStringLiteral("тема"), QStringLiteral("o‘zbek"),  QStringLiteral("k"),
        QStringLiteral("K"),    QStringLiteral("STRASSE"), QStringLiteral("STRAẞE"),
        QStringLiteral("e"),    QStringLiteral("É"),       QStringLiteral("axb"),
        QStringLiteral("A.B"),  QStringLiteral("aab"),     QStringLiteral("[X]^$\\"),
        QStringLiteral("ǆ"),    QStringLiteral("Ǆ"),       QStringLiteral("𐐨"),
        QStringLiteral(""),     QStringLiteral("ς"),       QStringLiteral("σ"),
    };
    std::vector<std::vector<jet::Value>> rows;
    for (const QString& s : stored) rows.push_back({text(s)});
    db->insert(u"Tema", rows);
    for (const QString& probe : probes) {
        SCOPED_TRACE(probe.toStdString());
        QStringList expected;
        for (const QString& s : stored)
            if (data::jetTextEquals(s, probe)) expected << s;
        run(query, *connection, QStringLiteral("SELECT * FROM Tema WHERE tema = :t"),
            QStringLiteral("t"), probe);
        EXPECT_EQ(column(query, QStringLiteral("tema")), expected);
    }
}

TEST_F(Server, TooLongATextOrANumberOutOfRangeIsRefusedWithTheFilesMessage) {
    AppDatabase file(Backend::File);
    auto fileConnection = file.connect();
    struct Case {
        const char* id;
        const char* field;
        QVariant value;
    };
    const Case cases[] = {
        {"text one longer than the column", "tema", QString(256, u'x')},
        {"number above Long", "degree", qint64(1) << 31},
        {"number below Long", "user_id", -(qint64(1) << 31) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string messages[2];
        TADOConnection* connections[2] = {fileConnection.get(), connection.get()};
        for (int i = 0; i < 2; ++i) {
            run(query, *connections[i], QStringLiteral("SELECT * FROM records"));
            query.Append();
            query.FieldValues["user_id"] = 1;
            query.FieldValues["tema"] = QStringLiteral("Tarix");
            query.FieldValues["degree"] = 1;
            query.FieldValues[c.field] = c.value;
            try {
                query.Post();
                ADD_FAILURE() << "stored";
            } catch (const jet::Error& e) {
                messages[i] = e.what();
            }
        }
        EXPECT_EQ(messages[1], messages[0]);
        EXPECT_NE(messages[0].find(c.field), std::string::npos) << messages[0];
    }
    EXPECT_EQ(db->rows(u"records").size(), 0u);
}

TEST_F(Server, PostReadsBackTheNewAutoNumberAndNamesAreMatchedIgnoringCase) {
    run(query, *connection, QStringLiteral("select * from USERS"));
    for (const char* login : {"ali", "vali"}) {
        query.Append();
        query.FieldValues["LOGIN"] = QString::fromLatin1(login);
        query.Post();
    }
    EXPECT_EQ(query.FieldValues["Id"].AsInteger(), 2);
    EXPECT_THROW(query.FieldValues["id"] = 7, data::Error);  // the server assigns it
    EXPECT_EQ(db->rows(u"users"),
              (std::vector<QStringList>{{"1", "ali", "NULL", "NULL", "NULL", "NULL"},
                                        {"2", "vali", "NULL", "NULL", "NULL", "NULL"}}));
}

TEST_F(Server, AServerThatIsDownOrRefusesGivesTheServersOwnMessage) {
    TADOConnection refused;
    refused.setConnectionString(kFormsConnectionString);
    refused.setServer(QString::fromStdString(db->conninfo()));
    refused.setServerLogin(QStringLiteral("sinov_nobody"), QStringLiteral("x"));
    refused.setLoginPrompt(false);
    try {
        refused.Open();
        ADD_FAILURE() << "an unknown role connected";
    } catch (const pg::Error& e) {
        EXPECT_NE(std::string(e.what()).find("sinov_nobody"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(refused.Connected());
    EXPECT_TRUE(data::serverAnswers(QString::fromStdString(db->conninfo())));

#ifdef _WIN32
    // scripts/windows stopped a second cluster for this, and names it here.
    const char* stoppedServer = std::getenv("SINOV_TEST_SERVER_DOWN");
    ASSERT_TRUE(stoppedServer && *stoppedServer) << "SINOV_TEST_SERVER_DOWN is not set";
    const std::string conninfo = std::string(stoppedServer) + " dbname=postgres user=sinov_test";
    const std::string named = conninfo.substr(conninfo.find("port="));
    const std::string where = named.substr(0, named.find(' ')).substr(5);
#else
    testing_support::PgCluster stopped;
    const std::string conninfo = stopped.conninfo();
    const std::string where = stopped.socketDir().string();
    stopped.stop();
#endif
    EXPECT_FALSE(data::serverAnswers(QString::fromStdString(conninfo)));
    TADOConnection down;
    down.setConnectionString(kFormsConnectionString);
    down.setServer(QString::fromStdString(conninfo));
    down.setLoginPrompt(false);
    try {
        down.Open();
        ADD_FAILURE() << "a stopped server answered";
    } catch (const pg::Error& e) {
        EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    }
}

// The administrator's sign-in on a server, as the sign-in window makes it: a connection as the
// role with the typed password, which the server refuses for a wrong one while it still
// answers, and which may change the topics only for the administrator's role.
TEST_F(Server, ARoleSignsInWithItsOwnPasswordOnlyAndOnlyTheAdministratorMayChangeTopics) {
    // Roles belong to the whole server, which other test processes may share.
    const std::string suffix = std::to_string(std::random_device{}() % 1000000000u);
    const pg::Roles roles{"talaba_" + suffix, "ustoz_" + suffix};
    {
        pg::Connection admin(db->conninfo());
        pg::createLoginRole(admin, roles.student, "talaba parol");
        pg::createLoginRole(admin, roles.admin, "ustoz parol'\\");
        pg::grantRights(admin, roles);
    }
    const struct {
        const std::string& role;
        const char* password;
        bool signsIn;
        bool mayChangeTopics;
    } cases[] = {
        {roles.admin, "ustoz parol", false, false},
        {roles.admin, "USTOZ PAROL'\\", false, false},
        {roles.student, "ustoz parol'\\", false, false},
        {roles.admin, "ustoz parol'\\", true, true},
        {roles.student, "talaba parol", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role + " / " + c.password);
        TADOConnection signIn;
        signIn.setConnectionString(kFormsConnectionString);
        signIn.setServer(QString::fromStdString(db->conninfo()));
        signIn.setServerLogin(QString::fromStdString(c.role), QString::fromUtf8(c.password));
        signIn.setLoginPrompt(false);
        try {
            signIn.Open();
        } catch (const pg::Error& e) {
            EXPECT_FALSE(c.signsIn) << e.what();
            EXPECT_NE(std::string(e.what()).find("password authentication failed"),
                      std::string::npos)
                << e.what();
            EXPECT_TRUE(data::serverAnswers(QString::fromStdString(db->conninfo())));
            continue;
        }
        ASSERT_TRUE(c.signsIn);
        EXPECT_EQ(signIn.MayChange(QStringLiteral("Tema")), c.mayChangeTopics);
        EXPECT_EQ(signIn.MayChange(QStringLiteral("Mytable")), c.mayChangeTopics);
    }
    pg::Connection admin(db->conninfo());
    admin.exec("DROP OWNED BY " + roles.student + ", " + roles.admin);
    admin.exec("DROP ROLE " + roles.student + ", " + roles.admin);
}

}  // namespace

TEST(ServerSetting, TheFirstFileThatHoldsItWinsAndPasswordsInItAreRefused) {
    testing_support::TempDir dir;
    const QString first = QString::fromStdString((dir.path() / "user.conf").string());
    const QString second = QString::fromStdString((dir.path() / "system.conf").string());
    const QString missing = QString::fromStdString((dir.path() / "none.conf").string());
    QSettings(second, QSettings::IniFormat)
        .setValue(data::kServerKey, QStringLiteral("host=maktab dbname=sinov"));
    EXPECT_EQ(data::serverSetting({missing, first, second}),
              QStringLiteral("host=maktab dbname=sinov"));
    QSettings(first, QSettings::IniFormat)
        .setValue(data::kServerKey, QStringLiteral(" postgresql://sinov.maktab.local/sinov "));
    EXPECT_EQ(data::serverSetting({first, second}),
              QStringLiteral("postgresql://sinov.maktab.local/sinov"));
    EXPECT_EQ(data::serverSetting({missing}), QString());

    const struct {
        const char* setting;
        bool accepted;
    } cases[] = {
        {"postgresql://sinov.maktab.local/sinov", true},
        {"host=maktab dbname=sinov sslmode=verify-full", true},
        {"service=sinov", true},
        {"postgresql://ustoz:maxfiy@maktab/sinov", false},
        {"host=maktab password=maxfiy", false},
        {"host=maktab dbname='sinov", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data::serverSettingProblem(QString::fromUtf8(c.setting)).isEmpty(), c.accepted)
            << c.setting;
    // The refusal never repeats the password.
    EXPECT_FALSE(data::serverSettingProblem(QStringLiteral("host=maktab password=maxfiy"))
                     .contains(QStringLiteral("maxfiy")));
}
