// The administration window's height: the bank's preview and the report's list get room beyond
// the designed 285 pixels, within the screen, and the designed tabs get their height and look
// back. CMakeLists.txt runs them again on a 1366x768 and a 1024x600 screen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "admin/AdminUnit.h"
#include "admin/BankTab.h"
#include "admin/ReportTab.h"
#include "forms_fixture.h"

namespace {

// Shows the administration window, switches its tabs and measures the window and its controls.
// Designed tabs must keep the height of 285, while the bank and report tabs make the window taller
// without leaving the screen. Sizes are read only after pending events have run, because resizing
// and layout may still be queued; Choose does this after each switch. The last test loads a
// question bank from a file and checks that twelve preview rows fit.
std::string Text(const QRect& r) {
    return QStringLiteral("%1x%2 at (%3, %4)")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

class AdminLayout : public forms_testing::DemoFormsTest {
protected:
    // The base class comes first because it creates the Admin window that is shown here.
    void SetUp() override {
        DemoFormsTest::SetUp();
        Admin->Show();
        QCoreApplication::processEvents();
    }
    QRect Available() const { return Admin->screen()->availableGeometry(); }
    void Choose(QWidget* page) {
        Admin->TabControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    // ReportTab sits inside a page of the tab control, and setCurrentWidget needs the page itself.
    QWidget* ReportPage() const { return Admin->ReportTab->parentWidget(); }
    void ExpectOnScreen() const {
        // The frame counts the title bar and borders too, and the available area leaves out what
        // the desktop reserves, such as a task bar.
        EXPECT_TRUE(Available().contains(Admin->frameGeometry()))
            << Text(Admin->frameGeometry()) << " outside " << Text(Available());
    }
    // Where the page's controls are: the designed tabs place theirs FMX's way, by the page's size.
    static std::vector<QRect> Places(QWidget* page) {
        // The page's own rectangle comes first, so two lists differ when the page changed size,
        // even if no control moved.
        std::vector<QRect> out{page->rect()};
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisibleTo(page)) out.emplace_back(w->mapTo(page, QPoint()), w->size());
        return out;
    }
};

TEST_F(AdminLayout, TheBankAndReportTabsGrowTheWindowAndTheDesignedTabsGetTheirHeightBack) {
    ASSERT_EQ(Admin->height(), 285);
    ExpectOnScreen();
    const int width = Admin->width();
    std::vector<std::vector<QRect>> designed;
    // Records the six designed tabs before the window has ever grown, to compare with after each
    // return.
    for (int tab = 0; tab < 6; ++tab) {
        Choose(Admin->TabControl1->widget(tab));
        designed.push_back(Places(Admin->TabControl1->widget(tab)));
    }

    Choose(Admin->BankItem);
    const int roomy = Admin->height();
    EXPECT_GT(roomy, 285 + 200);
    EXPECT_EQ(Admin->width(), width);
    ExpectOnScreen();
    Choose(ReportPage());  // from one roomy tab to the other: no change
    EXPECT_EQ(Admin->height(), roomy);
    EXPECT_GT(Admin->ReportTab->Topics->height(), 285);

    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE(tab);
        Choose(Admin->TabControl1->widget(tab));
        EXPECT_EQ(Admin->size(), QSize(width, 285));
        EXPECT_EQ(Places(Admin->TabControl1->widget(tab)), designed[tab]);
        ExpectOnScreen();
        // Odd tabs are followed by the report and even ones by the bank, so each roomy tab is left
        // for a designed one several times.
        Choose(tab % 2 ? ReportPage() : Admin->BankItem);
        EXPECT_EQ(Admin->height(), roomy);
    }

    // A height the teacher gave the window is kept.
    Admin->resize(width, roomy - 40);
    QCoreApplication::processEvents();
    Choose(Admin->SettingsTab);
    EXPECT_EQ(Admin->height(), roomy - 40);
}

TEST_F(AdminLayout, TheQuestionTabsShowEveryControlWholeAndApartWithItsText) {
    for (QWidget* page : {Admin->TabItem4, Admin->TabItem5}) {
        Choose(page);
        std::vector<QWidget*> controls;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisibleTo(page) &&
                (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                 qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) ||
                 qobject_cast<QLabel*>(w)))
                controls.push_back(w);
        // At least 8 + 15 = 23 controls. The floor keeps the checks below from passing on a nearly
        // empty list.
        ASSERT_GE(controls.size(), 8u + 5 * 3);  // the designed ones and three for each picture
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->accessibleName().toStdString());
            const QRect place(w->mapTo(page, QPoint()), w->size());
            EXPECT_TRUE(page->rect().contains(place)) << Text(place) << " outside the page";
            for (QWidget* other : controls) {
                // A control may cover its own descendants, so those pairs are left out.
                if (other != w && !w->isAncestorOf(other)) {
                    EXPECT_FALSE(
                        place.intersects(QRect(other->mapTo(page, QPoint()), other->size())))
                        << "overlaps " << other->accessibleName().toStdString();
                }
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                // The text needs 4 pixels to spare, or its ends would touch the button's edges.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 4,
                          button->width())
                    << button->text().toStdString() << " does not fit";
            }
        }
    }
}

TEST_F(AdminLayout, TheBankTabChosenWhileTheWindowIsClosedOpensItTallInsideTheScreen) {
    // The tab changes while the window is hidden, so the extra height has to be there when it is
    // shown.
    Admin->hide();
    Choose(Admin->BankItem);
    Admin->Show();
    QCoreApplication::processEvents();
    EXPECT_GT(Admin->height(), 285 + 200);
    ExpectOnScreen();
    Choose(Admin->TabItem1);
    EXPECT_EQ(Admin->height(), 285);
    ExpectOnScreen();
}

TEST_F(AdminLayout, TheBankPreviewShowsADozenQuestionsWholeOnAClassroomScreen) {
    if (Available().height() < 768)
        GTEST_SKIP() << "a screen " << Available().height() << " high; a dozen rows need 768";
    QString questions;  // Aiken's form: the question, four options, the right letter
    // For i = 1 this gives "1 + 1" with the options 2, 3, 4 and 5. The right sum always stands at
    // A.
    for (int i = 1; i <= 20; ++i)
        questions += QStringLiteral("%1-savol: %1 + %1 nechaga teng?\n").arg(i) +
                     QStringLiteral("A) %1\nB) %2\nC) %3\nD) %4\nANSWER: A\n\n")
                         .arg(2 * i)
                         .arg(2 * i + 1)
                         .arg(2 * i + 2)
                         .arg(2 * i + 3);
    const QString path = QString::fromStdString((Dir() / "savollar.txt").string());
    {
        // The block closes the file, so its text is written out before LoadFile reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(questions.toUtf8());
    }
    Choose(Admin->BankItem);
    // Choosing the tab from code is not a click, so the item's signal is sent by hand.
    emit Admin->BankItem->Click();
    Admin->BankTab->TopicBox->setEditText(QStringLiteral("Arifmetika"));
    Admin->BankTab->LoadFile(path);
    QCoreApplication::processEvents();

    QTableWidget* preview = Admin->BankTab->Preview;
    ASSERT_EQ(preview->rowCount(), 20);
    const int twelfth = 11;
    // Rows count from 0, so index 11 is the twelfth. Its lower edge must lie within the viewport,
    // which means twelve whole rows without scrolling.
    EXPECT_LE(preview->rowViewportPosition(twelfth) + preview->rowHeight(twelfth),
              preview->viewport()->height())
        << "rows " << preview->rowHeight(0) << " high in a viewport "
        << preview->viewport()->height() << " high";
    ExpectOnScreen();
}

}  // namespace
