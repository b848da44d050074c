// The administration window's "Sinflar" tab through its real widgets: classes made, renamed and
// deleted (accounts and results staying), students added with the search and taken out, a class
// list imported with its login slips read back by poppler and a password from them signing in,
// a faulty list refused by its row, and new passwords whose slips verify, also after a failed
// save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <map>

#include "accounts/AuthorizationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/ClassesTab.h"
#include "admin_test_support.h"
#include "data/password.h"
#include "forms_fixture.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "student/MainUnit.h"

namespace {

using namespace forms_testing;

// With parentheses u("...") calls this function; without them u"..." is a UTF-16 literal, as used
// for the table names.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// users: id, login, parol, firstname, lastname, pochta.
enum { kId, kLogin, kParol, kFirst, kLast };

// Each test plays the teacher at the real widgets, with the file choosers and yes-or-no questions
// replaced by functions that take prepared replies. A test fills listFile, slipsFiles and answers
// before the click that needs them, then reads suggestedNames and questions to see what was asked.
class ClassesTab : public FormsTest {
protected:
    void Fill(jet::Database& db) override {
        // Plain-text passwords, which still sign in: hashing is slow on purpose.
        Insert(
            db, u"users",
            {{null, text("ali"), text("Olma123"), text("Ali"), text("Valiyev"), text("")},
             {null, text("aziz.karimov"), text("qovun"), text("Aziz"), text("Karimov"), text("")},
             {null, text("nodira"), text("anor"), text(u("Nodira")), text(u("Saidova")),
              text("")}});
        Insert(db, u"Tema", {{text("Matematika")}});
        // The result belongs to user 1, who is "ali", the first account inserted. It lets the
        // deletion test see that a student's results outlive the class.
        Insert(db, u"records", {{whole(1), text("Matematika"), whole(4)}});
    }
    void SetUp() override {
        FormsTest::SetUp();
        if (OnServer()) {  // a server's owner adds sinov's tables; a file gets them when needed
            pg::Connection c(ServerConninfo());
            pg::addOwnTables(c);
        }
        Admin->Show();
        QCoreApplication::processEvents();
        QTabBar* bar = Admin->TabControl1->tabBar();
        const int index = Admin->TabControl1->indexOf(Admin->ClassesItem);
        ASSERT_EQ(index, Admin->TabControl1->indexOf(Admin->BankItem) + 1);
        EXPECT_EQ(bar->tabText(index), u("Sinflar"));
        Admin->TabControl1->setCurrentIndex(index);
        emit Admin->ClassesItem->Click();  // as a click on its header
        tab = Admin->ClassesTab;
        // The function reads listFile when it is called, so a test can set a new file before each
        // import.
        tab->ChooseListFile = [this] { return listFile; };
        tab->ChooseSlipsFile = [this](const QString& suggested) {
            suggestedNames << suggested;
            // Paths are handed out in order, one for each request, and an empty one when none are
            // left, which means that no file was chosen.
            return slipsFiles.isEmpty() ? QString() : slipsFiles.takeFirst();
        };
        tab->Confirm = [this](const QString& question) {
            questions << question;
            // A question nobody prepared for fails the test and is answered no, so an unexpected
            // deletion or password change does not go ahead.
            EXPECT_FALSE(answers.empty()) << "unexpected question: " << question.toStdString();
            return !answers.empty() && answers.takeFirst();
        };
    }
    void TearDown() override {
        Admin->hide();
        // Together with the check in Confirm this fixes the number of questions exactly: one too
        // many fails there, one too few fails here.
        EXPECT_TRUE(answers.isEmpty()) << "questions not asked";
        FormsTest::TearDown();
    }

    QString InDir(const char* name) const {
        return QString::fromStdString((Dir() / name).string());
    }
    QString Save(const char* name, const QString& text) const {
        // The file is closed when f goes out of scope, so its text is fully written before the
        // import opens it.
        QFile f(InDir(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return f.fileName();
    }
    void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void AddClass(const QString& name) {
        admin_testing::Type(tab->NameEdit, name);
        Click(tab->AddClassButton);
    }
    void Choose(const QString& name) {
        const auto found = tab->ClassList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        tab->ClassList->setCurrentItem(found[0]);
    }
    QStringList ClassNames() const {
        QStringList out;
        for (int i = 0; i < tab->ClassList->count(); ++i) out << tab->ClassList->item(i)->text();
        return out;
    }
    // The students' rows as the table shows them.
    std::vector<QStringList> MemberRows() const {
        std::vector<QStringList> out;
        // The columns are last name, first name and login.
        for (int r = 0; r < tab->Members->rowCount(); ++r)
            out.push_back({tab->Members->item(r, 0)->text(), tab->Members->item(r, 1)->text(),
                           tab->Members->item(r, 2)->text()});
        return out;
    }
    QStringList ShownAccounts() const {
        QStringList out;
        // The search hides rows and does not remove them, so count() includes those out of sight
        // and each has to be asked.
        for (int i = 0; i < tab->Accounts->count(); ++i)
            if (!tab->Accounts->item(i)->isHidden()) out << tab->Accounts->item(i)->text();
        return out;
    }
    void PickAccount(const QString& text) {
        // The text must be the whole label, such as "Valiyev Ali — ali", and fit exactly one
        // account; part of a name finds nothing.
        const auto found = tab->Accounts->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found[0]->setSelected(true);
    }
    void PickMember(const QString& login) {
        // The earlier selection is dropped first, so a button pressed next works on this student
        // alone.
        tab->Members->clearSelection();
        for (int r = 0; r < tab->Members->rowCount(); ++r)
            if (tab->Members->item(r, 2)->text() == login) return tab->Members->selectRow(r);
        ADD_FAILURE() << login.toStdString() << " is not in the class";
    }
    // The map is sorted by login, so a test can find an account without knowing its id or its row.
    std::map<QString, QStringList> UsersByLogin() const {
        std::map<QString, QStringList> out;
        for (const QStringList& row : Rows(u"users")) out[row[kLogin]] = row;
        return out;
    }
    // The one message shown since the last call.
    QString Message() {
        // Reading a message also clears it, so a test must take each one before the next appears.
        // Two at once, or none, fail here.
        EXPECT_EQ(Boxes().messages.size(), 1) << Boxes().messages.join("\n").toStdString();
        const QString m = Boxes().messages.value(0);
        Boxes().messages.clear();
        return m;
    }

    TClassesTab* tab = nullptr;
    QString listFile;
    QStringList slipsFiles, suggestedNames, questions;
    QList<bool> answers;
};

TEST_F(ClassesTab, ClassesAreMadeRenamedAndDeletedAndStudentsAddedWithTheSearch) {
    // These copies are taken before anything is done and compared at the end, to show that classes
    // leave accounts and results alone.
    const auto users = Rows(u"users"), records = Rows(u"records");
    AddClass("10-B");
    AddClass(" 7-A ");
    // Sorted as plain text "10-B" would come before "7-A"; the number in front has to be compared
    // as a number. The spaces typed around "7-A" are gone too.
    EXPECT_EQ(ClassNames(), (QStringList{"7-A", "10-B"}));  // by the number
    EXPECT_EQ(tab->NameEdit->text(), "7-A");
    EXPECT_EQ(tab->MembersLabel->text(), u("\"7-A\" sinfi: 0 ta o'quvchi"));

    // A name another class has, in other letters, and an empty one: refused, nothing changes.
    for (const QString& name : {QString("7-a"), QString("  ")}) {
        AddClass(name);
        EXPECT_EQ(Message(), name == "7-a" ? u("\"7-A\" sinfi bor") : u("Sinf nomini yozing"));
    }
    Choose("10-B");
    // Renaming follows the same rule as adding: "7-a" counts as the name "7-A", which another
    // class has, so "10-B" keeps its name until a free one is typed.
    admin_testing::Type(tab->NameEdit, "7-a");
    Click(tab->RenameButton);
    EXPECT_EQ(Message(), u("\"7-A\" sinfi bor"));
    admin_testing::Type(tab->NameEdit, "11-B");
    Click(tab->RenameButton);
    EXPECT_EQ(ClassNames(), (QStringList{"7-A", "11-B"}));
    EXPECT_EQ(Rows(u"sinov_classes").size(), 2u);

    // The search finds by name or login in any letter case; what it hides is not added.
    Choose("7-A");
    EXPECT_EQ(ShownAccounts().size(), 3);
    // She is picked while all are shown and then hidden by the search. Adding must pass her over,
    // or the teacher would add someone not on screen.
    PickAccount(u("Saidova Nodira — nodira"));
    tab->SearchEdit->setText("VALI");
    EXPECT_EQ(ShownAccounts(), QStringList{u("Valiyev Ali — ali")});
    PickAccount(u("Valiyev Ali — ali"));
    Click(tab->AddMembersButton);
    EXPECT_EQ(MemberRows(), (std::vector<QStringList>{{"Valiyev", "Ali", "ali"}}));
    // The dot occurs only in the login, so this match shows that logins are searched as well as
    // names.
    tab->SearchEdit->setText("aziz.k");
    EXPECT_EQ(ShownAccounts(), QStringList{u("Karimov Aziz — aziz.karimov")});
    PickAccount(u("Karimov Aziz — aziz.karimov"));
    Click(tab->AddMembersButton);
    // Karimov was added second but stands first: the table is sorted by last name and not by the
    // order of adding.
    EXPECT_EQ(MemberRows(), (std::vector<QStringList>{{"Karimov", "Aziz", "aziz.karimov"},
                                                      {"Valiyev", "Ali", "ali"}}));
    tab->SearchEdit->clear();
    EXPECT_EQ(ShownAccounts(), QStringList{u("Saidova Nodira — nodira")});  // not those in it

    PickMember("ali");
    Click(tab->RemoveButton);
    EXPECT_EQ(MemberRows(), (std::vector<QStringList>{{"Karimov", "Aziz", "aziz.karimov"}}));
    EXPECT_EQ(Rows(u"sinov_members").size(), 1u);

    // Deleting asks first, saying what stays; no keeps everything.
    answers = {false, true};
    Click(tab->DeleteButton);
    EXPECT_EQ(ClassNames(), (QStringList{"7-A", "11-B"}));
    Click(tab->DeleteButton);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith(u("\"7-A\" sinfi o'chirilsinmi?")));
    EXPECT_TRUE(questions[0].contains(u("hisoblari va natijalari qoladi")));
    EXPECT_EQ(ClassNames(), QStringList{"11-B"});
    // The memberships go with the class, while the accounts and results compared below stay
    // exactly as they were.
    EXPECT_TRUE(Rows(u"sinov_members").empty());
    EXPECT_EQ(Rows(u"users"), users);
    EXPECT_EQ(Rows(u"records"), records);
}

#ifdef SINOV_SLIPS

// Each slip's login and password, as poppler reads the PDF; nothing without pdftotext.
std::optional<std::map<QString, QString>> SlipsIn(const QString& pdf) {
    // No value means the tool is missing, which a caller can pass over. An empty map is different:
    // the PDF was read and held no slips, and that fails below.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return std::nullopt;
    QProcess p;
    // The raw mode keeps the text in the order it was written in the PDF, so each login stays next
    // to its own password; the last dash sends the text to standard output.
    p.start("pdftotext", {"-raw", pdf, "-"});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    std::map<QString, QString> out;
    // The space between the two parts may be a line break, so a login on one line and its password
    // on the next are still read as a pair. Neither may contain a space.
    static const QRegularExpression slip(R"(Login:\s*(\S+)\s+Parol:\s*(\S+))");
    for (const auto& m : slip.globalMatch(text)) out[m.captured(1)] = m.captured(2);
    EXPECT_FALSE(out.empty()) << text.toStdString();
    return out;
}

// Signs in through the sign-in window; the account the test window opened for, or -1.
qint32 SignIn(const QString& login, const QString& password) {
    Main->UserId = -1;
    Authorization->Edit1->setText(login);
    Authorization->Edit2->setText(password);
    QObject context;  // a showing that never comes takes the pending call with it
    qint32 signedIn = -1;
    // The call is queued before the click because it has to run while the test window is open,
    // inside the click. It notes the account and closes the window, so that the click can return.
    QTimer::singleShot(0, &context, [&] {
        // If sign-in did not open the test window, nothing is noted and the result stays -1.
        if (QApplication::activeModalWidget() != Main) return;
        signedIn = Main->UserId;
        Main->close();
    });
    Authorization->Login->click();
    return signedIn;
}

TEST_F(ClassesTab, AnImportedListsSlipsHoldEveryNewPasswordAndOneSignsIn) {
    AddClass("7-A");
    // The rows cover the different cases: a Cyrillic name, a name whose usual login is taken, an
    // existing account given by its login, and a name with an apostrophe. The three with no login
    // need new accounts.
    listFile = Save("7-A.csv", u("Familiya,Ism,Login\n"
                                 "Тошматов,Ўткир,\n"
                                 "Karimov,Aziz,\n"  // another student has aziz.karimov
                                 "Valiyev,Ali,ali\n"
                                 "O'rinboyeva,Malika,\n"));
    const QString pdf = InDir("slips.pdf");
    slipsFiles = {pdf};
    Click(tab->ImportButton);
    EXPECT_EQ(suggestedNames, QStringList{"7-A.pdf"});
    EXPECT_EQ(Message(),
              u("\"7-A\" sinfiga 4 ta o'quvchi yuklandi: 3 ta yangi hisob yaratildi, 1 tasining "
                "hisobi bor edi.\n\nLogin va parollar %1 faylida. Parollar faqat shu faylda bor, "
                "boshqa hech qayerda saqlanmaydi: varaqalarni chop etib, o'quvchilarga tarqating.")
                  .arg(QDir::toNativeSeparators(pdf)));
    // A new login is the first name, a dot and the last name, in Latin letters and without the
    // apostrophe. As "aziz.karimov" is taken by another student, the new one gets a 2 at the end.
    EXPECT_EQ(MemberRows(),
              (std::vector<QStringList>{{"Karimov", "Aziz", "aziz.karimov2"},
                                        {"O'rinboyeva", "Malika", "malika.orinboyeva"},
                                        {"Valiyev", "Ali", "ali"},
                                        {u("Тошматов"), u("Ўткир"), "otkir.toshmatov"}}));

    const std::optional<std::map<QString, QString>> slips = SlipsIn(pdf);
    // The import itself has been checked by now; only the part that needs the PDF's text is
    // skipped.
    if (!slips) GTEST_SKIP() << "pdftotext not installed (poppler-utils)";
    const auto users = UsersByLogin();
    // Three accounts were there and three were made; "ali" was joined to the class without a
    // second account.
    ASSERT_EQ(users.size(), 6u);
    QStringList printed;
    for (const auto& [login, password] : *slips) {
        printed << login;
        ASSERT_TRUE(users.contains(login)) << login.toStdString();
        // The database holds only a hash, so the slip is the one place with the readable password,
        // and checking it against the hash proves that the right one was printed.
        EXPECT_TRUE(data::isHashedPassword(users.at(login)[kParol]));
        EXPECT_TRUE(data::verifyPassword(users.at(login)[kParol], password)) << login.toStdString();
    }
    // "ali" has no slip because his password was not changed. The logins come in alphabetical
    // order from the map, not in the order of the pages.
    EXPECT_EQ(printed, (QStringList{"aziz.karimov2", "malika.orinboyeva", "otkir.toshmatov"}));

    Admin->hide();
    EXPECT_EQ(SignIn("aziz.karimov2", slips->at("aziz.karimov2")),
              users.at("aziz.karimov2")[kId].toInt());
}

TEST_F(ClassesTab, AFaultyListIsRefusedByItsRowAndNothingIsStored) {
    AddClass("7-A");
    const auto users = Rows(u"users");
    // The two lists fail at different steps. The first has a row without a first name, and its
    // heading counts as row 1, so Karimov is in row 3. The second reads well but gives a login
    // that belongs to a student of another name; with no heading its only student is row 1.
    const struct {
        const char* list;
        const char* message;
    } cases[] = {
        {"Familiya;Ism\nTursunov;Bekzod\nKarimov;\n",
         "xato.csv faylida 1 ta xato, hech narsa saqlanmadi:\n3-qator: ism bo'sh"},
        {"Rahimov,Bobur,aziz.karimov\n",
         "Ro'yxat saqlanmadi:\n1-qator: \"aziz.karimov\" logini boshqa o'quvchiniki: Karimov Aziz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        listFile = Save("xato.csv", u(c.list));
        Click(tab->ImportButton);
        EXPECT_EQ(Message(), u(c.message));
        // In the first list Tursunov's row is correct, yet he is not stored either: one faulty row
        // stops the whole list.
        EXPECT_EQ(Rows(u"users"), users);
        EXPECT_TRUE(MemberRows().empty());
        EXPECT_TRUE(suggestedNames.isEmpty());  // no slips asked for
    }
}

TEST_F(ClassesTab, NewPasswordsReplaceTheHashAndAreKeptUntilTheirSlipsAreWritten) {
    AddClass("7-A");
    PickAccount(u("Valiyev Ali — ali"));
    PickAccount(u("Saidova Nodira — nodira"));
    Click(tab->AddMembersButton);
    PickMember("ali");

    // The first file cannot be written: the teacher is asked again, and the second one is.
    const QString pdf = InDir("yangi.pdf");
    // The folder "yoq" does not exist, so writing the first file fails. The second path is in the
    // test's own folder and works.
    slipsFiles = {InDir("yoq/papka.pdf"), pdf};
    // The first yes agrees to new passwords, the second to saving the slips in another place.
    answers = {true, true};
    Click(tab->PasswordsButton);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], u("1 ta o'quvchiga yangi parol berilsinmi? Eski parollari ishlamay "
                              "qoladi, yangilari faqat saqlanadigan kirish varaqalarida bo'ladi."));
    EXPECT_TRUE(questions[1].startsWith(u("1 ta o'quvchiga yangi parol berildi.\n\nVaraqalar")));
    EXPECT_TRUE(questions[1].contains(u("papka.pdf")));
    EXPECT_TRUE(questions[1].endsWith(u("Varaqalarni boshqa joyga saqlaysizmi?")));
    EXPECT_TRUE(Message().contains(QDir::toNativeSeparators(pdf)));
    auto users = UsersByLogin();
    // The old password stops working as soon as the new one is stored, which is why the new one
    // must not be lost when the file cannot be written.
    EXPECT_FALSE(data::verifyPassword(users.at("ali")[kParol], "Olma123"));
    EXPECT_EQ(users.at("nodira")[kParol], "anor");  // not chosen
    // Without the PDF reader only this part is left out; the checks on the questions and the
    // stored passwords still count.
    if (const auto slips = SlipsIn(pdf)) {
        ASSERT_EQ(slips->size(), 1u);
        EXPECT_TRUE(data::verifyPassword(users.at("ali")[kParol], slips->at("ali")));
    }

    // The teacher gives up saving: told the passwords are gone and how to make new ones.
    questions.clear();
    // Both prepared paths are used up, so the chooser gives an empty one. The yes starts the
    // change and the no declines another place for the slips.
    answers = {true, false};
    Click(tab->PasswordsButton);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].contains(u("Parollar hali hech qayerda yozilmagan")));
    EXPECT_TRUE(Message().endsWith(u("\"Parolni yangilash\" bilan ularga yangi parollar bering.")));
    // Giving up does not bring the earlier password back: the stored value has already changed
    // from the copy taken before.
    EXPECT_NE(UsersByLogin().at("ali")[kParol], users.at("ali")[kParol]);
}

#else

// Built only without the PDF writer. Import and new passwords must both stop before they store
// anything, since the passwords could not be handed out. No answers are prepared, so even a
// question would fail the test.
TEST_F(ClassesTab, WithoutThePdfWriterNoAccountOrPasswordIsMade) {
    AddClass("7-A");
    PickAccount(u("Valiyev Ali — ali"));
    Click(tab->AddMembersButton);
    const auto users = Rows(u"users");
    listFile = Save("7-A.csv", u("Tursunov,Bekzod\n"));
    Click(tab->ImportButton);
    EXPECT_TRUE(Message().contains(u("chop etib bo'lmaydi")));
    PickMember("ali");
    Click(tab->PasswordsButton);
    EXPECT_TRUE(Message().contains(u("chop etib bo'lmaydi")));
    EXPECT_EQ(Rows(u"users"), users);
    // Only "ali" is in the class, so the student from the refused list was not added.
    EXPECT_EQ(MemberRows().size(), 1u);
}

#endif

TEST_F(ClassesTab, TheWindowFitsTheScreenAndTabGoesDownEachColumn) {
    const QRect screen = Admin->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(Admin->frameGeometry()));
    EXPECT_GT(Admin->height(), 285 + 200);  // grown for the lists
    AddClass("7-A");
    tab->ClassList->setFocus();
    // The order runs down one column before the next begins. The table and the account list are
    // each a single stop, so Tab has to leave them and not walk through their cells.
    const QWidget* expected[] = {tab->NameEdit,     tab->AddClassButton,  tab->RenameButton,
                                 tab->DeleteButton, tab->ImportButton,    tab->Members,
                                 tab->RemoveButton, tab->PasswordsButton, tab->SearchEdit,
                                 tab->Accounts,     tab->AddMembersButton};
    for (const QWidget* next : expected) {
        // The key goes to whatever has the focus now, so each step starts where the last one ended
        // and a wrong link is reported at its own widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->accessibleName().toStdString();
    }
}

}  // namespace
