// The administration window's "Sozlamalar" tab: a topic's exam options set, refused, carried
// along with the topic's name, and applied by the test window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <tuple>

#include "admin/AdminUnit.h"
#include "admin/OptionsTab.h"
#include "admin_test_support.h"
#include "forms_fixture.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using admin_testing::Items;
using admin_testing::MdbExport;

// A server lists a changed row last, where the file keeps its place.
std::vector<QStringList> Sorted(std::vector<QStringList> rows) {
    // QStringList compares element by element, so the first column, the topic, decides the order.
    // Rows that come back as "Ona tili", "Algebra" and rows already in the other order then match
    // the same expected list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Fixture that opens the administration window on its settings tab by a real click. Tests fill the
// widgets with Pick() and Set(), press Save() and compare the stored rows. Boxes() gathers
// messages until they are cleared, so a test that compares the whole list must first clear what
// earlier steps left there.
class SettingsTab : public forms_testing::DemoFormsTest {
protected:
    void SetUp() override {
        DemoFormsTest::SetUp();
        if (OnServer()) {  // a server's owner adds them; a file gets them when first needed
            pg::Connection c(ServerConninfo());
            pg::addOwnTables(c);
        }
        Admin->Show();
        // Handles the pending show and layout events first, because the click below is aimed at
        // the rectangle the tab header has by then.
        QCoreApplication::processEvents();
        QTabBar* bar = Admin->TabControl1->tabBar();
        // Looked up by page rather than by number, so this click survives a change in the order of
        // the tabs.
        const int index = Admin->TabControl1->indexOf(Admin->SettingsTab);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void TearDown() override {
        Admin->hide();
        DemoFormsTest::TearDown();
    }
    TOptionsTab& Tab() { return *Admin->Settings; }
    // An unknown topic gives index -1, which deselects instead of failing. Picking the topic that
    // is already current emits no change signal, so a test that wants the stored values shown
    // again has to pick another topic in between.
    void Pick(const QString& topic) {
        Tab().TemaBox->setCurrentIndex(Tab().TemaBox->findText(topic));
    }
    // Only fills the widgets; nothing is stored before Save(). Count and minutes are text so that
    // tests can also enter what is not a number.
    void Set(bool shuffleQuestions, bool shuffleOptions, const QString& count,
             const QString& minutes, bool review) {
        Tab().ShuffleQuestions->setChecked(shuffleQuestions);
        Tab().ShuffleOptions->setChecked(shuffleOptions);
        Tab().QuestionCount->setText(count);
        Tab().Minutes->setText(minutes);
        Tab().Review->setChecked(review);
    }
    void Save() { QTest::mouseClick(Tab().Save, Qt::LeftButton); }
    // Opens the file separately and read-only, so the answer comes from what was written, not from
    // the window. Only meaningful when the database is a file, hence the OnServer() checks around
    // its uses.
    bool FileHasOptionsTable() const {
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
        return db->hasTable(u"sinov_options");
    }
};

TEST_F(SettingsTab, OptionsAreStoredShownAgainAndAppliedToTheStudentsTest) {
    EXPECT_EQ(Items(Tab().TemaBox), (QStringList{"Matematika", "Ona tili", "Tabiatshunoslik"}));
    if (!OnServer()) {
        EXPECT_FALSE(FileHasOptionsTable());
    }
    Pick("Matematika");
    EXPECT_EQ(Tab().QuestionCount->text(), "0");  // a topic without a row: nothing set
    // The blanks around the 3 are deliberate: the row below must hold a plain "3".
    Set(true, true, " 3 ", "1", false);
    Save();
    EXPECT_EQ(Boxes().messages, QStringList{"Sozlamalar saqlandi"});
    Boxes().messages.clear();
    // The table is added to the file in the same write as the row.
    EXPECT_EQ(Rows(u"sinov_options"),
              (std::vector<QStringList>{{"Matematika", "true", "true", "3", "1", "false"}}));
    // Another topic shows nothing set; coming back shows what was stored; saving again changes
    // the one row.
    Pick("Ona tili");
    EXPECT_FALSE(Tab().ShuffleQuestions->isChecked());
    EXPECT_EQ(Tab().Minutes->text(), "0");
    Pick("Matematika");
    EXPECT_TRUE(Tab().ShuffleQuestions->isChecked());
    EXPECT_EQ(Tab().QuestionCount->text(), "3");
    // Changes one flag only. The single row expected below shows that the second save replaced the
    // first instead of adding to it.
    Tab().ShuffleOptions->setChecked(false);
    Save();
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"sinov_options"),
              (std::vector<QStringList>{{"Matematika", "true", "false", "3", "1", "false"}}));

    // The student's test: three of five, a new draw at each sitting, stored once at time-out.
    Admin->hide();
    // A fixed seed makes the draws the same in every run, so the comparison of two sittings below
    // cannot fail by chance now and then.
    QRandomGenerator random(7);
    qint64 now = 0;
    Main->Random = &random;
    // The window reads its clock through this lambda, which refers to the local variable:
    // assigning `now` moves time without waiting.
    Main->MonotonicMs = [&] { return now; };
    Main->UserId = 3;
    Main->TemaBox->setCurrentIndex(0);
    ASSERT_EQ(Main->Cards.size(), 3u);
    auto shown = [] {
        QStringList q;
        for (const TTestF* card : Main->Cards) q << card->question->text();
        return q;
    };
    const QStringList first = shown();
    // Going to another topic and back starts a second sitting; setting index 0 while it is current
    // would change nothing.
    Main->TemaBox->setCurrentIndex(1);
    Main->TemaBox->setCurrentIndex(0);
    EXPECT_NE(shown(), first);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 01:00");
    // The limit is 1 minute and the sitting began at 0, so 60'000 ms is exactly its end. The tick
    // at 61'000 comes after the time-out and must not store the result again.
    now = 60'000;
    Main->CountdownTimer();
    now = 61'000;
    Main->CountdownTimer();
    EXPECT_EQ(Rows(u"records").size(), 1u);
    const auto attempts = Rows(u"sinov_attempts");
    // Two sittings were begun but one row is expected: the one left by changing topic is not
    // recorded.
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0][4], "3");     // questions shown
    EXPECT_EQ(attempts[0][7], "true");  // timed out
    // One row for each question shown, although none was answered.
    EXPECT_EQ(Rows(u"sinov_answers").size(), 3u);
    EXPECT_EQ(Main->result->text(), "Siz 3tadan 0ta to'g'ri ishladingiz");

    // What Access would find: an independent reader reads the new tables of the file.
    if (OnServer()) return;
    const std::pair<const char*, qsizetype> tables[] = {
        {"sinov_options", 1}, {"sinov_attempts", 1}, {"sinov_answers", 3}};
    for (const auto& [table, rows] : tables) {
        const std::optional<QString> csv = MdbExport(DatabasePath(), QString::fromLatin1(table));
        if (!csv) {
            // Without the tool the check would silently drop out, so CI fails where a developer's
            // machine only skips.
            if (qEnvironmentVariableIsSet("CI")) FAIL() << "mdb-export (mdbtools) is not installed";
            GTEST_SKIP() << "mdb-export (mdbtools) is not installed";
        }
        // The header line counts too: 3 answers make 4 line ends.
        EXPECT_EQ(csv->count(u'\n'), 1 + rows) << table << "\n" << csv->toStdString();
    }
}

TEST_F(SettingsTab, ANumberThatIsNotAWholeNumberOfZeroOrMoreIsRefused) {
    Pick("Ona tili");
    // Each pair has one bad value beside a valid 0, so a refusal can only come from that field.
    for (const auto& [count, minutes] : std::vector<std::pair<QString, QString>>{
             {"-1", "0"}, {"0", "-5"}, {"uch", "0"}, {"2.5", "0"}, {"", "0"}, {"0", "10 daqiqa"}}) {
        SCOPED_TRACE((count + " / " + minutes).toStdString());
        Set(true, false, count, minutes, false);
        Save();
        EXPECT_EQ(Boxes().messages,
                  QStringList{"Savollar soni va vaqt 0 yoki undan katta butun son bo'lishi kerak"});
        Boxes().messages.clear();
    }
    // SetUp() has already added the table on a server, so there it must be empty; in a file it
    // must not even exist.
    if (OnServer()) {
        EXPECT_TRUE(Rows(u"sinov_options").empty());
    } else {
        EXPECT_FALSE(FileHasOptionsTable());  // nothing written at all
    }
}

TEST_F(SettingsTab, RenamingATopicTakesItsOptionsAlongAndDeletingItDeletesThem) {
    // The two topics get different values, so a rename or a delete that touched the wrong row
    // would show.
    Pick("Matematika");
    Set(false, false, "2", "0", true);
    Save();
    Pick("Ona tili");
    Set(true, false, "0", "5", false);
    Save();
    Boxes().messages.clear();

    QTabBar* bar = Admin->TabControl1->tabBar();
    // Tabs 1 and 2, counted from 0, are where a topic is renamed and deleted. These are fixed
    // positions, so a tab inserted before them would misdirect the clicks.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    Admin->Topics->ComboBox1->setCurrentIndex(Admin->Topics->ComboBox1->findText("Matematika"));
    Admin->Topics->Edit2->setText("Algebra");
    Admin->Topics->Button2Click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu nomi o'zgartirildi"});
    Boxes().messages.clear();
    EXPECT_EQ(Sorted(Rows(u"sinov_options")),
              (std::vector<QStringList>{{"Algebra", "false", "false", "2", "0", "true"},
                                        {"Ona tili", "true", "false", "0", "5", "false"}}));

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    Admin->Topics->ComboBox2->setCurrentIndex(Admin->Topics->ComboBox2->findText("Ona tili"));
    Admin->Topics->Button3Click();
    EXPECT_EQ(Boxes().messages, QStringList{"Mavzu o'chirildi"});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"sinov_options"),
              (std::vector<QStringList>{{"Algebra", "false", "false", "2", "0", "true"}}));
    EXPECT_EQ(Sorted(Rows(u"Tema")), (std::vector<QStringList>{{"Algebra"}, {"Tabiatshunoslik"}}));
}

TEST_F(SettingsTab, AGradeScaleIsSavedWithTheOptionsRefusedOutOfOrderAndFollowsItsTopic) {
    Pick("Matematika");
    EXPECT_FALSE(Tab().Grading->isChecked());
    EXPECT_EQ(Tab().Five->text(), "86");  // the school's usual scale until one is set
    EXPECT_FALSE(Tab().Five->isEnabled());
    Save();  // options alone: a file gets no table for a scale that is off
    if (!OnServer()) {
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
        EXPECT_FALSE(db->hasTable(u"sinov_grading"));
    }
    Boxes().messages.clear();

    Tab().Grading->setChecked(true);
    EXPECT_TRUE(Tab().Three->isEnabled());
    // Each case breaks one rule: five too high, five below four (80 < 81), four below three (50 <
    // 56), a negative, a word, an empty field.
    for (const auto& [five, four, three] : std::vector<std::tuple<QString, QString, QString>>{
             {"101", "71", "56"}, {"80", "81", "56"}, {"86", "50", "56"}, {"86", "71", "-1"},
             {"86", "yetmish", "56"}, {"86", "71", ""}}) {
        SCOPED_TRACE((five + " " + four + " " + three).toStdString());
        Tab().Five->setText(five);
        Tab().Four->setText(four);
        Tab().Three->setText(three);
        Save();
        // Must stop here on failure, since the next line reads the first message.
        ASSERT_EQ(Boxes().messages.size(), 1);
        EXPECT_TRUE(Boxes().messages[0].startsWith("Baholash chegaralari"));
        Boxes().messages.clear();
    }
    // Nothing refused was stored; a server, which has the table, keeps the scale off as saved.
    if (OnServer())
        EXPECT_EQ(Rows(u"sinov_grading"),
                  (std::vector<QStringList>{{"Matematika", "false", "86", "71", "56"}}));
    else
        EXPECT_FALSE(
            jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly)->hasTable(u"sinov_grading"));

    Tab().Five->setText("90");
    Tab().Four->setText("75");
    Tab().Three->setText("75");  // equal thresholds are allowed: then no 3 is given
    Save();
    EXPECT_EQ(Boxes().messages, QStringList{"Sozlamalar saqlandi"});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"sinov_grading"),
              (std::vector<QStringList>{{"Matematika", "true", "90", "75", "75"}}));
    // Visiting a topic without a scale resets the widgets, so what appears on return was read back
    // from the database.
    Pick("Ona tili");
    EXPECT_FALSE(Tab().Grading->isChecked());
    Pick("Matematika");
    EXPECT_TRUE(Tab().Grading->isChecked());
    EXPECT_EQ(Tab().Four->text(), "75");

    QTabBar* bar = Admin->TabControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    Admin->Topics->ComboBox1->setCurrentIndex(Admin->Topics->ComboBox1->findText("Matematika"));
    Admin->Topics->Edit2->setText("Algebra");
    Admin->Topics->Button2Click();
    EXPECT_EQ(Rows(u"sinov_grading"),
              (std::vector<QStringList>{{"Algebra", "true", "90", "75", "75"}}));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    Admin->Topics->ComboBox2->setCurrentIndex(Admin->Topics->ComboBox2->findText("Algebra"));
    Admin->Topics->Button3Click();
    EXPECT_TRUE(Rows(u"sinov_grading").empty());
    // Not cleared between the two steps, so this checks both messages and their order.
    EXPECT_EQ(Boxes().messages, (QStringList{"Mavzu nomi o'zgartirildi", "Mavzu o'chirildi"}));
    Boxes().messages.clear();
}

}  // namespace
