// The administrator's sign-in dialog, the administration window's topic and question tabs, the
// settings the dialog reads and the sinov-admin command that writes them.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "accounts/AuthorizationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/LoginUnit.h"
#include "exam/admin_settings.h"
#include "admin_test_support.h"
#include "data/password.h"
#include "data/server_setting.h"
#include "forms_fixture.h"
#include "jet/index.h"
#include "jet/text.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using namespace forms_testing;
using namespace admin_testing;

// The same text is expected for a wrong name, a wrong password and missing settings. Tests compare
// the whole message list with a list of just this text, so a second box for one attempt fails them
// as well.
const QString kRefused = QStringLiteral("Siz noto'g'ri login yoki parol kiritingiz!");
const QString kUser = QStringLiteral("Ustoz");
// Has a capital, an apostrophe, a colon and an inner blank on purpose. The tests derive near
// misses from it: other letter case, a trailing blank, and "Parol'1:", which is what is left when
// the text is cut at the blank.
const QString kPassword = QStringLiteral("Parol'1: so'z");

// ---------------------------------------------------------------------------------------------
// Signing in

// The windows over a scratch database, with the settings read from scratch folders holding a
// system-wide file with the administrator's name and hashed password.
// The settings of file mode: on a server the server holds the administrator (below).
class AdminSignIn : public FormsTest {
protected:
    bool FileOnly() const override { return true; }
    // The base fixture is set up first, then the default administrator is written. Tests that need
    // other settings overwrite or clear this file, and some do so between two sign-ins over the
    // same windows, so the dialog has to read its settings at each sign-in rather than once.
    void SetUp() override {
        FormsTest::SetUp();
        Settings.Write(Settings.SystemFile(0), {{admin_settings::kUsernameKey, kUser},
                                                {admin_settings::kPasswordKey, HashOf(kPassword)}});
    }
    SettingsFolders Settings;
};

// What one sign-in through the test window's "Admin" button showed.
struct SignInOutcome {
    // The fields start as false and are set from timer callbacks. False can therefore mean that
    // the callback did not run at all, which is how a window that did not open and a dialog that
    // did not stay are told.
    bool adminOpened = false;    // the administration window was shown modally
    bool dialogBeneath = false;  // ... with the dialog still on screen under it
    // Taken with isVisibleTo(Main), which tells whether the dimming would show with the test
    // window. It gives the right answer even when the test window itself is not on screen.
    bool dimmedMeanwhile = false;
    bool dialogStayed = false;       // the dialog's showing went on after the submission
    bool dimmedAfterSubmit = false;  // ... with the dimming still on
};

// Presses the test window's "Admin" button, types the entries, submits them with `submit`, and
// leaves the dialog with "x" if it is still open. The administration window, when it opens,
// is closed with its frame's close button.
SignInOutcome SignInThroughAdminButton(const QString& username, const QString& password,
                                       const std::function<void()>& submit) {
    // The sign-in is nested modal loops: AdminClick blocks while the dialog shows, and an accepted
    // submission blocks inside it while the administration window shows. Nothing after those calls
    // runs until the loops end, so the typing, the observing and the closing are queued beforehand
    // as zero-delay events that the loops themselves deliver.
    SignInOutcome seen;
    // Runs inside the administration window's showing, if there is one; stopped with this scope
    // when there is none.
    QTimer inAdmin;
    inAdmin.setSingleShot(true);
    inAdmin.setInterval(0);
    QObject::connect(&inAdmin, &QTimer::timeout, [&] {
        // After a refusal this timer is still pending and fires in the dialog's loop instead. The
        // administration window is not modal then, so nothing is recorded and nothing is closed.
        if (!Admin->IsModal()) return;
        seen.adminOpened = Admin->isVisible();
        seen.dialogBeneath = Login->isVisible();
        seen.dimmedMeanwhile = Main->Shape->isVisibleTo(Main);
        // Comes last because the three values above are true only while the window is up. Closing
        // ends the inner loop, which lets `submit` return in the step queued below.
        Admin->close();
    });
    // Runs only if the dialog's showing goes on after the submission; then leaves with "x".
    QTimer afterSubmit;
    afterSubmit.setSingleShot(true);
    afterSubmit.setInterval(0);
    QObject::connect(&afterSubmit, &QTimer::timeout, [&] {
        // Reached only while the dialog's loop still runs. After an accepted sign-in the dialog is
        // gone, AdminClick returns, and this timer is destroyed with the function before it can
        // fire, leaving both fields false.
        seen.dialogStayed = Login->IsModal() && Login->isVisible();
        seen.dimmedAfterSubmit = Main->Shape->isVisibleTo(Main);
        // Ends the dialog's loop after a refusal. Without it AdminClick would not return and the
        // test would hang.
        Login->SpeedButton1->click();
    });
    // Queued before AdminClick, because that call does not come back until the dialog is left. The
    // entries are typed anew on each sign-in, since the dialog empties its password box when it
    // closes.
    Soon([&] {
        Login->username->setText(username);
        Login->password->setText(password);
        // The order matters: `inAdmin` is started before `submit`, which blocks as long as the
        // administration window is open, and `afterSubmit` after it, so that it cannot fire inside
        // that window's loop and press "x" too early.
        inAdmin.start();
        submit();
        afterSubmit.start();
    });
    Main->AdminClick();
    return seen;
}

// A plain function, so that it can be handed over as the `submit` step or called within a longer
// one.
void ClickKirish() {
    Login->SpeedButton2->click();
}

TEST_F(AdminSignIn, WrongEntriesAreRefusedWithTheMessageAndStayTyped) {
    // The near misses differ from the stored pair by letter case, a blank or a missing part, so
    // trimming, case folding or comparing a prefix would let one of them in. The last case types
    // the stored hash itself, which would pass if the entry were compared with the setting as
    // plain text.
    const struct {
        const char* name;
        QString username, password;
    } cases[] = {
        {"user name in another letter case", QStringLiteral("ustoz"), kPassword},
        {"user name with a leading blank", QStringLiteral(" Ustoz"), kPassword},
        {"user name with a trailing blank", QStringLiteral("Ustoz "), kPassword},
        {"empty user name", QString(), kPassword},
        {"password in another letter case", kUser, QStringLiteral("parol'1: so'z")},
        {"password with a trailing blank", kUser, kPassword + u' '},
        {"start of the password", kUser, QStringLiteral("Parol'1:")},
        {"empty password", kUser, QString()},
        {"both empty", QString(), QString()},
        {"the stored hash typed as the password", kUser, HashOf(kPassword)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read inside the submit step, straight after the refusal. Once the helper has left the
        // dialog with "x" the password box is empty, and a later look could not show that the
        // entries stayed.
        QString keptUser, keptPassword;
        const SignInOutcome seen = SignInThroughAdminButton(c.username, c.password, [&] {
            ClickKirish();
            keptUser = Login->username->text();
            keptPassword = Login->password->text();
        });
        EXPECT_FALSE(seen.adminOpened);
        EXPECT_TRUE(seen.dialogStayed);
        EXPECT_TRUE(seen.dimmedAfterSubmit);
        EXPECT_EQ(keptUser, c.username);
        EXPECT_EQ(keptPassword, c.password);
        EXPECT_EQ(Boxes().messages, QStringList{kRefused});
        // The boxes collect messages across attempts, so the list is emptied here for the next
        // case's comparison with exactly one message.
        Boxes().messages.clear();
        EXPECT_FALSE(Main->Shape->isVisibleTo(Main)) << "\"x\" removes the dimming";
    }
}

TEST_F(AdminSignIn, AcceptedEntriesOpenTheAdministrationWindowOverTheDialog) {
    Authorization->Show();  // the dialog is centred over it
    QRect dialog;
    // Taken while the dialog is on screen. It is hidden by the time the sign-in returns, so the
    // size and the centring are compared further down from this copy.
    Soon([&] { dialog = Login->geometry(); });
    const SignInOutcome seen = SignInThroughAdminButton(kUser, kPassword, ClickKirish);
    EXPECT_TRUE(seen.adminOpened);
    EXPECT_TRUE(seen.dialogBeneath);
    EXPECT_TRUE(seen.dimmedMeanwhile);
    EXPECT_FALSE(seen.dialogStayed);
    // Closing the administration window takes the dimming and the dialog with it.
    EXPECT_FALSE(Admin->isVisible());
    EXPECT_FALSE(Login->isVisible());
    EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
    EXPECT_EQ(dialog.size(), QSize(213, 178));
    EXPECT_EQ(dialog.center(), Authorization->geometry().center());
}

// Both entries are left empty on purpose: if missing settings were read as empty strings, an empty
// name and an empty password would match them and open the window.
TEST_F(AdminSignIn, WithoutSettingsTheDialogRefusesAndStderrSaysWhy) {
    Settings.Clear();
    StderrCapture err;
    const SignInOutcome seen = SignInThroughAdminButton(QString(), QString(), ClickKirish);
    // Only the program's own lines: the headless platform adds some of its own.
    const QStringList lines = err.Take().split(u'\n').filter(QRegularExpression("^sinov: "));
    // One line has to name both missing settings, not one line each. The assertion stops the test
    // here because the next statement takes the first element.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QString& line = lines[0];
    EXPECT_FALSE(seen.adminOpened);
    EXPECT_TRUE(seen.dialogStayed);
    EXPECT_EQ(Boxes().messages, QStringList{kRefused});
    Boxes().messages.clear();
    EXPECT_TRUE(line.contains(admin_settings::kUsernameKey)) << line.toStdString();
    EXPECT_TRUE(line.contains(admin_settings::kPasswordKey)) << line.toStdString();
}

// Which administrator opens the administration window: the installation's whenever its file
// names one, a broken one included; a user's own only where the installation names none.
TEST_F(AdminSignIn, TheInstallationsAdministratorWinsOverAUsersOwn) {
    using Values = SettingsFolders::Values;
    const QString first = QStringLiteral("birinchi"), second = QStringLiteral("ikkinchi");
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    const Values installation{{admin_settings::kUsernameKey, a},
                              {admin_settings::kPasswordKey, HashOf(first)}};
    const Values own{{admin_settings::kUsernameKey, b},
                     {admin_settings::kPasswordKey, HashOf(second)}};
    // The places in this array are what `opens` refers to: 0 is the installation's pair, 1 the
    // user's own, 2 and 3 cross the two. The crossed pairs would succeed if the name were taken
    // from one file and the password from the other.
    const std::pair<QString, QString> attempts[] = {
        {a, first}, {b, second}, {a, second}, {b, first}};
    const struct {
        const char* name;
        Values system, user;
        int opens;                 // the attempt that opens the window; -1 none
        bool userIgnored;          // stderr says once that the user's file is ignored
        QStringList missing;       // each refusal on stderr names these settings
        bool inInstallationsFile;  // ... in the installation's file
    } cases[] = {
        {"the installation's only", installation, {}, 0, false, {}, false},
        {"a user's own only", {}, own, 1, false, {}, false},
        {"both: the installation's wins", installation, own, 0, true, {}, false},
        {"the installation's without a password: no fallback",
         {installation[0]},
         own,
         -1,
         true,
         {admin_settings::kPasswordKey},
         true},
        {"the installation's without a user name: no fallback",
         {installation[1]},
         own,
         -1,
         true,
         {admin_settings::kUsernameKey},
         true},
        {"neither",
         {},
         {},
         -1,
         false,
         {admin_settings::kUsernameKey, admin_settings::kPasswordKey},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFolders folders;  // fresh paths: the ignored file is told once per path
        if (!c.system.empty()) folders.Write(folders.SystemFile(0), c.system);
        if (!c.user.empty()) folders.Write(folders.UserFile(), c.user);
        StderrCapture err;
        // All four attempts run over the same two files and one capture of stderr. That lets the
        // checks below tell a line written once per path from a line written at each refusal.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("attempt " + std::to_string(i));
            const auto& [username, password] = attempts[i];
            EXPECT_EQ(SignInThroughAdminButton(username, password, ClickKirish).adminOpened,
                      i == c.opens);
            EXPECT_EQ(Boxes().messages, i == c.opens ? QStringList{} : QStringList{kRefused});
            Boxes().messages.clear();
        }
        const QStringList lines = err.Take().split(u'\n').filter(QRegularExpression("^sinov: "));
        // Expected once although four sign-ins read the settings. A count of four would mean the
        // notice is repeated at each attempt.
        const QStringList ignored =
            lines.filter(QStringLiteral("ignored: the installation sets the administrator"));
        ASSERT_EQ(ignored.size(), c.userIgnored ? 1 : 0) << lines.join(u'\n').toStdString();
        if (c.userIgnored) {
            EXPECT_TRUE(ignored[0].contains(folders.UserFile()));
        }
        const QStringList refusals = lines.filter(QStringLiteral("sign-in refused"));
        // The two kinds together must account for the program's whole output, so an unexpected
        // line of a third kind fails here.
        EXPECT_EQ(refusals.size() + ignored.size(), lines.size());
        // A refusal is explained on stderr only when a setting is missing. In the first three
        // cases three of the four attempts are refused for wrong entries and leave no line; in the
        // last three cases each of the four attempts leaves one.
        ASSERT_EQ(refusals.size(), c.missing.empty() ? 0 : 4) << lines.join(u'\n').toStdString();
        for (const QString& line : refusals) {
            // Checked in both directions: a missing setting must be named, and one that is present
            // must not be. With only the password missing, for example, a line that also names the
            // user name fails.
            for (const QString& key : {admin_settings::kUsernameKey, admin_settings::kPasswordKey})
                EXPECT_EQ(line.contains(key), c.missing.contains(key)) << line.toStdString();
            // When the installation's file is incomplete, the user's file must not be pointed to,
            // since filling it in would change nothing. When neither file exists, the line names
            // both places.
            EXPECT_EQ(line.contains(folders.UserFile()), !c.inInstallationsFile)
                << line.toStdString();
            EXPECT_TRUE(line.contains(folders.SystemFile(0))) << line.toStdString();
        }
    }
}

TEST_F(AdminSignIn, TheStoredFormDecidesHowThePasswordIsCompared) {
    // Both stored forms compare letter for letter. The plain text has a colon and an apostrophe
    // but must still be taken as plain text, and its near misses change one letter's case or add a
    // trailing blank.
    const struct {
        const char* name;
        QString stored;  // admin/password as the file holds it
        QString entered;
        bool opens;
    } cases[] = {
        {"hashed", HashOf(kPassword), kPassword, true},
        {"hashed, entry in another case", HashOf(kPassword), QStringLiteral("PAROL'1: SO'Z"),
         false},
        {"plain text", QStringLiteral("ochiq:so'z"), QStringLiteral("ochiq:so'z"), true},
        {"plain text, entry in another case", QStringLiteral("ochiq:so'z"),
         QStringLiteral("Ochiq:so'z"), false},
        {"plain text, entry with a blank", QStringLiteral("ochiq:so'z"),
         QStringLiteral("ochiq:so'z "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the fixture's file before each sign-in, so each case also depends on the
        // dialog reading the settings again.
        Settings.Write(Settings.SystemFile(0), {{admin_settings::kUsernameKey, kUser},
                                                {admin_settings::kPasswordKey, c.stored}});
        const SignInOutcome seen = SignInThroughAdminButton(kUser, c.entered, ClickKirish);
        EXPECT_EQ(seen.adminOpened, c.opens);
        EXPECT_EQ(Boxes().messages, c.opens ? QStringList{} : QStringList{kRefused});
        Boxes().messages.clear();
    }
}

TEST_F(AdminSignIn, AHandWrittenFileIsReadAsWritten) {
    // Unquoted, a value with commas (as every hash has) is a list to QSettings.
    const QString hash = HashOf(kPassword);
    // Guards the premise of the first case: with no comma in the hash, QSettings would return a
    // plain string, and the case would pass without testing the list.
    ASSERT_TRUE(hash.contains(u','));
    // QSettings splits an unquoted "bir,ikki" into the list "bir" and "ikki", and converting such
    // a list to a string gives an empty one. The reader has to put the parts together again, or
    // the right password is refused.
    const struct {
        const char* name;
        std::string text;
        QString username, password;
    } cases[] = {
        {"unquoted hash", "[admin]\nusername=Ustoz\npassword=" + hash.toStdString() + "\n", kUser,
         kPassword},
        {"unquoted plain text with a comma", "[admin]\nusername=Ustoz\npassword=bir,ikki\n", kUser,
         QStringLiteral("bir,ikki")},
        {"quoted user name with blanks", "[admin]\nusername=\" Ustoz aka \"\npassword=p\n",
         QStringLiteral(" Ustoz aka "), QStringLiteral("p")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written as raw text, so that the file has exactly the quoting of the case and not that
        // of a settings writer.
        WriteText(Settings.SystemFile(0), c.text);
        EXPECT_TRUE(SignInThroughAdminButton(c.username, c.password, ClickKirish).adminOpened);
    }
}

TEST_F(AdminSignIn, EnterInThePasswordBoxSubmitsAndInTheUserNameBoxDoesNot) {
    const struct {
        const char* name;
        bool inPasswordBox;
        Qt::Key key;
        QString password;
        bool opens;
        QStringList messages;
    } cases[] = {
        {"Return in the password box", true, Qt::Key_Return, kPassword, true, {}},
        {"keypad Enter in the password box", true, Qt::Key_Enter, kPassword, true, {}},
        {"Return in the password box, wrong password",
         true,
         Qt::Key_Return,
         QStringLiteral("x"),
         false,
         {kRefused}},
        {"Return in the user-name box", false, Qt::Key_Return, kPassword, false, {}},
        {"another key in the password box", true, Qt::Key_Left, kPassword, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignInOutcome seen = SignInThroughAdminButton(kUser, c.password, [&] {
            QTest::keyClick(c.inPasswordBox ? Login->password : Login->username, c.key);
        });
        EXPECT_EQ(seen.adminOpened, c.opens);
        EXPECT_EQ(seen.dialogStayed, !c.opens);
        EXPECT_EQ(Boxes().messages, c.messages);
        Boxes().messages.clear();
    }
    EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
}

TEST_F(AdminSignIn, TabReachesTheFlatButtonsAndSpacePressesThem) {
    const struct {
        const char* name;
        // A pointer to the member instead of the button itself; it is applied to the dialog with
        // ->* in the loop.
        QToolButton* TLogin::*button;
        bool opens;
    } cases[] = {
        {"\"Kirish\"", &TLogin::SpeedButton2, true},
        {"\"x\"", &TLogin::SpeedButton1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool reached = false, left = false;
        // The right name and password are typed for both buttons. For "x" this shows that leaving
        // the dialog does not sign in even when the entries would be accepted.
        const SignInOutcome seen = SignInThroughAdminButton(kUser, kPassword, [&] {
            reached = TabTo(Login, Login->*c.button);
            // Space goes to whatever has the focus, so it is sent only after the button was
            // reached. Otherwise another control would get the key and the result would say
            // nothing about the button.
            if (reached) QTest::keyClick(Login->focusWidget(), Qt::Key_Space);
            left = !Main->Shape->isVisibleTo(Main);  // either way out removes the dimming
        });
        EXPECT_TRUE(reached);
        EXPECT_TRUE(left);
        EXPECT_EQ(seen.adminOpened, c.opens);
    }
    EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
}

TEST_F(AdminSignIn, LeavingTheDialogRemovesTheDimmingAndForgetsThePassword) {
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"\"x\"", [] { Login->SpeedButton1->click(); }},
        {"the system's close command", [] { Login->close(); }},
        {"after a sign-in",
         [] {
             // Queued first, because the click on the next line does not return while the
             // administration window is open. The queued step runs in that window's loop and
             // closes it.
             Soon([] { Admin->close(); });
             ClickKirish();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of leaving must end the dialog's loop by itself. Unlike the sign-in helper,
        // this test has no later step that presses "x".
        Soon([&] {
            Login->username->setText(kUser);
            Login->password->setText(kPassword);
            c.leave();
        });
        Main->AdminClick();
        EXPECT_FALSE(Login->isVisible());
        EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
        // The next person opening the dialog finds the name, not the password.
        EXPECT_EQ(Login->username->text(), kUser);
        EXPECT_EQ(Login->password->text(), QString());
    }
}

TEST_F(AdminSignIn, TheDialogIsBuiltAsDesigned) {
    EXPECT_TRUE(Login->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Login->password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Login->Title->text(), QStringLiteral("Kirish"));
    EXPECT_EQ(Login->SpeedButton1->text(), QStringLiteral("x"));
    EXPECT_EQ(Login->SpeedButton2->text(), QStringLiteral("Kirish"));
    EXPECT_EQ(Login->top->Fill(), QColor(0x41, 0xDE, 0x7D));
    // Laid out from the outside in: the inner containers take their size from the dialog, and the
    // controls in them take theirs from the containers. In the opposite order the inner controls
    // would be placed by sizes that are then changed.
    fmx::realign(Login);
    fmx::realign(Login->top);
    fmx::realign(Login->Layout1);
    fmx::realign(Login->Layout2);
    // The numbers add up to the dialog's 213 by 178: the boxes are 20 + 173 + 20 wide, the
    // password box starts at 81 + 61 - 25 = 117, at the foot of Layout1, and Layout2 fills the
    // rest from 142 to 142 + 36 = 178, centred as 69 + 75 + 69.
    const struct {
        const char* name;
        QWidget* control;
        QRect bounds;  // in the dialog's client area
    } cases[] = {
        {"top", Login->top, {0, 0, 213, 41}},
        {"Title", Login->Title, {20, 0, 120, 41}},
        {"SpeedButton1", Login->SpeedButton1, {213 - 5 - 32, 5, 32, 31}},
        {"Layout1", Login->Layout1, {0, 81, 213, 61}},
        {"username", Login->username, {20, 81, 173, 25}},
        {"password", Login->password, {20, 81 + 61 - 25, 173, 25}},
        {"Layout2", Login->Layout2, {69, 142, 75, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The controls sit in nested containers, so their own positions are relative to those.
        // Mapping the origin to the dialog makes them comparable with the table.
        const QRect r(c.control->mapTo(Login, QPoint()), c.control->size());
        EXPECT_EQ(r, c.bounds);
    }
}

// ---------------------------------------------------------------------------------------------
// The administration window

// On a school's server the server holds the administrator: the dialog connects as the role
// typed, and the administration window works over that connection until it closes.
class AdminSignInOnServer : public FormsTest {
protected:
    bool OnServer() const override { return true; }
    void SetUp() override {
        FormsTest::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function. Without
        // this check the code would go on and try to connect to a server that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        pg::Connection owner(ServerConninfo());
        // Roles belong to the whole PostgreSQL server, not to one database, so an earlier test may
        // have left them. A role that exists is kept with the password it has; the tests rely on
        // that being the one given here.
        for (const auto& [role, password] : {std::pair{roles.admin, std::string("ustoz:1")},
                                             std::pair{roles.student, std::string("o'quvchi")}})
            if (!pg::roleExists(owner, role)) pg::createLoginRole(owner, role, password);
        // Runs after the loop because rights can be granted only to roles that exist, and it runs
        // whether the roles were made here or found.
        pg::grantRights(owner, roles);
    }
    pg::Roles roles;
};

TEST_F(AdminSignInOnServer, OnlyTheAdministratorRoleWithItsPasswordOpensTheWindow) {
    // The student case is the telling one: that name and password are a valid login on the server,
    // so being able to connect is not enough, and the role itself must be the administrator's.
    const struct {
        const char* id;
        std::string user;
        QString password;
        bool opens;
    } cases[] = {
        {"administrator role", roles.admin, "ustoz:1", true},
        {"wrong password", roles.admin, "ustoz", false},
        {"empty password", roles.admin, "", false},
        {"student role, its own password", roles.student, "o'quvchi", false},
        {"no such role", "nobody", "ustoz:1", false},
        {"empty user name", "", "ustoz:1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SignInOutcome seen =
            SignInThroughAdminButton(QString::fromStdString(c.user), c.password, ClickKirish);
        EXPECT_EQ(seen.adminOpened, c.opens);
        EXPECT_EQ(
            Boxes().messages,
            c.opens ? QStringList{} : QStringList{"Siz noto'g'ri login yoki parol kiritingiz!"});
        Boxes().messages.clear();
    }
}

// Uses its own timer and not the sign-in helper, because the work has to happen while the
// administration window is open, and the helper would close it at once.
TEST_F(AdminSignInOnServer, TheWindowWritesOverTheAdministratorsConnectionAndClosesIt) {
    bool ownConnection = false;
    QTimer inAdmin;
    inAdmin.setSingleShot(true);
    inAdmin.setInterval(0);
    QObject::connect(&inAdmin, &QTimer::timeout, [&] {
        if (!Admin->IsModal()) return;
        Admin->Topics->Edit1->setText("Fizika");
        Admin->Topics->Button1->click();
        // Noted before the window closes, as the query has no connection afterwards. It must be
        // another one than the test window's, or the topic would have been written with the wrong
        // role.
        ownConnection =
            Admin->Query->Connection() && Admin->Query->Connection() != Main->Connection;
        Admin->close();
    });
    Soon([&] {
        Login->username->setText(QString::fromStdString(roles.admin));
        Login->password->setText("ustoz:1");
        inAdmin.start();
        ClickKirish();
    });
    Main->AdminClick();
    EXPECT_TRUE(ownConnection);
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu Qo'shildi"});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"Tema"), std::vector<QStringList>{{"Fizika"}});
    EXPECT_EQ(Admin->Query->Connection(), nullptr);  // closed with the window
}

class AdminWindow : public FormsTest {
protected:
    // The first two topics differ only in their first letter's case, so acting on a topic by a
    // loose match of its name would hit the wrong row. The first question and the only record
    // belong to the second one, "matematika". The third has an apostrophe and a colon, which
    // matter in SQL text and parameters.
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text("Matematika")}, {text("matematika")}, {text("Ona tili: so'z")}});
        Insert(db, u"Mytable",
               {{null, text("2+2?"), text("4"), text("5"), text("3"), text("22"), text("4"),
                 text("matematika")},
                {null, text("So'z turkumi?"), text("ot"), text("fe'l"), text("sifat"), text("son"),
                 text("ot"), text("Ona tili: so'z")}});
        Insert(db, u"users",
               {{null, text("ali"), text("1"), text("Ali"), text("Aliyev"), text("a@b")}});
        Insert(db, u"records", {{whole(1), text("matematika"), whole(1)}});
    }

    // Takes the four tables at once, so that a test can show that a change to one of them left the
    // others alone.
    Tables Snapshot() const {
        return {Rows(u"Tema"), Rows(u"Mytable"), Rows(u"users"), Rows(u"records")};
    }

    // Shows the window (not modally) so that it has its geometry and takes clicks.
    void ShowAdmin() {
        Admin->Show();
        QCoreApplication::processEvents();
    }
    // Sends a real click to the header strip, which also reaches the header of the tab already
    // selected. It needs ShowAdmin first, since the click is aimed at the middle of the header's
    // rectangle.
    void ClickHeader(int index) {
        QTabBar* bar = Admin->TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

TEST_F(AdminWindow, StartsOnTheFirstTabWithItsQueryClosedAndItsListsEmpty) {
    EXPECT_EQ(Admin->TabControl1->currentIndex(), 0);
    EXPECT_FALSE(Admin->Query->Active());
    for (QComboBox* list :
         {Admin->Topics->ComboBox1, Admin->Topics->ComboBox2, Admin->Questions->TemaBox,
          Admin->Questions->ComboBox5, Admin->Questions->ComboBox3,
          static_cast<QComboBox*>(Admin->Questions->QuestionDelete)})
        EXPECT_EQ(Items(list), QStringList{}) << list->objectName().toStdString();
    // These two lists start with one placeholder entry but nothing selected, so the placeholder
    // cannot be taken for an answer.
    for (QComboBox* list : {static_cast<QComboBox*>(Admin->Questions->Answer),
                            static_cast<QComboBox*>(Admin->Questions->answerEdit)}) {
        EXPECT_EQ(Items(list), QStringList{QStringLiteral("Answer")});
        EXPECT_EQ(list->currentIndex(), -1);
    }
    ShowAdmin();
    ClickHeader(0);  // the first header lists nothing
    EXPECT_FALSE(Admin->Query->Active());
}

// The number of headers is read from the strip, so a further tab does not break the test: headers
// past the end of the text list are checked for place and width only.
TEST_F(AdminWindow, EveryHeaderSharesTheStripAndTheWindowIsSizeable) {
    ShowAdmin();
    QTabBar* bar = Admin->TabControl1->tabBar();
    const int tabs = bar->count();
    // The designed six first, then the tabs beside them; the window is as wide as all the
    // headers at their design size, so no header hides behind a scroll arrow.
    ASSERT_GE(tabs, 7);
    // Kept inside a screen narrower than the headers (this one is 800 wide), then widened.
    EXPECT_LE(Admin->frameGeometry().width(), Admin->screen()->availableGeometry().width());
    Admin->resize(107 * tabs, 285);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Admin->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(Admin->minimumSize(), Admin->maximumSize());
    const QStringList texts{"Mavzu qo'shish", "O'zgartirish", "Mavzu o'chirish",
                            "Savol qo'shish", "O'zgartirish", "Savol o'chirish",
                            "Sozlamalar",     "Hisobot",      "Savollar banki"};
    EXPECT_EQ(bar->font().family(), QStringLiteral("Calibri"));
    EXPECT_EQ(bar->font().pixelSize(), 15);
    for (int i = 0; i < tabs; ++i) {
        if (i < texts.size()) {
            EXPECT_EQ(bar->tabText(i), texts[i]);
        }
        EXPECT_EQ(bar->tabRect(i), QRect(107 * i, 0, 107, 49)) << i;
    }
    // Widening must share the new width out evenly. With nine tabs the strip is 9 * 150 = 1350
    // wide and the last header ends at 1349, because QRect::right is the left edge plus the width
    // minus one.
    Admin->resize(150 * tabs, 285);
    QCoreApplication::processEvents();
    for (int i = 0; i < tabs; ++i) EXPECT_EQ(bar->tabRect(i).width(), 150) << i;
    EXPECT_EQ(bar->tabRect(tabs - 1).right(), 150 * tabs - 1);
}

TEST_F(AdminWindow, AHeaderListsOnEveryClickAlsoWhenItsTabIsSelected) {
    ShowAdmin();
    ClickHeader(1);
    EXPECT_EQ(Admin->TabControl1->currentIndex(), 1);
    EXPECT_EQ(Items(Admin->Topics->ComboBox1),
              (QStringList{"Matematika", "matematika", "Ona tili: so'z"}));
    // Added behind the window's back, so that a fresh listing can be told from the old one by its
    // length: three entries before, four after.
    Insert(u"Tema", {{text("Fizika")}});
    QTest::mouseClick(Admin->TabItem2, Qt::LeftButton);  // inside the page: no listing
    EXPECT_EQ(Items(Admin->Topics->ComboBox1).size(), 3);
    // The tab is already selected, so its index does not change and Qt sends no currentChanged. A
    // listing tied to that signal would miss this click and still show three topics.
    ClickHeader(1);
    EXPECT_EQ(Items(Admin->Topics->ComboBox1),
              (QStringList{"Matematika", "matematika", "Ona tili: so'z", "Fizika"}));

    const struct {
        int header;
        QComboBox* list;
        QStringList items;
    } cases[] = {
        {2, Admin->Topics->ComboBox2, {"Matematika", "matematika", "Ona tili: so'z", "Fizika"}},
        {3, Admin->Questions->TemaBox, {"Matematika", "matematika", "Ona tili: so'z", "Fizika"}},
        {4, Admin->Questions->ComboBox5, {"Matematika", "matematika", "Ona tili: so'z", "Fizika"}},
        {5, Admin->Questions->QuestionDelete, {"2+2?", "So'z turkumi?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ClickHeader(c.header);
        EXPECT_EQ(Items(c.list), c.items);
        EXPECT_EQ(c.list->currentIndex(), -1);
    }
}

TEST_F(AdminWindow, AddingATopicAddsOneRowAndNothingElse) {
    // Blanks only, an empty name and a name that exists already are taken too: Tema has no key on
    // this file, unlike in the IndexedTopics tests below, where the engine refuses a duplicate.
    const QString names[] = {"Fizika", "Ona tili: so'z", "   ", "Tarix \"qadimgi\"", "matematika",
                             ""};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Taken anew for each name, because the rows added by earlier names stay. The expected
        // table is this one with the new row at its end.
        const Tables before = Snapshot();
        Admin->Topics->Edit1->setText(name);
        Admin->Topics->Button1->click();
        EXPECT_EQ(Boxes().messages, QStringList{"Mavzu Qo'shildi"});
        Boxes().messages.clear();
        EXPECT_EQ(Admin->Topics->Edit1->text(), QString());
        Tables expected = before;
        expected.tema.push_back({name});
        EXPECT_EQ(Snapshot(), expected);
    }
}

// One topic of a pair that differs only in letter case, or one with apostrophes and a colon.
struct TopicCase {
    // Becomes the last part of the test's name, so it may have only letters, digits and
    // underscores, as gtest demands.
    const char* id;
    int chosen;           // in the listing "Matematika", "matematika", "Ona tili: so'z"
    // Left empty in the deletion cases, which do not read it.
    const char* newName;  // for a rename
    QStringList tema;     // the column afterwards
};

// gtest finds this function by the argument's type and prints the short id in its reports; without
// it the struct would be printed as raw bytes.
void PrintTo(const TopicCase& c, std::ostream* os) {
    *os << c.id;
}

// gtest builds a new fixture for each parameter, so each case starts from the rows of Fill and the
// places in `chosen` stay valid.
class AdminTopicRename : public AdminWindow, public testing::WithParamInterface<TopicCase> {};

TEST_P(AdminTopicRename, ChangesTheChosenRowOnly) {
    const TopicCase& c = GetParam();
    const Tables before = Snapshot();
    Admin->Topics->TabItem2Click();
    Admin->Topics->ComboBox1->setCurrentIndex(c.chosen);
    Admin->Topics->Edit2->setText(QString::fromUtf8(c.newName));
    Admin->Topics->Button2->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu nomi o'zgartirildi"});
    Boxes().messages.clear();
    // Compared as sorted lists, so that the check does not depend on where the renamed row comes
    // back in a listing.
    EXPECT_EQ(Sorted(Snapshot().tema), Sorted(AsRows(c.tema)));
    EXPECT_EQ(Snapshot().Others(), before.Others());
    EXPECT_EQ(Sorted(Items(Admin->Topics->ComboBox1)), Sorted(c.tema));
    EXPECT_EQ(Admin->Topics->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Admin->Topics->Edit2->text(), QString::fromUtf8(c.newName));
    Admin->Topics->Button2->click();  // no choice any more: nothing
    EXPECT_EQ(Boxes().messages, QStringList{});
    EXPECT_EQ(Sorted(Snapshot().tema), Sorted(AsRows(c.tema)));
}

// If the row were found by its name without regard to case, renaming place 1 to "Geometriya" would
// give two rows of that name and lose "Matematika". The last case goes the other way: "matematika"
// becomes a second "Matematika", which is allowed here.
INSTANTIATE_TEST_SUITE_P(
    Topics, AdminTopicRename,
    testing::Values(
        TopicCase{"FirstOfACasePair", 0, "Algebra", {"Algebra", "matematika", "Ona tili: so'z"}},
        TopicCase{
            "SecondOfACasePair", 1, "Geometriya", {"Matematika", "Geometriya", "Ona tili: so'z"}},
        TopicCase{"ApostrophesAndColons",
                  2,
                  "Adabiyot: she'r",
                  {"Matematika", "matematika", "Adabiyot: she'r"}},
        TopicCase{"ToBlanksOnly", 1, "  ", {"Matematika", "  ", "Ona tili: so'z"}},
        TopicCase{"ToTheOtherOfThePair",
                  1,
                  "Matematika",
                  {"Matematika", "Matematika", "Ona tili: so'z"}}),
    [](const auto& info) { return std::string(info.param.id); });

class AdminTopicDelete : public AdminWindow, public testing::WithParamInterface<TopicCase> {};

TEST_P(AdminTopicDelete, RemovesTheChosenRowOnly) {
    const TopicCase& c = GetParam();
    const Tables before = Snapshot();
    Admin->Topics->TabItem3Click();
    Admin->Topics->ComboBox2->setCurrentIndex(c.chosen);
    Admin->Topics->Button3->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu o'chirildi"});
    Boxes().messages.clear();
    EXPECT_EQ(Sorted(Snapshot().tema), Sorted(AsRows(c.tema)));
    EXPECT_EQ(Snapshot().Others(), before.Others());
    // Unlike after a rename, the order is checked as well: what is left keeps its order in the new
    // listing. The choice is gone, so the second press further down has nothing to delete.
    EXPECT_EQ(Items(Admin->Topics->ComboBox2), c.tema);
    EXPECT_EQ(Admin->Topics->ComboBox2->currentIndex(), -1);
    Admin->Topics->Button3->click();
    EXPECT_EQ(Boxes().messages, QStringList{});
    EXPECT_EQ(Sorted(Snapshot().tema), Sorted(AsRows(c.tema)));
}

INSTANTIATE_TEST_SUITE_P(
    Topics, AdminTopicDelete,
    testing::Values(TopicCase{"FirstOfACasePair", 0, "", {"matematika", "Ona tili: so'z"}},
                    TopicCase{"SecondOfACasePair", 1, "", {"Matematika", "Ona tili: so'z"}},
                    TopicCase{"ApostrophesAndColons", 2, "", {"Matematika", "matematika"}}),
    [](const auto& info) { return std::string(info.param.id); });

// The topic tabs on a file made as `sinov-db create --indexed` makes it: Tema keyed by the
// topic's name, so every topic written goes into that key, and a name the key already holds
// (in another letter case, or with trailing spaces) is refused by the engine.
class IndexedTopics : public AdminWindow {
protected:
    void MakeDatabase(const std::filesystem::path& file) override {
        jet::Database::create(file, sinov::indexedApplicationTables());
    }
    void Fill(jet::Database& db) override {
        // The first two names look alike but are different keys: one is in Latin letters, the
        // other in Cyrillic. Changing one must leave the other, and the question below belongs to
        // the Cyrillic one.
        Insert(db, u"Tema", {{text("Matematika")}, {text("Математика")}, {text("Ona tili: so'z")}});
        Insert(db, u"Mytable",
               {{null, text("2+2?"), text("4"), text("5"), text("3"), text("22"), text("4"),
                 text("Математика")}});
        Insert(db, u"users",
               {{null, text("ali"), text("1"), text("Ali"), text("Aliyev"), text("a@b")}});
        Insert(db, u"records", {{whole(1), text("Математика"), whole(1)}});
    }

    // The whole file, for checking that a refused write changed nothing at all, including the
    // parts that hold the key and that a comparison of rows would not show.
    std::vector<unsigned char> FileBytes() const {
        return testing_support::readFile(DatabasePath());
    }
    // Opens the file afresh and read-only, and compares the indexes of each table with its rows.
    // Each problem is reported as its own failure, so one run shows them all.
    void ExpectSound() const {
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
        for (const auto& table : db->tableNames())
            for (const auto& problem : jet::verifyIndexes(*db, db->table(table)))
                ADD_FAILURE() << jet::toUtf8(table) << ": " << problem;
    }
    // The assertion leaves this helper only, not the test that called it. An item that is not in
    // the list clears the choice, and the failure names the item.
    void Choose(QComboBox* list, const QString& item) {
        list->setCurrentIndex(list->findText(item));
        ASSERT_GE(list->currentIndex(), 0) << item.toStdString();
    }
};

TEST_F(IndexedTopics, AddingRenamingAndDeletingKeepTheKeyTrue) {
    const Tables before = Snapshot();
    // Each name has to get a correct entry in the key: the first has the Uzbek turned comma and
    // the second a plain apostrophe, and the others bring a long dash, Cyrillic letters beyond the
    // Russian alphabet, and accented Latin letters.
    const QStringList added{"Oʻzbekiston tarixi", "O'zbek", "Tabiiy fanlar — 5-sinf", "ўқғҳё",
                            "Crème brûlée, naïve"};
    for (const QString& name : added) {
        Admin->Topics->Edit1->setText(name);
        Admin->Topics->Button1->click();
        EXPECT_EQ(Boxes().messages, QStringList{"Mavzu Qo'shildi"}) << name.toStdString();
        Boxes().messages.clear();
    }
    Admin->Topics->TabItem2Click();
    Choose(Admin->Topics->ComboBox1, "Математика");
    Admin->Topics->Edit2->setText("Algebra");
    Admin->Topics->Button2->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu nomi o'zgartirildi"});
    Boxes().messages.clear();
    Admin->Topics->TabItem3Click();
    Choose(Admin->Topics->ComboBox2, "O'zbek");
    Admin->Topics->Button3->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu o'chirildi"});
    Boxes().messages.clear();

    // Three topics and five added make eight; the rename replaces one and the deletion removes
    // one, which leaves seven. The question keeps the old topic name, so the other tables are as
    // before.
    EXPECT_EQ(Sorted(Snapshot().tema),
              Sorted(AsRows({"Matematika", "Algebra", "Ona tili: so'z", "Oʻzbekiston tarixi",
                             "Tabiiy fanlar — 5-sinf", "ўқғҳё", "Crème brûlée, naïve"})));
    EXPECT_EQ(Snapshot().Others(), before.Others());
    ExpectSound();
}

TEST_F(IndexedTopics, ANameTheKeyHoldsIsRefusedInTheErrorBoxAndNothingIsWritten) {
    if (OnServer()) GTEST_SKIP() << "a file's case: the engine's own refusal";
    // The name of a case is also the value the error must quote, exactly as typed. The first
    // collides with the Cyrillic topic by letter case, the second with the Latin one by its
    // trailing spaces, and the third is a rename that collides with another row's name.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"МАТЕМАТИКА",
         [] {
             Admin->Topics->Edit1->setText("МАТЕМАТИКА");
             Admin->Topics->Button1->click();
         }},
        {"Matematika  ",
         [] {
             Admin->Topics->Edit1->setText("Matematika  ");
             Admin->Topics->Button1->click();
         }},
        {"ona tili: SO'Z",
         [this] {
             Admin->Topics->TabItem2Click();
             Choose(Admin->Topics->ComboBox1, "Matematika");
             Admin->Topics->Edit2->setText("ona tili: SO'Z");
             Admin->Topics->Button2->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = FileBytes();
        c.act();
        EXPECT_EQ(Boxes().messages, QStringList{});
        // Fatal, because the loop below reads the first error.
        ASSERT_EQ(Boxes().errors.size(), 1);
        for (const QString& part : {QStringLiteral("Tema"), QStringLiteral("PrimaryKey"),
                                    QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.name))})
            EXPECT_TRUE(Boxes().errors[0].contains(part))
                << Boxes().errors[0].toStdString() << "\nlacks: " << part.toStdString();
        Boxes().errors.clear();
        // Compared inside EXPECT_TRUE, so that a failure prints this one sentence and not two
        // dumps of the file.
        EXPECT_TRUE(FileBytes() == before) << "the file changed";
    }
    // The window goes on: a new name is added.
    Admin->Topics->Edit1->setText("Kimyo");
    Admin->Topics->Button1->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu Qo'shildi"});
    Boxes().messages.clear();
    EXPECT_EQ(Sorted(Snapshot().tema),
              Sorted(AsRows({"Matematika", "Математика", "Ona tili: so'z", "Kimyo"})));
    ExpectSound();
}

TEST_F(AdminWindow, AClickWithoutAChoiceDoesNothing) {
    // The first case has to stay first: the later ones run the query, and after that the state in
    // which nothing has been listed cannot be had again in this window.
    const struct {
        const char* name;
        std::function<void()> list;
        QPushButton* button;
    } cases[] = {
        {"rename, never listed", [] {}, Admin->Topics->Button2},
        {"rename, listed", [] { Admin->Topics->TabItem2Click(); }, Admin->Topics->Button2},
        {"delete topic", [] { Admin->Topics->TabItem3Click(); }, Admin->Topics->Button3},
        {"add question", [] { Admin->Questions->TabItem4Click(); }, Admin->Questions->Add},
        {"change question", [] { Admin->Questions->TabItem5Click(); },
         Admin->Questions->EditButton},
        {"delete question", [] { Admin->Questions->TabItem6Click(); }, Admin->Questions->Delete},
    };
    // With a new name typed, the missing choice is what stops the two rename cases, not an empty
    // box.
    Admin->Topics->Edit2->setText(QStringLiteral("Yangi"));
    const Tables before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.list();
        c.button->click();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(AdminWindow, ATopicListNoLongerInTheQueryIsNotActedOn) {
    // Lists reach the query by place; once another tab has re-run it, the place means nothing.
    const struct {
        const char* name;
        // `choose` lists and picks a row, and `meanwhile` makes the shared query hold other rows.
        // In the first case place 1 meant the topic "matematika", but after the other tab's
        // listing the query's row 1 is the question "So'z turkumi?".
        std::function<void()> choose, meanwhile;
        QPushButton* button;
    } cases[] = {
        {"rename after the delete tab listed",
         [] {
             Admin->Topics->TabItem2Click();
             Admin->Topics->ComboBox1->setCurrentIndex(1);
         },
         [] { Admin->Questions->TabItem6Click(); }, Admin->Topics->Button2},
        {"delete after a topic was added",
         [] {
             Admin->Topics->TabItem3Click();
             Admin->Topics->ComboBox2->setCurrentIndex(0);
         },
         [] {
             Admin->Topics->Edit1->setText(QStringLiteral("Kimyo"));
             Admin->Topics->Button1Click();
         },
         Admin->Topics->Button3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        c.meanwhile();
        // Drops what `meanwhile` itself reported, such as the message about the added topic, so
        // that the check at the end sees only what the button did.
        Boxes().messages.clear();
        // Taken after `meanwhile`, because adding a topic is part of the second case and must not
        // count as a change made by the refused button.
        const Tables before = Snapshot();
        c.button->click();
        EXPECT_EQ(Snapshot(), before);
        ASSERT_EQ(Boxes().errors.size(), 1);
        EXPECT_TRUE(Boxes().errors[0].contains(QStringLiteral("list it again")))
            << Boxes().errors[0].toStdString();
        Boxes().errors.clear();
        EXPECT_EQ(Boxes().messages, QStringList{});
    }
}

TEST_F(AdminWindow, RenamedTopicsQuestionsKeepTheOldNameAndLeaveTheTestWindow) {
    Admin->Topics->TabItem2Click();
    Admin->Topics->ComboBox1->setCurrentIndex(1);  // "matematika", which has the question "2+2?"
    Admin->Topics->Edit2->setText(QStringLiteral("Algebra"));
    Admin->Topics->Button2Click();
    Boxes().messages.clear();

    // Place 7 is the question's topic, after the id, the text, four options and the answer. It is
    // a copy of the name and not a link to the Tema row, so the rename does not reach it.
    EXPECT_EQ(Rows(u"Mytable")[0][7], QStringLiteral("matematika"));
    Admin->Questions->TabItem6Click();
    EXPECT_TRUE(Items(Admin->Questions->QuestionDelete).contains(QStringLiteral("2+2?")));
    Main->LoadTopics();
    const QStringList offered = Items(Main->TemaBox);
    EXPECT_FALSE(offered.contains(QStringLiteral("matematika")));
    // The new name can be chosen but has no questions, since none of them carries it; the test
    // window therefore shows no cards.
    Main->TemaBox->setCurrentIndex(static_cast<int>(offered.indexOf(QStringLiteral("Algebra"))));
    EXPECT_TRUE(Main->Cards.empty());
}

TEST_F(AdminWindow, ClosingHidesTheDimmingAndTheWindowKeepsEverythingForTheNextOpening) {
    Admin->Questions->TabItem4Click();
    Admin->Questions->TemaBox->setCurrentIndex(2);
    Admin->TabControl1->setCurrentIndex(3);
    Admin->Topics->Edit1->setText(QStringLiteral("yozilgan"));
    // Kept to show that closing neither closes the query nor changes its statement, so that the
    // lists on the tabs still belong to its rows at the next opening.
    const QString statement = Admin->Query->SQL.Text();

    const struct {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"frame's close button", [] { Admin->close(); }},
        {"Close()", [] { Admin->Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown by hand, because the window is opened directly here and not through the test
        // window's button, and the closing must have something to hide.
        Main->Shape->show();
        bool shown = false;
        Soon([&] {
            shown = Admin->isVisible();
            c.close();
        });
        // Returns once the queued step has closed the window. The second case opens the same
        // window again, so the kept values have then outlived one closing already.
        Admin->ShowModal();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
        EXPECT_EQ(Admin->TabControl1->currentIndex(), 3);
        EXPECT_EQ(Admin->Topics->Edit1->text(), QStringLiteral("yozilgan"));
        EXPECT_EQ(Admin->Questions->TemaBox->currentText(), QStringLiteral("Ona tili: so'z"));
        EXPECT_TRUE(Admin->Query->Active());
        EXPECT_EQ(Admin->Query->SQL.Text(), statement);
    }
}

// ---------------------------------------------------------------------------------------------
// Questions

class AdminQuestions : public AdminWindow {
protected:
    // The rows get the ids 1 to 6 in this order. The options carry the row's number, so a load
    // from the wrong "Savol" shows at once, even though rows 1 and 3 have the same text. The
    // fourth text has a stored line break, and the last question's topic is not in Tema.
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text("Tarix")}, {text("Fizika")}});
        Insert(db, u"Mytable",
               {{null, text("Savol"), text("1a"), text("1b"), text("1c"), text("1d"), text("1a"),
                 text("Tarix")},
                {null, text("savol"), text("2a"), text("2b"), text("2c"), text("2d"), text("2b"),
                 text("Tarix")},
                {null, text("Savol"), text("3a"), text("3b"), text("3c"), text("3d"), text("3c"),
                 text("Tarix")},
                {null, text("Ikki\r\nqator"), text("4a"), text("4b"), text("4c"), text("4d"),
                 text("4d"), text("Tarix")},
                {null, text("Kuch?"), text("N"), text("J"), text("W"), text("Pa"), text("N"),
                 text("Fizika")},
                {null, text("Yetim savol"), text("x"), text("y"), text("z"), text("w"), text("x"),
                 text("Eski")}});
    }

    // Tab 4 filled as the administrator fills it: topic, text, the four options typed, then the
    // answer picked from the list.
    void FillAddTab(const QString& topic, const QString& question, const QStringList& options,
                    int answer) {
        Admin->Questions->TabItem4Click();
        Admin->Questions->TemaBox->setCurrentIndex(
            static_cast<int>(Items(Admin->Questions->TemaBox).indexOf(topic)));
        Admin->Questions->question->setPlainText(question);
        QLineEdit* boxes[] = {Admin->Questions->A, Admin->Questions->B, Admin->Questions->C,
                              Admin->Questions->D};
        // The options are committed before the answer is picked, because a changed option rebuilds
        // the answer list and drops the choice.
        for (int i = 0; i < 4; ++i) Type(boxes[i], options[i]);
        Admin->Questions->Answer->setCurrentIndex(answer);
    }

    // Tab 5: the topic and the question chosen, which loads it.
    void Load(const QString& topic, int question) {
        // Picks the question by its place in the topic's list. Listing the topics again first also
        // clears what an earlier load had chosen.
        Admin->Questions->TabItem5Click();
        Admin->Questions->ComboBox5->setCurrentIndex(
            static_cast<int>(Items(Admin->Questions->ComboBox5).indexOf(topic)));
        Admin->Questions->ComboBox3->setCurrentIndex(question);
    }

    // Tab 5: the topic chosen, then the question with that id.
    void LoadId(const QString& topic, int id) {
        Admin->Questions->TabItem5Click();
        Admin->Questions->ComboBox5->setCurrentIndex(
            static_cast<int>(Items(Admin->Questions->ComboBox5).indexOf(topic)));
        // The entries carry the question's id as their data, which tells two questions of the same
        // text apart and stays right when an earlier row has been deleted.
        Admin->Questions->ComboBox3->setCurrentIndex(Admin->Questions->ComboBox3->findData(id));
    }

    // The order is that of the stored columns: the text, then options A to D. Callers use mid(1)
    // to get the four options that the answer list must offer.
    QStringList Loaded() const {
        return {Admin->Questions->QuestionEdit->toPlainText(), Admin->Questions->AEdit->text(),
                Admin->Questions->BEdit->text(), Admin->Questions->CEdit->text(),
                Admin->Questions->DEdit->text()};
    }
};

TEST_F(AdminQuestions, TheAnswerListOffersTheFourCommittedOptionTexts) {
    ShowAdmin();
    Admin->TabControl1->setCurrentIndex(3);
    // The cases are steps of one session, not independent checks: each starts from the boxes and
    // the choice the one before it left, so they cannot be reordered or run alone.
    const struct {
        const char* name;
        std::function<void()> act;
        QStringList items;
        int choice;  // afterwards
    } cases[] = {
        {"typing without committing changes nothing",
         [] { QTest::keyClicks(Admin->Questions->A, "5"); },
         {"Answer"},
         -1},
        {"Enter commits",
         [] { QTest::keyClick(Admin->Questions->A, Qt::Key_Return); },
         {"5", "", "", ""},
         -1},
        {"leaving the box commits",
         [] {
             QTest::keyClicks(Admin->Questions->B, "5");
             // The event is sent directly to the box, so the step does not depend on the window
             // really having the keyboard focus on the test's platform.
             QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
             QCoreApplication::sendEvent(Admin->Questions->B, &leave);
         },
         {"5", "5", "", ""},
         -1},
        {"an answer is picked",
         [] { Admin->Questions->Answer->setCurrentIndex(1); },
         {"5", "5", "", ""},
         1},
        {"Enter with the text unchanged keeps it",
         [] { QTest::keyClick(Admin->Questions->A, Qt::Key_Return); },
         {"5", "5", "", ""},
         1},
        {"a changed option clears it",
         [] { Type(Admin->Questions->D, "6'"); },
         {"5", "5", "", "6'"},
         -1},
        {"picked again",
         [] { Admin->Questions->Answer->setCurrentIndex(3); },
         {"5", "5", "", "6'"},
         3},
        {"opening the list rebuilds it",
         [] {
             Admin->Questions->A->setText(
                 QStringLiteral("7"));  // set by the program: reported at once
             // A choice is made first, so that the -1 expected afterwards proves that opening the
             // list rebuilt it and did not just leave it unchosen.
             Admin->Questions->Answer->setCurrentIndex(2);
             QTest::mouseClick(Admin->Questions->Answer, Qt::LeftButton);
             Admin->Questions->Answer->hidePopup();
         },
         {"7", "5", "", "6'"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(Items(Admin->Questions->Answer), c.items);
        EXPECT_EQ(Admin->Questions->Answer->currentIndex(), c.choice);
    }
}

TEST_F(AdminQuestions, AddingStoresTheQuestionAndEmptiesTheBoxes) {
    // Line ends are stored as CR LF, so "a\n\nb\n" becomes "a\r\n\r\nb\r\n", with the empty lines
    // kept. Qt's plain text of a document turns a no-break space into a blank, which the last case
    // would show. The answer is stored as text, so picking the second of two equal options stores
    // the same "5" as the first.
    const struct {
        const char* name;
        QString question;
        QStringList options;
        int answer;
        QString storedQuestion, storedAnswer;
    } cases[] = {
        {"apostrophes and colons",
         "Qaysi so'z to'g'ri: bo'l yoki bo'p?",
         {"bo'l", "bo'p", "a:b", ":"},
         0,
         "Qaysi so'z to'g'ri: bo'l yoki bo'p?",
         "bo'l"},
        {"blanks only", "   ", {" ", "  ", "   ", "    "}, 2, "   ", "   "},
        {"the same option twice, second picked", "2+3?", {"5", "5", "6", "7"}, 1, "2+3?", "5"},
        {"several lines",
         "Birinchi qator\nIkkinchi qator",
         {"a", "b", "c", "d"},
         3,
         "Birinchi qator\r\nIkkinchi qator",
         "d"},
        {"an empty line inside and at the end",
         "a\n\nb\n",
         {"a", "b", "c", "d"},
         3,
         "a\r\n\r\nb\r\n",
         "d"},
        {"no-break space kept",
         QString::fromUtf16(u"100\u00A0km"),
         {"a", "b", "c", "d"},
         0,
         QString::fromUtf16(u"100\u00A0km"),
         "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tables before = Snapshot();
        FillAddTab(QStringLiteral("Fizika"), c.question, c.options, c.answer);
        Admin->Questions->Add->click();
        EXPECT_EQ(Boxes().messages, QStringList{"Malumot qo'shildi"});
        Boxes().messages.clear();

        const Tables after = Snapshot();
        // Fatal, because the new row is taken from the end of the table; with no row added, an old
        // question would be compared.
        ASSERT_EQ(after.mytable.size(), before.mytable.size() + 1);
        QStringList added = after.mytable.back();
        added.removeFirst();  // the id the database gave it
        const QStringList stored =
            QStringList{c.storedQuestion} + c.options + QStringList{c.storedAnswer, "Fizika"};
        EXPECT_EQ(added, stored);
        EXPECT_EQ(after.tema, before.tema);
        EXPECT_EQ(after.users, before.users);
        EXPECT_EQ(after.records, before.records);

        EXPECT_EQ(Admin->Questions->question->toPlainText(), QString());
        for (QLineEdit* box :
             {Admin->Questions->A, Admin->Questions->B, Admin->Questions->C, Admin->Questions->D})
            EXPECT_EQ(box->text(), QString());
        // Empty altogether, without even the placeholder it had at the start. The topic is what
        // stays, so that the next question can be added under it.
        EXPECT_EQ(Admin->Questions->Answer->count(), 0);
        EXPECT_EQ(Admin->Questions->TemaBox->currentText(), QStringLiteral("Fizika"));
    }
}

TEST_F(AdminQuestions, AddingWithAValueMissingDoesNothing) {
    const struct {
        const char* name;
        // Takes one thing away from a tab that is otherwise complete, so a case fails only if that
        // one missing value is overlooked. Changing an option or opening the list counts too,
        // because both drop the chosen answer.
        std::function<void()> spoil;
    } cases[] = {
        {"no topic", [] { Admin->Questions->TemaBox->setCurrentIndex(-1); }},
        {"no question text", [] { Admin->Questions->question->clear(); }},
        {"option A empty", [] { Type(Admin->Questions->A, ""); }},
        {"option D empty", [] { Type(Admin->Questions->D, ""); }},
        {"no answer picked", [] { Admin->Questions->Answer->setCurrentIndex(-1); }},
        {"an option changed after the answer was picked",
         [] { Type(Admin->Questions->B, "boshqa"); }},
        {"the list opened again after the answer was picked",
         [] {
             Admin->Questions->Answer->showPopup();
             Admin->Questions->Answer->hidePopup();
         }},
    };
    const Tables before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillAddTab(QStringLiteral("Tarix"), QStringLiteral("Yangi savol"), {"a", "b", "c", "d"}, 0);
        c.spoil();
        // Read after the spoiling step, since what must survive the refused press is what the
        // boxes held at that moment.
        const QStringList typed{Admin->Questions->A->text(), Admin->Questions->B->text(),
                                Admin->Questions->C->text(), Admin->Questions->D->text()};
        Admin->Questions->Add->click();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(QStringList({Admin->Questions->A->text(), Admin->Questions->B->text(),
                               Admin->Questions->C->text(), Admin->Questions->D->text()}),
                  typed);
    }
}

TEST_F(AdminQuestions, ChoosingATopicListsItsQuestionsAndChoosingOneLoadsThatVeryRow) {
    Admin->Questions->TabItem5Click();
    Admin->Questions->ComboBox5->setCurrentIndex(0);  // Tarix
    EXPECT_EQ(Items(Admin->Questions->ComboBox3),
              (QStringList{"Savol", "savol", "Savol", "Ikki\r\nqator"}));
    EXPECT_EQ(Admin->Questions->ComboBox3->currentIndex(), -1);
    EXPECT_EQ(Loaded(), (QStringList{"", "", "", "", ""}));  // choosing a topic loads nothing

    const struct {
        int chosen;
        QStringList loaded;
    } cases[] = {
        {1, {"savol", "2a", "2b", "2c", "2d"}},  // differs from the first only in case
        {2, {"Savol", "3a", "3b", "3c", "3d"}},  // the same text as the first
        {0, {"Savol", "1a", "1b", "1c", "1d"}},
        {3, {"Ikki\nqator", "4a", "4b", "4c", "4d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Puts a choice in place before loading, so that the check for none afterwards proves that
        // the load cleared it.
        Admin->Questions->answerEdit->setCurrentIndex(0);
        Admin->Questions->ComboBox3->setCurrentIndex(c.chosen);
        EXPECT_EQ(Loaded(), c.loaded);
        // The list is filled from the loaded options straight away, without one of them being
        // committed first.
        EXPECT_EQ(Items(Admin->Questions->answerEdit), c.loaded.mid(1));
        EXPECT_EQ(Admin->Questions->answerEdit->currentIndex(), -1)
            << "the stored answer is not preselected";
    }
}

// One question of Tarix's: of a pair that differs only in letter case, of two equal texts, or
// one of several lines.
struct QuestionCase {
    const char* id;
    int chosen;         // in its list (Tarix's questions on tab 5, all questions on tab 6)
    // An index from 0 into the table as read, used to work out the expected rows. It equals
    // `chosen` in the cases given, since Tarix's questions come first in the file.
    int row;            // its place in the file
    // This and the stored text are left empty in the deletion cases, which use only the places.
    const char* typed;  // the new text, as typed into the memo
    const char* stored;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.id;
}

class AdminQuestionChange : public AdminQuestions,
                            public testing::WithParamInterface<QuestionCase> {};

TEST_P(AdminQuestionChange, WritesIntoTheLoadedRowOnly) {
    const QuestionCase& c = GetParam();
    const Tables before = Snapshot();
    Load(QStringLiteral("Tarix"), c.chosen);
    Admin->Questions->QuestionEdit->setPlainText(QString::fromUtf8(c.typed));
    // B and D get the same text, and the fourth entry of the answer list is picked. The columns
    // are id, text, a, b, c, d, answer and topic, so places 3, 5 and 6 of the expected row change
    // together.
    Type(Admin->Questions->BEdit, "o'n: 10");
    Type(Admin->Questions->DEdit, "o'n: 10");
    Admin->Questions->answerEdit->setCurrentIndex(3);
    Admin->Questions->EditButton->click();
    EXPECT_EQ(Boxes().messages, QStringList{"Malumot o'zgartirildi!"});
    Boxes().messages.clear();

    Tables expected = before;
    QStringList& row = expected.mytable[static_cast<std::size_t>(c.row)];
    row[1] = QString::fromUtf8(c.stored);
    row[3] = row[5] = row[6] = QStringLiteral("o'n: 10");  // b, d and the answer
    EXPECT_EQ(Snapshot(), expected);
    // A successful change lists the topics again with none chosen, which is why the second press
    // below finds nothing to write.
    EXPECT_EQ(Items(Admin->Questions->ComboBox5), (QStringList{"Tarix", "Fizika"}));
    EXPECT_EQ(Admin->Questions->ComboBox5->currentIndex(), -1);
    Admin->Questions->EditButton->click();  // no topic chosen any more
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(Boxes().messages, QStringList{});
}

// The last case changes no text: the memo gives back "\n" where the file has "\r\n", and writing
// must restore it, or the question would change just by being saved.
INSTANTIATE_TEST_SUITE_P(
    Questions, AdminQuestionChange,
    testing::Values(QuestionCase{"SecondOfACasePair", 1, 1, "Savol: qaysi yil?",
                                 "Savol: qaysi yil?"},
                    QuestionCase{"SecondOfTwoEqualTexts", 2, 2, "Boshqa so'z", "Boshqa so'z"},
                    QuestionCase{"FirstOfTwoEqualTexts", 0, 0, "Birinchi", "Birinchi"},
                    QuestionCase{"SeveralLines", 3, 3, "Uch\nqator\nendi", "Uch\r\nqator\r\nendi"},
                    QuestionCase{"TextKept", 3, 3, "Ikki\nqator", "Ikki\r\nqator"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(AdminQuestions, ChangingWithAValueMissingDoesNothing) {
    // The order inside the steps matters. The empty option is committed before the answer is
    // picked, so that only the option is missing; in the last case the answer is picked first, so
    // that the change takes it away. The first step is empty because loading leaves no answer
    // chosen.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"no answer picked", [] {}},
        {"empty question text",
         [] {
             Admin->Questions->QuestionEdit->clear();
             Admin->Questions->answerEdit->setCurrentIndex(0);
         }},
        {"an empty option",
         [] {
             Type(Admin->Questions->CEdit, "");
             Admin->Questions->answerEdit->setCurrentIndex(0);
         }},
        {"an option changed after the answer was picked",
         [] {
             Admin->Questions->answerEdit->setCurrentIndex(0);
             Type(Admin->Questions->AEdit, "boshqa");
         }},
    };
    const Tables before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(QStringLiteral("Fizika"), 0);
        c.spoil();
        Admin->Questions->EditButton->click();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(AdminQuestions, AQuestionGoneSinceItWasLoadedIsReportedAndNothingIsWritten) {
    const struct {
        const char* name;
        int id;
        std::function<void(TADOQuery&)> meanwhile;  // another program, on the loaded row
    } cases[] = {
        {"deleted", 2, [](TADOQuery& q) { q.Delete(); }},
        {"its text changed", 3,
         [](TADOQuery& q) {
             q.Edit();
             q.FieldValues[QStringLiteral("question")] = QStringLiteral("Boshqa");
             q.Post();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Found by id and not by place: the first case deletes question 2, and after that question
        // 3 has moved up in the topic's list.
        LoadId(QStringLiteral("Tarix"), c.id);
        Admin->Questions->answerEdit->setCurrentIndex(0);
        {
            // Lives in its own block, so that the other program's connection is closed before the
            // tables are read and the button is pressed.
            AnotherConnection other(*Main->Connection);
            other.query.SQL.setText(QStringLiteral("SELECT * FROM Mytable"));
            other.query.Open();
            // Fatal, because the step that follows deletes or edits the row the query stands on,
            // which must be the loaded one.
            ASSERT_TRUE(other.query.Locate(QStringLiteral("id"), c.id, {}));
            c.meanwhile(other.query);
        }
        const Tables before = Snapshot();
        Admin->Questions->EditButton->click();
        EXPECT_EQ(Snapshot(), before);
        ASSERT_EQ(Boxes().errors.size(), 1);
        // A question whose text has changed counts as gone too, although its id still exists, so
        // the other program's text is not overwritten.
        EXPECT_TRUE(Boxes().errors[0].contains(QStringLiteral("no longer in the database")))
            << Boxes().errors[0].toStdString();
        Boxes().errors.clear();
        EXPECT_EQ(Boxes().messages, QStringList{});
    }
}

TEST_F(AdminQuestions, TheDeleteListHoldsEveryQuestionAsStoredWhenOpened) {
    ShowAdmin();
    ClickHeader(5);
    const QStringList all{"Savol", "savol", "Savol", "Ikki\r\nqator", "Kuch?", "Yetim savol"};
    EXPECT_EQ(Items(Admin->Questions->QuestionDelete),
              all);  // "Yetim savol"'s topic does not exist
    // A choice is made so that the re-reading can be seen to drop it; its place might mean another
    // question in the new list.
    Admin->Questions->QuestionDelete->setCurrentIndex(4);
    Insert(u"Mytable", {{null, text("Yangi"), text("a"), text("b"), text("c"), text("d"), text("a"),
                         text("Fizika")}});
    QTest::mouseClick(Admin->Questions->QuestionDelete,
                      Qt::LeftButton);  // opening the list re-reads it
    EXPECT_EQ(Items(Admin->Questions->QuestionDelete), all + QStringList{"Yangi"});
    EXPECT_EQ(Admin->Questions->QuestionDelete->currentIndex(), -1);
    Admin->Questions->QuestionDelete->hidePopup();
}

class AdminQuestionDelete : public AdminQuestions,
                            public testing::WithParamInterface<QuestionCase> {};

TEST_P(AdminQuestionDelete, RemovesTheChosenRowOnlyWithoutAMessage) {
    const QuestionCase& c = GetParam();
    const Tables before = Snapshot();
    Admin->Questions->TabItem6Click();
    Admin->Questions->QuestionDelete->setCurrentIndex(c.chosen);
    Admin->Questions->Delete->click();
    Tables expected = before;
    // Removes exactly the chosen row from the expected table, so the order of the rest is checked
    // too, and the list must then show the texts of those rows.
    expected.mytable.erase(expected.mytable.begin() + c.row);
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(Items(Admin->Questions->QuestionDelete), ColumnOf(expected.mytable, 1));
    EXPECT_EQ(Admin->Questions->QuestionDelete->currentIndex(), -1);
    EXPECT_EQ(Boxes().messages, QStringList{});
}

// The last case deletes a question whose topic is not in Tema; tab 6 lists by question and not by
// topic, so it can still be reached.
INSTANTIATE_TEST_SUITE_P(Questions, AdminQuestionDelete,
                         testing::Values(QuestionCase{"SecondOfACasePair", 1, 1, "", ""},
                                         QuestionCase{"SecondOfTwoEqualTexts", 2, 2, "", ""},
                                         QuestionCase{"FirstOfTwoEqualTexts", 0, 0, "", ""},
                                         QuestionCase{"TopicGone", 5, 5, "", ""}),
                         [](const auto& info) { return std::string(info.param.id); });

// After the other tab's listing the query's row 1 is the topic "Fizika". Acting on the place alone
// would delete a topic in place of the question.
TEST_F(AdminQuestions, AQuestionListNoLongerInTheQueryIsNotActedOn) {
    Admin->Questions->TabItem6Click();
    Admin->Questions->QuestionDelete->setCurrentIndex(1);
    Admin->Topics->TabItem2Click();  // the query re-run on another tab: the place in the list means
                                     // nothing now
    const Tables before = Snapshot();
    Admin->Questions->Delete->click();
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(Boxes().errors.size(), 1);
    EXPECT_TRUE(Boxes().errors[0].contains(QStringLiteral("list it again")));
    Boxes().errors.clear();
}

TEST_F(AdminQuestions, AnAddedQuestionIsAnsweredInTheTestWindowAndInTheFile) {
    if (OnServer()) GTEST_SKIP() << "a file's case: what mdb-export reads of it";
    // Both options with the answer's text are right.
    FillAddTab(QStringLiteral("Fizika"), QStringLiteral("Tezlik birligi: qaysi?"),
               {"m/s", "kg", "m/s", "N"}, 0);
    Admin->Questions->AddClick();
    Boxes().messages.clear();

    Main->TemaBox->setCurrentIndex(
        static_cast<int>(Items(Main->TemaBox).indexOf(QStringLiteral("Fizika"))));
    // One card for "Kuch?", which was in the file, and one for the question just added. Fatal,
    // because both cards are used below.
    ASSERT_EQ(Main->Cards.size(), 2u);
    TTestF* card = Main->Cards[1];
    EXPECT_EQ(card->question->text(), QStringLiteral("Tezlik birligi: qaysi?"));
    // Options A and C both read "m/s", and A was picked as the answer. An answer is judged by its
    // text, so C must count as right just as A does; it is clicked first so that A cannot have set
    // the result.
    for (TRadioButton* option : {card->C, card->A}) {
        option->click();
        EXPECT_TRUE(card->Correct) << option->Text().toStdString();
    }
    card->B->click();
    EXPECT_FALSE(card->Correct);
    // Puts the right answer back after the wrong one. With the other card right as well, the
    // record ends with 2.
    card->C->click();
    Main->Cards[0]->A->click();  // "N": right
    Main->checkClick();
    EXPECT_EQ(Rows(u"records").back(), (QStringList{"0", "Fizika", "2"}));

    const std::optional<QString> csv = MdbExport(DatabasePath(), QStringLiteral("Mytable"));
    if (!csv) {
        // Without the tool the last check cannot run. On a build server that is a failure, so that
        // the check does not drop out unnoticed; elsewhere the test is skipped at this point,
        // after the checks above have run.
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "mdb-export (mdbtools) is not installed";
        GTEST_SKIP() << "mdb-export (mdbtools) is not installed";
    }
    EXPECT_TRUE(csv->contains(QStringLiteral(
        "\"Tezlik birligi: qaysi?\",\"m/s\",\"kg\",\"m/s\",\"N\",\"m/s\",\"Fizika\"")))
        << csv->toStdString();
}

// sinov-admin's password at the dialog (sinov-admin itself: tests/tools/sinov_admin_test.cpp).
class SinovAdminAndTheDialog : public AdminSignIn {};

TEST_F(SinovAdminAndTheDialog, TheCommandsPasswordOpensTheAdministrationWindow) {
    // The fixture has written an installation file, which would win over the user's own; it has to
    // go before the first half can be tested.
    Settings.Clear();
    // A demo set-up: the installation names nobody, so a user's own file counts.
    ASSERT_EQ(RunSinovAdmin({"--user", "set", "Boshqa"}, "ikkinchi\n", "022").exitCode, 0);
    EXPECT_TRUE(
        SignInThroughAdminButton(QStringLiteral("Boshqa"), QStringLiteral("ikkinchi"), ClickKirish)
            .adminOpened);
    // Once the installation names one, only its password opens the window.
    ASSERT_EQ(RunSinovAdmin({"set", "Bosh ustoz"}, "Yangi'parol:1\n", "022").exitCode, 0);
    // The same pair that opened the window a moment ago is now refused. The user's file is still
    // there, but the installation's has taken over, so the command's two targets follow the same
    // rule as files written by hand.
    EXPECT_FALSE(
        SignInThroughAdminButton(QStringLiteral("Boshqa"), QStringLiteral("ikkinchi"), ClickKirish)
            .adminOpened);
    EXPECT_EQ(Boxes().messages, QStringList{kRefused});
    Boxes().messages.clear();
    // The command read the password from a line, and the dialog takes it without the line end; the
    // apostrophe, the colon and the blank in the name must come through the settings file
    // unchanged.
    EXPECT_TRUE(SignInThroughAdminButton(QStringLiteral("Bosh ustoz"),
                                         QStringLiteral("Yangi'parol:1"), ClickKirish)
                    .adminOpened);
}

}  // namespace
