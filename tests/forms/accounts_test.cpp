// The sign-in window, registration and the results table, driven through their buttons over a
// scratch database.mdb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "app/fmx_layout.h"
#include "data/connection.h"
#include "data/password.h"
#include "forms_fixture.h"
#include "jet/index.h"
#include "jet/text.h"
#include "student/MainUnit.h"

namespace {

using forms_testing::null;
using forms_testing::text;
using forms_testing::whole;

// Drives the sign-in, registration and results windows by filling their entries and clicking their
// buttons, then checks message boxes, stored rows, Main->UserId and grid cells. Fixtures that need
// rows insert them in Fill, and the windows read the same database. A window shown modally blocks
// the click that opened it, so such clicks go through CloseWhatIsShown. Messages and errors pile
// up in Boxes(), so a loop clears them between cases. The last tests join the steps: an account
// registers, signs in, finishes a test and finds its result in the grid.
const QString kRefused = QStringLiteral("XATOOOOOOOOOOO!!!");
const QString kIncomplete = QStringLiteral("Iltimos malumotni to'liq to'ldiring");
const QString kRegistered = QStringLiteral("Ro'yxatdan muvoffaqqiyatli o'tdingiz!");

// Hashing is slow on purpose; each password is hashed once per run.
QString Hashed(const QString& password) {
    // The map lives as long as the process, so all fixtures share it. Asking twice for "bir xil"
    // gives the same stored string, and both "teng" rows in SignIn::Fill therefore hold an
    // identical hash.
    static std::map<QString, QString> done;
    auto it = done.find(password);
    if (it == done.end()) it = done.emplace(password, data::hashPassword(password)).first;
    return it->second;
}

// Runs `action`; a window it shows modally is handed to `whileShown` and then closed, as the
// user would close it. Returns the window shown, or nullptr when none was.
QWidget* CloseWhatIsShown(const std::function<void()>& action,
                          const std::function<void(QWidget*)>& whileShown = {}) {
    // Stays null when no modal window comes up, which is how the tests prove that a click opened
    // nothing.
    QWidget* shown = nullptr;
    QObject context;  // a showing that never comes takes the pending call with it
    // The timer is armed before the action because a modal window holds the action in its own
    // event loop. The zero timeout fires inside that loop, when the window is already up.
    QTimer::singleShot(0, &context, [&] {
        shown = QApplication::activeModalWidget();
        if (!shown) return;
        // The callback runs before close(), so it sees the state the user would see with the
        // window still open. Closing then ends the modal loop and lets action() return.
        if (whileShown) whileShown(shown);
        shown->close();
    });
    action();
    return shown;
}

// Where a control sits in its window's client area.
QRect InWindow(const QWidget* control) {
    // Mapping to the top-level window makes the result independent of nesting: a button two
    // layouts deep is compared with plain window coordinates, such as (14, 129) for Login.
    return {control->mapTo(control->window(), QPoint(0, 0)), control->size()};
}

// Lays the window out now, parents before children, as showing it would.
void Realign(QWidget* window) {
    // The order matters because a layout divides the size its parent gave it. Laid out child
    // first, it would place its controls by a stale size.
    fmx::realign(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->layout()) fmx::realign(child);
}

QStringList Entries(const std::vector<QLineEdit*>& edits) {
    QStringList out;
    for (const QLineEdit* e : edits) out << e->text();
    return out;
}

// The grid as the user sees it: every row's four cell texts.
std::vector<QStringList> GridRows() {
    // Reads the model and not the painted view, so rows scrolled out of sight count too. A cell
    // without a value turns into an empty string.
    const QAbstractItemModel* model = Records->RecordGrid->model();
    std::vector<QStringList> out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row << model->index(r, c).data(Qt::DisplayRole).toString();
        out.push_back(row);
    }
    return out;
}

// What a grid row past the last result holds; the tests compare the padding rows with it.
const QStringList kBlankRow{"", "", "", ""};

// The file as the windows' connection sees it is gone: the next query fails to open it.
void LoseTheDatabase(const std::filesystem::path& file) {
    // The connection is closed first, since an open one could go on reading the moved file and the
    // next query would have no need to open anything. An open handle can also block a rename on
    // some platforms.
    Main->Connection->Close();
    std::filesystem::rename(file, file.parent_path() / "moved-away.mdb");
}

// ---------------------------------------------------------------------------------------------
// Sign-in

class SignIn : public forms_testing::FormsTest {
protected:
    // Row order is the order the lookup returns them; ids are given by the file from 1 up.
    void Fill(jet::Database& db) override {
        // By position, "ali" gets id 1, "vali" 2, "O'Brien: x" 3, the two "ikki" rows 4 and 5, the
        // two "teng" rows 6 and 7, and "bosh" 8. The tests rely on these numbers, so a new row
        // belongs at the end. "vali" and the second "ikki" hold their password as plain text, and
        // "bosh" holds none.
        forms_testing::Insert(
            db, u"users",
            {
                {null, text("ali"), text(Hashed("Olma123")), text("Ali"), text("Valiyev"),
                 text("a@x.uz")},
                {null, text("vali"), text("qovun"), text("Vali"), text("Aliyev"), text("v@x.uz")},
                {null, text("O'Brien: x"), text(Hashed("k'; --")), text("Sean"), text("O'Brien"),
                 text("s@x.uz")},
                {null, text("ikki"), text(Hashed("birinchi")), text("Bir"), text("Ikki"),
                 text("b@x.uz")},
                {null, text("ikki"), text("ikkinchi"), text("Ikki"), text("Ikki"), text("i@x.uz")},
                {null, text("teng"), text(Hashed("bir xil")), text("Eski"), text("Teng"),
                 text("e@x.uz")},
                {null, text("teng"), text(Hashed("bir xil")), text("Yangi"), text("Teng"),
                 text("y@x.uz")},
                {null, text("bosh"), null, text("Bosh"), text("Parol"), text("p@x.uz")},
            });
    }

    // Only fills the entries. The tests press Login themselves, so that they can wrap the press in
    // CloseWhatIsShown.
    void Type(const QString& login, const QString& password) {
        Authorization->Edit1->setText(login);
        Authorization->Edit2->setText(password);
    }
};

TEST_F(SignIn, AnAcceptedPasswordOpensTheTestWindowForItsOwnAccount) {
    struct Case {
        const char* what;
        QString login, password;
        qint32 id;
    };
    // The ids follow the row order in Fill. For "ikki" the login finds rows 4 and 5, and the
    // password decides between them. For "teng" both rows 6 and 7 match login and password, and 7
    // is expected: the last match wins.
    const Case cases[] = {
        {"hashed password", "ali", "Olma123", 1},
        {"plain-text password", "vali", "qovun", 2},
        {"apostrophe and colon in the login", "O'Brien: x", "k'; --", 3},
        {"login in other letters' case: the engine's own text rule", "ALI", "Olma123", 1},
        {"one login, first account's password", "ikki", "birinchi", 4},
        {"one login, second account's password (plain text)", "ikki", "ikkinchi", 5},
        {"one login, one password: the later row", "teng", "bir xil", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row has id -1, so the value from the case before cannot pass for a fresh one; "ali"
        // and "ALI" both expect 1.
        Main->UserId = -1;
        Type(c.login, c.password);
        // Filled in while the window is up, which shows that UserId is set before the test window
        // opens and not after it closes. If no window comes, it stays 0 and the comparison fails.
        qint32 idWhileShown = 0;
        QWidget* shown = CloseWhatIsShown([] { Authorization->Login->click(); },
                                          [&](QWidget*) { idWhileShown = Main->UserId; });
        EXPECT_EQ(shown, Main);
        EXPECT_EQ(idWhileShown, c.id);
        // Closing the test window leaves the id in place, and the entries below are left as typed.
        EXPECT_EQ(Main->UserId, c.id);
        EXPECT_FALSE(Main->isVisible());
        EXPECT_EQ(Entries({Authorization->Edit1, Authorization->Edit2}),
                  (QStringList{c.login, c.password}));
    }
}

TEST_F(SignIn, ARefusalShowsOneMessageAndChangesNothing) {
    struct Case {
        const char* what;
        QString login, password;
    };
    // The login ignores letter case but not a trailing blank, while the password must match
    // exactly, hashed or plain. "bosh" has a null password, which an empty entry must not match.
    // The last case gives "teng" the password of row 4, whose login is "ikki".
    const Case cases[] = {
        {"wrong password", "ali", "olma"},
        {"hashed password in other letters' case", "ali", "olma123"},
        {"plain-text password in other letters' case", "vali", "Qovun"},
        {"password with a blank added", "vali", "qovun "},
        {"unknown login, a password some account has", "nobody", "Olma123"},
        {"login with a trailing blank", "ali ", "Olma123"},
        {"empty login and password", "", ""},
        {"right login, empty password", "ali", ""},
        {"empty password against a row without one", "bosh", ""},
        {"another account's password under the same login", "teng", "birinchi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An id that no row has. A refusal must leave it alone, neither resetting it to 0 nor
        // setting it to the account whose login matched.
        Main->UserId = 4242;
        Type(c.login, c.password);
        QWidget* shown = CloseWhatIsShown([] { Authorization->Login->click(); });
        EXPECT_EQ(shown, nullptr);
        // Comparing the whole list proves that exactly one message came. It has to be emptied
        // afterwards, or the next case would find two.
        EXPECT_EQ(Boxes().messages, QStringList{kRefused});
        Boxes().messages.clear();
        EXPECT_EQ(Main->UserId, 4242);
        EXPECT_EQ(Entries({Authorization->Edit1, Authorization->Edit2}),
                  (QStringList{c.login, c.password}));
    }
}

TEST_F(SignIn, ADatabaseFailureIsShownAndNobodyIsSignedIn) {
    // The failure is made by renaming the database file, and a database on a server has no such
    // file to move.
    if (OnServer()) GTEST_SKIP() << "a file's case: the file taken away";
    LoseTheDatabase(DatabasePath());
    Main->UserId = 4242;
    // Correct credentials, so the missing file is the only thing that can stop this sign-in.
    Type("ali", "Olma123");
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); }), nullptr);
    // An ASSERT, because the next line reads errors[0] and must not run on an empty list.
    ASSERT_EQ(Boxes().errors.size(), 1u);
    EXPECT_TRUE(Boxes().errors[0].contains("database.mdb")) << Boxes().errors[0].toStdString();
    Boxes().errors.clear();
    EXPECT_EQ(Main->UserId, 4242);
}

TEST_F(SignIn, TheSameEntriesSignInAgainAfterTheTestWindowCloses) {
    Type("ali", "Olma123");
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); }), Main);
    // Puts the id back, so the second press has to set it again. The entries are not typed anew:
    // the ones left in the window must be enough.
    Main->UserId = 0;
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); }), Main);
    EXPECT_EQ(Main->UserId, 1);
}

TEST_F(SignIn, EnterDoesNotSignIn) {
    Authorization->Show();
    // The credentials are valid on purpose. If a key did trigger the button, Main would open and
    // the test would notice.
    Type("ali", "Olma123");
    for (QLineEdit* box : {Authorization->Edit1, Authorization->Edit2}) {
        box->setFocus();
        // Return and the keypad's Enter are different key codes in Qt, so both are tried in both
        // boxes. Going through CloseWhatIsShown also keeps a window opened by mistake from
        // blocking the test.
        EXPECT_EQ(CloseWhatIsShown([&] { QTest::keyClick(box, Qt::Key_Return); }), nullptr);
        EXPECT_EQ(CloseWhatIsShown([&] { QTest::keyClick(box, Qt::Key_Enter); }), nullptr);
    }
    EXPECT_EQ(Main->UserId, 0);
    Authorization->hide();
}

TEST_F(SignIn, RegistrationButtonShowsTheRegistrationWindowModally) {
    // CloseWhatIsShown finds its window through activeModalWidget, so getting Regis back proves
    // that it was shown modally; a plain window would give nullptr.
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Registration->click(); }), Regis);
    EXPECT_EQ(Main->UserId, 0);
}

TEST_F(SignIn, ControlsSitAsTheWindowIsDesigned) {
    // The window is never shown here, so the layout pass that showing brings has to be made by
    // hand before positions are read.
    Realign(Authorization);
    const TAuthorization& a = *Authorization;
    struct Case {
        const char* name;
        const QWidget* control;
        QRect where;
    };
    // Each rectangle is x, y, width, height in the window. The figures fit together: Login ends at
    // 14 + 65 = 79, a gap of 10 follows, and Registration runs from 89 to 197, which is also the
    // right edge of Layout2 (14 + 183).
    const Case cases[] = {
        {"Layout1", a.Layout1, {0, 41, 210, 117}},
        {"Layout2", a.Layout2, {14, 41, 183, 117}},
        {"Edit1", a.Edit1, {14, 51, 183, 22}},
        {"Edit2", a.Edit2, {14, 83, 183, 22}},
        {"Layout3", a.Layout3, {14, 129, 183, 29}},
        {"Login", a.Login, {14, 129, 65, 29}},
        {"Registration", a.Registration, {89, 129, 108, 29}},
        {"Button1", a.Button1, {16, 168, 177, 22}},
    };
    for (const Case& c : cases) EXPECT_EQ(InWindow(c.control), c.where) << c.name;

    EXPECT_EQ(a.Edit1->placeholderText(), "Login");
    EXPECT_EQ(a.Edit2->placeholderText(), "Parol");
    EXPECT_EQ(a.Edit1->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(a.Edit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(a.Login->text(), "Kirish");
    EXPECT_EQ(a.Registration->text(), "Ro'yxatdan o'tish");
    EXPECT_EQ(a.Button1->text(), "Natijalar");
    // Qt lets Enter press a dialog's default or auto-default button. With both flags off the key
    // has no button to press, which agrees with EnterDoesNotSignIn.
    for (const QPushButton* b : {a.Login, a.Registration, a.Button1})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Registration

class Registration : public forms_testing::FormsTest {
protected:
    // The order is that of the form from top to bottom. Type, Entries and the layout test all pair
    // these edits with their values by index.
    std::vector<QLineEdit*> Edits() const {
        return {Regis->Edit1, Regis->Edit2, Regis->Edit3, Regis->Edit4, Regis->Edit5};
    }
    // First name, last name, login, password, e-mail.
    void Type(const QStringList& entries) {
        // Takes exactly five entries; a shorter list would be read past its end.
        for (std::size_t i = 0; i < 5; ++i) Edits()[i]->setText(entries[static_cast<qsizetype>(i)]);
    }
    void Press() { Regis->Button1->click(); }
};

// users columns: id, login, parol, firstname, lastname, pochta.
enum { kId, kLogin, kParol, kFirst, kLast, kMail };

TEST_F(Registration, AnySingleEmptyEntryIsRefusedAndNothingIsStored) {
    const QStringList full{"Ali", "Valiyev", "ali", "Olma123", "ali@x.uz"};
    const char* names[] = {"first name", "last name", "login", "password", "e-mail"};
    // Each pass empties one entry and keeps the other four filled, so a refusal can only come from
    // that one.
    for (int empty = 0; empty < 5; ++empty) {
        SCOPED_TRACE(names[empty]);
        QStringList entries = full;
        entries[empty].clear();
        Type(entries);
        Press();
        EXPECT_EQ(Boxes().messages, QStringList{kIncomplete});
        Boxes().messages.clear();
        EXPECT_EQ(Rows(u"users").size(), 0u);
        // The refused form keeps what was typed, so the user has just the gap to fill.
        EXPECT_EQ(Entries(Edits()), entries);
    }
    Type({"", "", "", "", ""});
    Press();
    EXPECT_EQ(Boxes().messages, QStringList{kIncomplete});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"users").size(), 0u);
}

TEST_F(Registration, ACompleteFormStoresOneRowWithTheHashedPassword) {
    struct Case {
        const char* what;
        QStringList entries;
    };
    // An apostrophe ends an SQL string and a colon can start a named parameter, so the second case
    // shows that entries travel as data. The blanks have lengths 1 to 5, all different, so
    // trimming or swapping two columns would show.
    const Case cases[] = {
        {"ordinary", {"Ali", "Valiyev", "ali", "Olma123", "ali@x.uz"}},
        {"apostrophes and a colon", {"Sa'dulla", "O'g'ilov", "o'g'il:1", "it's", "o'g'il@x.uz"}},
        {"blanks only, kept as typed", {" ", "  ", "   ", "    ", "     "}},
    };
    // Rows stay in the table from case to case, so each case expects one more than the last: 1, 2,
    // 3.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type(c.entries);
        Press();
        EXPECT_EQ(Boxes().messages, QStringList{kRegistered});
        Boxes().messages.clear();
        EXPECT_EQ(Entries(Edits()), c.entries);

        const auto rows = Rows(u"users");
        ASSERT_EQ(rows.size(), before + 1);
        // The newest row is taken to be the last one returned; the row count checked just above
        // ensures that there is one.
        const QStringList& row = rows.back();
        before = rows.size();
        EXPECT_NE(row[kId], "NULL");
        EXPECT_EQ(row[kLogin], c.entries[2]);
        EXPECT_EQ(row[kFirst], c.entries[0]);
        EXPECT_EQ(row[kLast], c.entries[1]);
        EXPECT_EQ(row[kMail], c.entries[4]);
        // The stored text must neither equal nor contain the password. It must have the hashed
        // form, accept the typed password and refuse it with one letter more, such as "Olma123x".
        EXPECT_NE(row[kParol], c.entries[3]);
        EXPECT_FALSE(row[kParol].contains(c.entries[3]));
        EXPECT_TRUE(data::isHashedPassword(row[kParol]));
        EXPECT_TRUE(data::verifyPassword(row[kParol], c.entries[3]));
        EXPECT_FALSE(data::verifyPassword(row[kParol], c.entries[3] + u'x'));
    }
}

TEST_F(Registration, TheNewAccountSignsInAtOnce) {
    // The apostrophes go through both paths, first stored by the registration and then looked up
    // by the sign-in.
    Type({"Ali", "Valiyev", "ali'", "Maxfiy So'z", "ali@x.uz"});
    Press();
    EXPECT_EQ(Boxes().messages, QStringList{kRegistered});
    Boxes().messages.clear();
    // The id is read back from the table and not assumed to be 1.
    const qint32 id = Rows(u"users").at(0)[kId].toInt();

    Authorization->Edit1->setText("ali'");
    Authorization->Edit2->setText("Maxfiy So'z");
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); }), Main);
    EXPECT_EQ(Main->UserId, id);
}

TEST_F(Registration, TheSameFormTwiceAddsASecondAccountAndTheLaterOneSignsIn) {
    const QStringList entries{"Ali", "Valiyev", "ali", "Olma123", "ali@x.uz"};
    Type(entries);
    Press();
    // The form keeps its entries after a success, so a second press sends the same five values
    // again.
    Press();
    EXPECT_EQ(Boxes().messages, (QStringList{kRegistered, kRegistered}));
    Boxes().messages.clear();

    const auto rows = Rows(u"users");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0][kId], rows[1][kId]);
    // All columns but the id and the password are equal, so a login and its password can belong to
    // two accounts.
    for (int column : {kLogin, kFirst, kLast, kMail}) EXPECT_EQ(rows[0][column], rows[1][column]);
    EXPECT_NE(rows[0][kParol], rows[1][kParol]) << "each hash has a salt of its own";

    Authorization->Edit1->setText("ali");
    Authorization->Edit2->setText("Olma123");
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); }), Main);
    // Both rows accept this password, so the expected id follows the same rule as the "teng" case
    // of SignIn: the later row signs in.
    EXPECT_EQ(Main->UserId, rows[1][kId].toInt());
}

TEST_F(Registration, ADatabaseFailureIsReportedBeforeTheEntriesAreTested) {
    if (OnServer()) GTEST_SKIP() << "a file's case: the file taken away";
    LoseTheDatabase(DatabasePath());
    // The last name is left empty on purpose. If the entries were tested first, the message about
    // incomplete data would come up and not the database error.
    Type({"Ali", "", "ali", "Olma123", "ali@x.uz"});
    Press();
    ASSERT_EQ(Boxes().errors.size(), 1u);
    EXPECT_TRUE(Boxes().errors[0].contains("database.mdb")) << Boxes().errors[0].toStdString();
    EXPECT_EQ(Boxes().messages, QStringList{}) << "no message about the missing entry follows";
    Boxes().errors.clear();
}

TEST_F(Registration, ControlsSitAsTheWindowIsDesigned) {
    Realign(Regis);
    const char* prompts[] = {"Ismi", "Familiyasi", "Login", "Parol", "Pochta"};
    for (int i = 0; i < 5; ++i) {
        const QLineEdit* e = Edits()[static_cast<std::size_t>(i)];
        // The edits step by 42, at 20, 62, 104, 146 and 188. The last one ends at 188 + 22 = 210,
        // just where Layout1 begins. The button is centred in that strip: 210 + (63 - 35) / 2 =
        // 224.
        EXPECT_EQ(InWindow(e), QRect(40, 20 + i * 42, 300, 22)) << prompts[i];
        EXPECT_EQ(e->placeholderText(), prompts[i]);
        // Index 3 is the password, the one entry whose text is masked.
        EXPECT_EQ(e->echoMode(), i == 3 ? QLineEdit::Password : QLineEdit::Normal) << prompts[i];
    }
    EXPECT_EQ(InWindow(Regis->Layout1), QRect(0, 210, 380, 63));
    EXPECT_EQ(InWindow(Regis->Button1), QRect(126, 224, 129, 35));
    EXPECT_EQ(Regis->Button1->text(), "Ro'yxatdan o'tish");
}

// An older file may give parol fewer characters than the hashed form needs: the registration
// must fail with a message saying so, never fall back to the password in the clear.
class ShortPasswordColumn : public forms_testing::FormsTest {
protected:
    // The test has to swap the database for its own before any window connects, so it calls
    // CreateForms itself.
    bool CreateFormsInSetUp() const override { return false; }
    // The test removes the file and builds a new one in its place, which makes sense only for a
    // database kept in a file.
    bool FileOnly() const override { return true; }
};

TEST_F(ShortPasswordColumn, RegistrationFailsWithAClearMessageAndStoresNothing) {
    std::filesystem::remove(DatabasePath());
    auto tables = sinov::applicationTables();
    // Takes the application's own table definitions and shortens users.parol alone to 50
    // characters. The rest of the schema stays as the windows expect it.
    for (auto& table : tables)
        if (table.name == u"users")
            for (auto& column : table.columns)
                if (column.name == u"parol") column.length = 50;
    jet::Database::create(DatabasePath(), tables);
    // Comes after the new file is in place, so the windows meet the short column from their first
    // query.
    CreateForms();

    Regis->Edit1->setText("Ali");
    Regis->Edit2->setText("Valiyev");
    Regis->Edit3->setText("ali");
    Regis->Edit4->setText("Olma123");
    Regis->Edit5->setText("ali@x.uz");
    Regis->Button1->click();

    ASSERT_EQ(Boxes().errors.size(), 1u);
    // The error has to name both the reason and the column, so that whoever keeps the file knows
    // what to widen.
    EXPECT_TRUE(Boxes().errors[0].contains("too short for a protected password"))
        << Boxes().errors[0].toStdString();
    EXPECT_TRUE(Boxes().errors[0].contains("parol"));
    Boxes().errors.clear();
    EXPECT_EQ(Boxes().messages, QStringList{});
    EXPECT_EQ(Rows(u"users").size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Results

class Results : public forms_testing::FormsTest {
protected:
    // The first column of records holds a users id, so Ali must come first to get 1 and Vali
    // second to get 2. The rows cover the join's edge cases: a null last name, a null topic, a
    // null score, a score of zero, a repeated topic and an id 99 that no user has.
    void Fill(jet::Database& db) override {
        forms_testing::Insert(
            db, u"users",
            {
                {null, text("ali"), text("1"), text("Ali"), text("Valiyev"), text("a@x.uz")},
                {null, text("vali"), text("2"), text("Vali"), null, text("v@x.uz")},
            });
        forms_testing::Insert(db, u"records",
                              {
                                  {whole(1), text("Matematika"), whole(4)},
                                  {whole(2), text("Ona tili"), whole(0)},
                                  {whole(99), text("Yetim natija"), whole(5)},
                                  {whole(1), text("Matematika"), whole(2)},
                                  {whole(2), null, whole(3)},
                                  {whole(1), text("Ona tili"), null},
                              });
    }
};

TEST_F(Results, TheGridHoldsEveryJoinedResultInOrderAtCreation) {
    const auto rows = GridRows();
    // Six records are stored and five of them find their user, so rows 0 to 4 hold results and the
    // other 95 are blank.
    ASSERT_EQ(rows.size(), 100u) << "the grid keeps its 100 rows for fewer results";
    const std::vector<QStringList> expected = {
        {"Ali", "Valiyev", "Matematika", "4"},
        {"Vali", "", "Ona tili", "0"},          // null last name: an empty cell; zero as "0"
        {"Ali", "Valiyev", "Matematika", "2"},  // the same topic again: a row of its own
        {"Vali", "", "", "3"},
        {"Ali", "Valiyev", "Ona tili", ""},
    };  // the result of student 99, who has no users row, is left out
    // Checks all rows, padding included, so a stray value below the results would fail too.
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], r < expected.size() ? expected[r] : kBlankRow) << "row " << r;
}

TEST_F(Results, TheGridIsLaidOutAsDesigned) {
    Realign(Records);
    const QTableView* grid = Records->RecordGrid;
    EXPECT_EQ(InWindow(grid), QRect(0, 0, 453, 411));
    struct Case {
        QString header;
        int width;
    };
    const Case columns[] = {
        {"Ismi", 129}, {"Familiyasi", 117}, {"Mavzu", 137}, {"To'g'ri javoblar Soni", 48}};
    ASSERT_EQ(grid->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), columns[c].header);
        EXPECT_EQ(grid->columnWidth(c), columns[c].width) << c;
    }
    EXPECT_FALSE(grid->horizontalHeader()->isHidden());
    EXPECT_TRUE(grid->verticalHeader()->isHidden()) << "rows carry no numbers";
    // The first result, the last of the five results and the last blank row: filled and empty rows
    // must have the same height.
    for (int r : {0, 4, 99}) EXPECT_EQ(grid->rowHeight(r), 21) << r;
}

TEST_F(Results, NoCellCanBeEdited) {
    QTableView* grid = Records->RecordGrid;
    // The grid has to be on screen for the key presses and the double click, whose position comes
    // from visualRect.
    Records->Show();
    // Row 0 holds a result and row 50 is blank; neither kind may be edited.
    for (int r : {0, 50}) {
        for (int c = 0; c < 4; ++c) {
            const QModelIndex cell = grid->model()->index(r, c);
            EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable);
            EXPECT_FALSE(grid->model()->setData(cell, "x"));
            grid->setCurrentIndex(cell);
            // Tries the usual ways into a cell one after another: a direct call, F2 and a double
            // click. Qt's standard editor for text is a QLineEdit inside the view, so finding none
            // means that no editor opened.
            grid->edit(cell);
            QTest::keyClick(grid, Qt::Key_F2);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(cell).center());
            EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty()) << r << "," << c;
        }
    }
    EXPECT_EQ(GridRows()[0], (QStringList{"Ali", "Valiyev", "Matematika", "4"}));
    Records->hide();
}

TEST_F(Results, NatijalarReReadsTheResultsBeforeShowing) {
    // Added after the windows were created, so the grid filled at creation does not have this row
    // yet.
    Insert(u"records", {{whole(2), text("Tarix"), whole(7)}});
    std::vector<QStringList> whileShown;
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Button1->click(); },
                               [&](QWidget*) { whileShown = GridRows(); }),
              Records);
    ASSERT_EQ(whileShown.size(), 100u);
    // The five earlier results keep rows 0 to 4, so the new one lands in row 5 and the blanks
    // start at row 6.
    EXPECT_EQ(whileShown[5], (QStringList{"Vali", "", "Tarix", "7"}));
    EXPECT_EQ(whileShown[6], kBlankRow);
}

TEST_F(Results, AFailedFillShowsTheErrorAndNotTheWindow) {
    if (OnServer()) GTEST_SKIP() << "a file's case: the file taken away";
    LoseTheDatabase(DatabasePath());
    // The grid is filled before the window is shown, so a failing query ends in the error box and
    // no window opens.
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Button1->click(); }), nullptr);
    ASSERT_EQ(Boxes().errors.size(), 1u);
    EXPECT_TRUE(Boxes().errors[0].contains("database.mdb")) << Boxes().errors[0].toStdString();
    Boxes().errors.clear();
    EXPECT_FALSE(Records->isVisible());
}

// Texts the grid packs side by side: empty, Cyrillic, a surrogate pair, Latin-1, a negative.
class ResultsInOtherScripts : public forms_testing::FormsTest {
protected:
    // An empty text beside a filled one would show a wrong offset as a neighbour's letters in the
    // cell. The emoji take two UTF-16 units each, so a length counted in characters would cut them
    // or shift what follows.
    void Fill(jet::Database& db) override {
        forms_testing::Insert(
            db, u"users",
            {
                {null, text("yo"), text("1"), text("Ёлдош"), text("Қўчқоров"), text("")},
                {null, text("em"), text("2"), text(""), text("😀"), text("")},
            });
        forms_testing::Insert(db, u"records",
                              {
                                  {whole(1), text("Она тили 📚"), whole(-5)},
                                  {whole(2), text(""), whole(20)},
                                  {whole(1), text("Géographie"), whole(7)},
                              });
    }
};

TEST_F(ResultsInOtherScripts, EveryCellShowsItsTextAsStored) {
    const auto rows = GridRows();
    const std::vector<QStringList> expected = {
        {"Ёлдош", "Қўчқоров", "Она тили 📚", "-5"},
        {"", "😀", "", "20"},
        {"Ёлдош", "Қўчқоров", "Géographie", "7"},
    };
    ASSERT_EQ(rows.size(), 100u);
    // Compares whole rows, so text that slipped from one cell to the next is caught even if no
    // character was lost.
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], r < expected.size() ? expected[r] : kBlankRow) << "row " << r;
}

class ManyResults : public forms_testing::FormsTest {
protected:
    void Fill(jet::Database& db) override {
        forms_testing::Insert(
            db, u"users", {{null, text("ali"), text("1"), text("Ali"), text("Valiyev"), text("")}});
        std::vector<std::vector<jet::Value>> rows;
        // The score doubles as a row number, 0 to 149, so a missing, repeated or misplaced row can
        // be seen in the grid.
        for (int i = 0; i < 150; ++i) rows.push_back({whole(1), text("Mavzu"), whole(i)});
        forms_testing::Insert(db, u"records", rows);
    }
};

TEST_F(ManyResults, MoreThanAHundredResultsAreAllShown) {
    const auto rows = GridRows();
    // With more than 100 results the grid grows to exactly their number, and no blank rows follow.
    ASSERT_EQ(rows.size(), 150u);
    for (int r = 0; r < 150; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(r)],
                  (QStringList{"Ali", "Valiyev", "Mavzu", QString::number(r)}))
            << "row " << r;
    // Row 149 did not exist among the grid's basic 100 rows, so this shows that added rows get the
    // designed height too.
    EXPECT_EQ(Records->RecordGrid->rowHeight(149), 21);
    EXPECT_EQ(Records->RecordGrid->columnWidth(2), 137) << "widths survive the fill";
}

// ---------------------------------------------------------------------------------------------
// The whole road: register, sign in, finish a test, see the result; no restart.

class StudentsRoad : public forms_testing::DemoFormsTest {};

TEST_F(StudentsRoad, AFinishedTestIsListedWhenTheResultsAreOpenedNext) {
    Regis->Edit1->setText("Ali");
    Regis->Edit2->setText("Valiyev");
    Regis->Edit3->setText("ali");
    Regis->Edit4->setText("Olma123");
    Regis->Edit5->setText("ali@x.uz");
    Regis->Button1->click();
    EXPECT_EQ(Boxes().messages, QStringList{kRegistered});
    Boxes().messages.clear();

    Authorization->Edit1->setText("ali");
    Authorization->Edit2->setText("Olma123");
    // The topic's name comes from the demo data, so it is noted here and compared with the grid
    // later.
    QString topic;
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); },
                               [&](QWidget*) {
                                   // The topic is chosen and noted while the test window is open,
                                   // before the check that ends the test and stores the result
                                   // under it.
                                   Main->TemaBox->setCurrentIndex(0);
                                   topic = Main->TemaBox->currentText();
                                   Main->check->click();  // nothing answered: 0 correct
                               }),
              Main);
    ASSERT_FALSE(topic.isEmpty());

    std::vector<QStringList> whileShown;
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Button1->click(); },
                               [&](QWidget*) { whileShown = GridRows(); }),
              Records);
    ASSERT_FALSE(whileShown.empty());
    // The result was stored after the grid was first filled, so it shows up only because the
    // button reads the table again. The blank row after it proves that the test was stored once.
    EXPECT_EQ(whileShown[0], (QStringList{"Ali", "Valiyev", topic, "0"}));
    EXPECT_EQ(whileShown[1], kBlankRow);
}

// The same road on a database whose tables carry text indexes, made by `sinov-db create
// --indexed --demo`: the topic, the login and the surname go into their indexes as they are
// written, and the file stays sound.
class StudentsRoadOnAnIndexedFile : public forms_testing::FormsTest {
protected:
    // The tool runs as a separate process and may take up to 60 seconds. A non-zero exit code
    // fails with the tool's own error text.
    void MakeDatabase(const std::filesystem::path& file) override {
        QProcess create;
        create.start(QStringLiteral(SINOV_DB_PATH),
                     {"create", QString::fromStdString(file.string()), "--indexed", "--demo"});
        ASSERT_TRUE(create.waitForFinished(60000));
        ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();
    }
    // Adds a topic in Cyrillic with a single question. The option "4" is repeated as the sixth
    // value, and the test picks the option by that text and expects a score of 1.
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text("Математика")}});
        Insert(db, u"Mytable",
               {{null, text("2 + 2 = ?"), text("4"), text("5"), text("3"), text("22"), text("4"),
                 text("Математика")}});
    }
};

TEST_F(StudentsRoadOnAnIndexedFile, RegisterSignInCheckAndSeeTheResult) {
    {
        // Makes sure that the tool really made indexes, or the rest would pass without testing
        // them. The inner block closes this read-only handle before the windows write to the file.
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
        ASSERT_EQ(db->table(u"users")->realIndexes.size(), 3u) << "not the indexed tables";
    }
    // A second account whose login differs only in letter case: login allows duplicates.
    for (const char* login : {"ali", "ALI"}) {
        Regis->Edit1->setText("Gʻulom");
        Regis->Edit2->setText("Oʻrinboyev");
        Regis->Edit3->setText(login);
        Regis->Edit4->setText("Olma123");
        Regis->Edit5->setText("g@x.uz");
        Regis->Button1->click();
        EXPECT_EQ(Boxes().messages, QStringList{kRegistered});
        Boxes().messages.clear();
    }

    Authorization->Edit1->setText("ali");
    Authorization->Edit2->setText("Olma123");
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Login->click(); },
                               [&](QWidget*) {
                                   // Looked up by name, because the demo data can bring topics of
                                   // its own and the position is not known.
                                   Main->TemaBox->setCurrentIndex(
                                       Main->TemaBox->findText(QStringLiteral("Математика")));
                                   // Without this flag a missing option would go unnoticed here
                                   // and surface only later as a score of 0.
                                   bool answered = false;
                                   for (auto* option : Main->findChildren<QRadioButton*>())
                                       if (option->text() == QStringLiteral("4")) {
                                           option->click();
                                           answered = true;
                                       }
                                   EXPECT_TRUE(answered);
                                   Main->check->click();
                               }),
              Main);

    std::vector<QStringList> whileShown;
    EXPECT_EQ(CloseWhatIsShown([] { Authorization->Button1->click(); },
                               [&](QWidget*) { whileShown = GridRows(); }),
              Records);
    ASSERT_FALSE(whileShown.empty());
    EXPECT_EQ(whileShown[0], (QStringList{"Gʻulom", "Oʻrinboyev", "Математика", "1"}));
    EXPECT_EQ(whileShown[1], kBlankRow);

    auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
    // Goes through every table's indexes after all the writing is done. ADD_FAILURE does not stop
    // the test, so all problems are listed in one run.
    for (const auto& table : db->tableNames())
        for (const auto& problem : jet::verifyIndexes(*db, db->table(table)))
            ADD_FAILURE() << jet::toUtf8(table) << ": " << problem;
    EXPECT_EQ(Rows(u"users").size(), 2u);
    // Both accounts match "ali" at sign-in; the later one signs in, as on any file.
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"2", "Математика", "1"}}));
}

}  // namespace
