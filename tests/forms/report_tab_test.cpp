// The administration window's report tab: what it reads through the window's connection is
// what the database holds (on a server too), classes and grades included; "Ochish" hands a
// fresh page to the browser and "Saqlash" writes the kind of file the name asks for; its texts
// stand out from their ground. Browser and save box are replaced.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <functional>

#include "../report/class_tables.h"
#include "../report/small_class.h"
#include "admin/AdminUnit.h"
#include "admin/ReportTab.h"
#include "forms_fixture.h"
#include "report/write.h"
#include "support/attempt_tables.h"

namespace {

using forms_testing::text;

// Replaces a seam of the tab for the test's lifetime.
template <class Seam>
class Replaced {
public:
    Replaced(Seam& seam, Seam replacement) : seam_(seam), previous_(seam) {
        seam_ = std::move(replacement);
    }
    ~Replaced() { seam_ = previous_; }

private:
    Seam& seam_;
    Seam previous_;
};

QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// WCAG's contrast ratio of two colours: 1 for the same, 21 for black on white.
double Contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far what `draw(true)` adds to `w`'s picture stands out from the ground under it: the
// pixels that differ from the picture with `draw(false)` are its, and the one that stands out
// most is its core (the rest are edges blended into the ground). 1 when it adds nothing.
double DrawnContrast(QWidget* w, const std::function<void(bool)>& draw) {
    draw(false);
    const QImage ground = w->grab().toImage();
    draw(true);
    const QImage drawn = w->grab().toImage();
    double most = 1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != ground.pixel(x, y))
                most = std::max(most, Contrast(drawn.pixelColor(x, y), ground.pixelColor(x, y)));
    return most;
}

class ReportTab : public forms_testing::FormsTest {
protected:
    void MakeDatabase(const std::filesystem::path& file) override {
        auto db = jet::Database::create(file, sinov::applicationTables());
        testing_support::addAttemptTables(*db);
    }
    void Fill(jet::Database& db) override {
        testing_support::writeReportRows(db, report_test::smallClass());
    }
    // What the database holds: the server's copy of the file brings the attempts along.
    report::Rows Stored() const { return report_test::smallClass(); }
    TReportTab& Tab() { return *Admin->ReportTab; }
    void ShowTab() {
        Admin->Show();
        QCoreApplication::processEvents();
        QTabBar* bar = Admin->TabControl1->tabBar();
        const int index = Admin->TabControl1->indexOf(Tab().parentWidget());
        ASSERT_EQ(bar->tabText(index), "Hisobot");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QStringList Topics() {
        QStringList out;
        for (int i = 0; i < Tab().Topics->count(); ++i)
            out << Tab().Topics->item(i)->text() +
                       (Tab().Topics->item(i)->checkState() == Qt::Checked ? "*" : "");
        return out;
    }
    void Check(const QString& topic) {
        for (int i = 0; i < Tab().Topics->count(); ++i)
            if (Tab().Topics->item(i)->text() == topic)
                Tab().Topics->item(i)->setCheckState(Qt::Checked);
    }
};

TEST_F(ReportTab, ReadsWhatTheDatabaseHolds) {
    ShowTab();
    EXPECT_EQ(Topics(), (QStringList{"Algebra", "Fizika", "Kimyo"}));
    struct {
        const char* name;
        QStringList checked;
        std::optional<QDate> from, to;
        report::Selection selection;
    } cases[] = {
        {"everything", {}, {}, {}, {}},
        {"two topics", {"Fizika", "Kimyo"}, {}, {}, {{"Fizika", "Kimyo"}, {}, {}}},
        {"a week, the last day whole",
         {},
         QDate(2024, 5, 7),
         QDate(2024, 5, 13),
         {{}, report::parseStamp("2024-05-07"), report::parseRangeEnd("2024-05-13")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < Tab().Topics->count(); ++i)
            Tab().Topics->item(i)->setCheckState(Qt::Unchecked);
        for (const auto& t : c.checked) Check(t);
        Tab().FromCheck->setChecked(c.from.has_value());
        Tab().ToCheck->setChecked(c.to.has_value());
        if (c.from) Tab().FromDate->setDate(*c.from);
        if (c.to) Tab().ToDate->setDate(*c.to);
        EXPECT_EQ(report::renderHtml(Tab().Figures()),
                  report::renderHtml(report::computeFigures(Stored(), c.selection)));
    }
    // The designed tabs' query is not the tab's.
    EXPECT_FALSE(Admin->Query->Active());
}

TEST_F(ReportTab, TheHeaderListsTopicsAgainAndKeepsTheChecks) {
    ShowTab();
    Check("Fizika");
    Insert(u"Tema", {{text("Tarix")}});
    ShowTab();
    EXPECT_EQ(Topics(), (QStringList{"Algebra", "Fizika*", "Kimyo", "Tarix"}));
}

TEST_F(ReportTab, ItsTextsAndMarksStandOutFromTheirGround) {
    ShowTab();
    QListWidget* list = Tab().Topics;
    ASSERT_GT(list->count(), 0);
    QListWidgetItem* topic = list->item(list->count() - 1);
    list->setCurrentRow(-1);  // as most are: neither chosen nor selected
    list->clearSelection();
    Tab().FromCheck->setChecked(true);
    const struct {
        const char* name;
        QWidget* widget;
        std::function<void(bool)> draw;
    } cases[] = {
        {"a topic's name", list->viewport(),
         [&](bool on) { topic->setText(on ? QStringLiteral("Kimyo") : QString()); }},
        {"a topic's check", list->viewport(),
         [&](bool on) { topic->setCheckState(on ? Qt::Checked : Qt::Unchecked); }},
        {"the first day's month and day", Tab().FromDate,
         [&](bool on) {
             Tab().FromDate->setDisplayFormat(on ? QStringLiteral("yyyy-MM-dd")
                                                 : QStringLiteral("yyyy"));
         }},
        {"the last day's check", Tab().ToCheck, [&](bool on) { Tab().ToCheck->setChecked(on); }},
    };
    // WCAG's least for text (AA); the window's own boxes stand at 12.
    for (const auto& c : cases) EXPECT_GE(DrawnContrast(c.widget, c.draw), 4.5) << c.name;
}

TEST_F(ReportTab, OpenHandsAFreshPageToTheBrowser) {
    ShowTab();
    QList<QUrl> opened;
    bool browserStarts = true;
    Replaced<std::function<bool(const QUrl&)>> browser(TReportTab::OpenUrl, [&](const QUrl& url) {
        opened << url;
        return browserStarts;
    });
    Check("Algebra");
    QTest::mouseClick(Tab().OpenButton, Qt::LeftButton);
    QTest::mouseClick(Tab().OpenButton, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    for (const QUrl& url : opened) {
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_EQ(head(url.toLocalFile(), 15), "<!DOCTYPE html>");
    }
    EXPECT_EQ(Boxes().errors, QStringList{});

    // No browser: the box says where the page is.
    browserStarts = false;
    QTest::mouseClick(Tab().OpenButton, Qt::LeftButton);
    ASSERT_EQ(Boxes().messages.size(), 1);
    EXPECT_TRUE(Boxes().messages[0].startsWith("Brauzer ochilmadi. Hisobot shu faylda: "));
    EXPECT_TRUE(QFile::exists(opened.last().toLocalFile()));
    Boxes().messages.clear();
}

TEST_F(ReportTab, SaveWritesTheKindTheNameAsksFor) {
    ShowTab();
    QString answer;
    Replaced<std::function<QString(QWidget*)>> ask(TReportTab::AskSavePath,
                                                   [&](QWidget*) { return answer; });
    const QString dir = QString::fromStdString(Dir().string());
    const struct {
        const char* name;
        QByteArray starts;
    } cases[] = {
        {"hisobot.xlsx", "PK"},
        {"hisobot.CSV", "O'quvchi,Mavzu"},
        {"hisobot.html", "<!DOCTYPE html>"},
        {"hisobot", "<!DOCTYPE html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = dir + "/" + c.name;
        QTest::mouseClick(Tab().SaveButton, Qt::LeftButton);
        EXPECT_EQ(head(answer, c.starts.size()), c.starts);
        EXPECT_EQ(Boxes().messages, QStringList{"Hisobot saqlandi: " + answer});
        Boxes().messages.clear();
    }
    // Cancelled: nothing written, nothing said.
    answer.clear();
    QTest::mouseClick(Tab().SaveButton, Qt::LeftButton);
    EXPECT_EQ(Boxes().messages, QStringList{});
    // A folder that is not there: the error box, no file.
    answer = dir + "/yoq/hisobot.xlsx";
    QTest::mouseClick(Tab().SaveButton, Qt::LeftButton);
    ASSERT_EQ(Boxes().errors.size(), 1);
    EXPECT_TRUE(Boxes().errors[0].contains("yoq/hisobot.xlsx")) << Boxes().errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(answer));
    Boxes().errors.clear();
}

// A file from before the attempt tables: its results are all old ones, and making the report
// adds no table to it.
class ReportTabOldFile : public ReportTab {
protected:
    void MakeDatabase(const std::filesystem::path& file) override {
        jet::Database::create(file, sinov::applicationTables());
    }
    void Fill(jet::Database& db) override { testing_support::writeReportRows(db, OldRows()); }
    static report::Rows OldRows() {
        report::Rows rows = report_test::smallClass();
        rows.attempts.clear();
        rows.answers.clear();
        return rows;
    }
};

TEST_F(ReportTabOldFile, ReportsTheRecordsAloneAndAddsNoTable) {
    ShowTab();
    EXPECT_FALSE(Tab().Classes->isVisible()) << "no classes to choose";
    EXPECT_EQ(report::renderHtml(Tab().Figures()),
              report::renderHtml(report::computeFigures(OldRows(), {})));
    if (!OnServer()) {
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
        EXPECT_FALSE(db->hasTable(u"sinov_attempts"));
        EXPECT_FALSE(db->hasTable(u"sinov_answers"));
        EXPECT_FALSE(db->hasTable(u"sinov_classes"));
    }
}

// A database with classes: a second list to choose them from, in a register's order.
class ReportTabClasses : public ReportTab {
protected:
    void Fill(jet::Database& db) override {
        testing_support::writeReportRows(db, report_test::twoClasses());
        report_test::writeTwoClasses(db);
    }
    QListWidget* List() { return Tab().Classes; }
};

TEST_F(ReportTabClasses, ChoosesClassesAsItChoosesTopics) {
    ShowTab();
    ASSERT_TRUE(List()->isVisible());
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->item(0)->text(), "7-B");
    EXPECT_EQ(List()->item(1)->text(), "10-A");
    report::Selection one, both;
    one.classes = {"10-A"};
    both.topics = {"Fizika"};
    both.classes = {"7-B", "10-A"};
    const struct {
        const char* name;
        QStringList topics, classes;
        report::Selection selection;
    } cases[] = {
        {"nothing chosen: every class", {}, {}, {}},
        {"one class", {}, {"10-A"}, one},
        {"a topic and both classes", {"Fizika"}, {"7-B", "10-A"}, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (QListWidget* list : {Tab().Topics, List()})
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(
                    (list == List() ? c.classes : c.topics).contains(list->item(i)->text())
                        ? Qt::Checked
                        : Qt::Unchecked);
        const report::Figures f = Tab().Figures();
        EXPECT_EQ(report::renderHtml(f), report::renderHtml(report::computeFigures(
                                             report_test::twoClasses(), c.selection)));
        ASSERT_FALSE(f.classes.empty());
        EXPECT_EQ(f.classes.back().students.back().login, "zarina");  // 10-A's last
    }
    // The header again keeps the checks.
    ShowTab();
    EXPECT_EQ(List()->item(0)->checkState(), Qt::Checked);

    // A class checked here that the database no longer has: said, no report.
    QString answer = QString::fromStdString((Dir() / "hisobot.xlsx").string());
    Replaced<std::function<QString(QWidget*)>> ask(TReportTab::AskSavePath,
                                                   [&](QWidget*) { return answer; });
    List()->item(0)->setText("7-V");
    QTest::mouseClick(Tab().SaveButton, Qt::LeftButton);
    EXPECT_EQ(Boxes().errors,
              QStringList{"\"7-V\" sinfi endi yo'q. Ro'yxatni yangilash uchun \"Hisobot\" "
                          "sarlavhasini bosing."});
    Boxes().errors.clear();
    EXPECT_FALSE(QFile::exists(answer));
}

}  // namespace
