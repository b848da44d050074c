// TADOConnection: the connection string as the forms store it, the settings it checks, and
// opening files that are missing, foreign or damaged.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>

#include "app_database.h"
#include "data/error.h"
#include "jet/error.h"

using namespace data_testing;

namespace {

// Runs the test body in `dir` as the working directory, and returns to the old one after.
class WorkingDirectory {
public:
    // The old directory is taken in the initialiser, before the body changes it; read any later,
    // it would be the new directory and the destructor would have nothing to go back to.
    explicit WorkingDirectory(const std::filesystem::path& dir)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Runs also when an ASSERT returns early or an exception leaves the scope, so the tests after
    // it in the same process do not inherit the changed directory.
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// Parsing keeps the pairs in the order and spelling they were written, which lets
// ConnectionString() give back the same text and lets a setter change one entry in place.
TEST(ConnectionString, TheFormsStringIsReadAndWrittenBackUnchanged) {
    TADOConnection c;
    c.setConnectionString(kFormsConnectionString);
    EXPECT_EQ(c.ConnectionString(), kFormsConnectionString);
    EXPECT_EQ(c.Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(c.Mode(), cmShareDenyNone);
    auto props = data::ConnectionString::parse(kFormsConnectionString).properties();
    // An ASSERT, since the checks below index into the list. The quoted empty values count as
    // pairs too: Provider is 0, Data Source 2, System database 5, and so on up to 17.
    ASSERT_EQ(props.size(), 18u);
    EXPECT_EQ(props[2],
              std::make_pair(QStringLiteral("Data Source"), QStringLiteral("database.mdb")));
    EXPECT_EQ(props[5], std::make_pair(QStringLiteral("Jet OLEDB:System database"), QString()));
    // The apostrophe in this name is an ordinary character; only the double quote opens a quoted
    // value.
    EXPECT_EQ(props[15], std::make_pair(QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact"),
                                        QStringLiteral("False")));

    // Both setters must rewrite their own entry where it stands. The provider is kept in the lower
    // case it was given, and the other sixteen pairs, with their quoted empty values, stay as they
    // were.
    c.setMode(cmRead);
    c.setProvider(QStringLiteral("microsoft.jet.oledb.4.0"));
    QString changed = kFormsConnectionString;
    changed.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=Read"));
    changed.replace(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"),
                    QStringLiteral("Provider=microsoft.jet.oledb.4.0"));
    EXPECT_EQ(c.ConnectionString(), changed);
    EXPECT_EQ(c.Mode(), cmRead);
}

// Inside double quotes a semicolon is text and a doubled quote stands for one, so the first value
// reads as a;b "c".mdb. Blanks around a name and after a closing quote are dropped, but a blank
// that starts an unquoted value is kept, hence " x" for Provider.
TEST(ConnectionString, QuotedValuesAndMalformedText) {
    auto cs = data::ConnectionString::parse(
        QStringLiteral("data source=\"a;b \"\"c\"\".mdb\" ; Provider = x;Empty=\"\";Last=1;"));
    EXPECT_EQ(cs.value(QStringLiteral("Data Source")), QStringLiteral("a;b \"c\".mdb"));
    EXPECT_EQ(cs.value(QStringLiteral("PROVIDER")), QStringLiteral(" x"));
    EXPECT_EQ(cs.value(QStringLiteral("Empty")), QString());
    // A name that is not there gives nullopt, so a caller can tell it from one that is there with
    // an empty value.
    EXPECT_EQ(cs.value(QStringLiteral("Missing")), std::nullopt);
    // The pairs are compared rather than the text: toString() has to quote the value holding a
    // semicolon and quotes again, or parsing it a second time would split it.
    EXPECT_EQ(data::ConnectionString::parse(cs.toString()).properties(), cs.properties());

    // In order: no equals sign, no name, a quote never closed, text after a closing quote, a name
    // repeated in another case, and a password entry whose equals sign was forgotten.
    for (const char* bad : {"Provider", "=x", "A=\"open", "A=\"q\"tail", "A=1;a=2",
                            "Jet OLEDB:Database Password secret"}) {
        SCOPED_TRACE(bad);
        try {
            data::ConnectionString::parse(QString::fromUtf8(bad));
            ADD_FAILURE() << "parsed";
        } catch (const data::Error& e) {
            // Matters for the last text, where the part that cannot be parsed is itself the
            // password: the message has to describe the fault without repeating it.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

// Each case spoils one setting of a string that otherwise connects, so a failure can come from
// that setting alone. The message has to name the setting or its value, except that a password's
// value must not appear.
TEST(Connection, RefusesSettingsItDoesNotSupportWithoutShowingPasswords) {
    AppDatabase db;
    const QString good = withDataSource(QString::fromStdString(db.path().string()));
    // text replaced in the good string, and words of the message
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"Provider=Microsoft.Jet.OLEDB.4.0", "Provider=Microsoft.ACE.OLEDB.12.0",
         "Microsoft.ACE.OLEDB.12.0"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;", "", "provider"},
        {"Jet OLEDB:Engine Type=5", "Jet OLEDB:Engine Type=4", "Engine Type 4"},
        {"Jet OLEDB:Database Password=\"\"", "Jet OLEDB:Database Password=geheim",
         "Database Password"},
        {"Jet OLEDB:New Database Password=\"\"", "Jet OLEDB:New Database Password=geheim",
         "New Database Password"},
        {"Jet OLEDB:System database=\"\"", "Jet OLEDB:System database=system.mdw", "workgroup"},
        {"User ID=Admin", "User ID=teacher", "teacher"},
        {"Mode=Share Deny None", "Mode=Share Exclusive", "Share Exclusive"},
        {"Mode=Share Deny None", "Mode=Sometimes", "Sometimes"},
        {"Jet OLEDB:Encrypt Database=False", "Jet OLEDB:Encrypt Database=True", "Encrypt Database"},
        {"Persist Security Info=False", "Password=geheim", "Password"},
    };
    for (const auto& [from, to, words] : cases) {
        SCOPED_TRACE(to);
        QString s = good;
        // Without this, a fragment that no longer occurs in the string would leave it unchanged,
        // and the case would report a connection instead of its real cause.
        ASSERT_TRUE(s.contains(QString::fromUtf8(from)));
        s.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        TADOConnection c;
        c.setLoginPrompt(false);
        try {
            // Setting the string stands inside the try as well, so a case passes whether its
            // setting is refused when the string is given or when the connection opens.
            c.setConnectionString(s);
            c.Open();
            ADD_FAILURE() << "connected";
        } catch (const data::Error& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("geheim"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c.Connected());
    }

    TADOConnection prompting;  // LoginPrompt is true until set, as in ADO
    prompting.setConnectionString(good);
    // The refusal must leave the object usable, as the same connection is opened below once the
    // prompt is turned off.
    EXPECT_THROW(prompting.setConnected(true), data::Error);
    prompting.setLoginPrompt(false);
    prompting.setConnected(true);
    EXPECT_TRUE(prompting.Connected());
    EXPECT_THROW(prompting.setConnectionString(good),
                 data::Error);  // settings are fixed while open
    EXPECT_THROW(prompting.setMode(cmRead), data::Error);
    EXPECT_THROW(prompting.setLoginPrompt(true), data::Error);
}

TEST(Connection, DataSourceIsResolvedInTheWorkingDirectoryWhenItOpens) {
    AppDatabase db;
    db.insert(u"Tema", {{text(QStringLiteral("Matematika"))}});
    TADOConnection c;
    c.setConnectionString(kFormsConnectionString);
    c.setLoginPrompt(false);
    {
        // The directory is changed just for the block, so the relative name database.mdb can be
        // found while the connection opens and at no other time in this test.
        WorkingDirectory here(db.dir().path());
        c.setConnected(true);
    }
    // Back in another directory: the open file stays the one found then.
    TADOQuery q;
    run(q, c, QStringLiteral("SELECT * FROM tema"));
    EXPECT_EQ(q.FieldValues["tema"].AsString(), QStringLiteral("Matematika"));
    // Reading alone could be served from what was loaded earlier; the added row shows that writes
    // too reach the file found at opening. The one inserted row and this one make the two counted
    // below.
    q.Append();
    q.FieldValues["tema"] = QStringLiteral("Fizika");
    q.Post();
    EXPECT_EQ(db.rows(u"Tema").size(), 2u);
}

TEST(Connection, MissingForeignAndDamagedFilesRaiseTheEnginesErrorWithTheAbsolutePath) {
    testing_support::TempDir dir;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
        {"empty.mdb", {}},
        {"text.mdb", std::vector<unsigned char>(5000, 'x')},
    };
    AppDatabase db;
    auto whole = testing_support::readFile(db.path());
    // With pages of 4096 bytes the cut at 6000 falls inside the second page, so the start of the
    // file is whole and the rest is missing.
    files.emplace_back("truncated.mdb",
                       std::vector<unsigned char>(whole.begin(), whole.begin() + 6000));
    auto badCatalog = whole;
    // Fills bytes 8192 to 12287, the third page, and leaves the length and the other pages as they
    // were.
    std::fill(badCatalog.begin() + 2 * 4096, badCatalog.begin() + 3 * 4096, 0xEE);
    files.emplace_back("catalog.mdb", badCatalog);
    for (const auto& [name, bytes] : files) testing_support::writeFile(dir / name, bytes);
    // This folder is not the one db lives in, so no database.mdb exists here although db has made
    // a file of that name.
    std::vector<std::string> names = {"database.mdb"};  // missing
    for (const auto& f : files) names.push_back(f.first);
    // The files made by other versions come from the fixtures folder; where there is none, the
    // test still covers the five names made here.
    if (!testing_support::fixturesDir().empty())
        for (const char* foreign :
             {"jet3_testV1997.mdb", "ace12_empty2007.accdb", "ace16_empty2016.accdb"}) {
            std::filesystem::copy_file(testing_support::fixture(std::string("other/") + foreign),
                                       dir / foreign);
            names.push_back(foreign);
        }

    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // the folder's own object goes.
    WorkingDirectory here(dir.path());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TADOConnection c;
        c.setConnectionString(withDataSource(QString::fromStdString(name)));
        c.setLoginPrompt(false);
        try {
            c.Open();
            ADD_FAILURE() << "opened";
        } catch (const jet::Error& e) {
            std::string absolute = (std::filesystem::current_path() / name).string();
            // rfind with position 0 looks at the start alone, so this asks that the message begin
            // with the absolute path, though the connection string gave a bare file name.
            EXPECT_EQ(std::string(e.what()).rfind(absolute, 0), 0u) << e.what();
        }
        EXPECT_FALSE(c.Connected());
    }
}

TEST(Connection, ClosingClosesItsQueriesAndAQueryReopensIt) {
    AppDatabase db;
    auto c = db.connect();
    TADOQuery a, b;
    run(a, *c, QStringLiteral("SELECT * FROM tema"));
    run(b, *c, QStringLiteral("Select * from users"));
    c->Close();
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
    a.Open();  // as an ADO query does, it opens its connection
    EXPECT_TRUE(c->Connected());
    EXPECT_TRUE(a.Active());

    // b is moved to a second connection which is then destroyed under it. The query must let go of
    // the pointer, so that a later Open() raises an error instead of using a connection that is
    // gone.
    auto gone = db.connect();
    b.setConnection(gone.get());
    b.Open();
    gone.reset();
    EXPECT_EQ(b.Connection(), nullptr);
    EXPECT_FALSE(b.Active());
    EXPECT_THROW(b.Open(), data::Error);
}

}  // namespace
