// Every window for a keyboard or screen-reader user, and for a translator: where Tab goes, what
// each control is called, what the keyboard presses, and that every text a window shows is
// looked up for translation in its window's context.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/LoginUnit.h"
#include "admin/OptionsTab.h"
#include "admin/ReportTab.h"
#include "forms_fixture.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using forms_testing::null;
using forms_testing::TabTo;
using forms_testing::text;
using Stops = std::vector<QWidget*>;

const QStringList kTopics{"Birinchi", "Ikkinchi", "Bo'sh"};

// What a screen reader says for a control that has the focus; a tab strip is announced by its
// chosen tab.
QString SpokenName(const QWidget* control) {
    if (auto* bar = qobject_cast<const QTabBar*>(control))
        return bar->accessibleTabName(bar->currentIndex());
    return control->accessibleName();
}

QStringList SpokenNames(const Stops& controls) {
    QStringList names;
    for (const QWidget* c : controls) names << SpokenName(c);
    return names;
}

// The controls Tab visits in `window`, from none focused until it comes round again; the round
// ends early at a control that keeps the key.
Stops TabStops(QWidget* window) {
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    Stops stops;
    QTest::keyClick(window, Qt::Key_Tab);
    for (QWidget* now = window->focusWidget();
         now && std::count(stops.begin(), stops.end(), now) == 0; now = window->focusWidget()) {
        stops.push_back(now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    return stops;
}

// Something a user types into, chooses from or presses (a date box as one, not its text).
bool IsControl(const QWidget* w) {
    if (qobject_cast<const QAbstractSpinBox*>(w->parentWidget())) return false;
    // A tab strip's scroll arrows are the strip's own: the arrow keys on its headers reach
    // every tab.
    if (qobject_cast<const QAbstractButton*>(w) && qobject_cast<const QTabBar*>(w->parentWidget()))
        return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w) ||
           (qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w));
}

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// Three topics: "Birinchi" with two questions (answers B and D), "Ikkinchi" with one, "Bo'sh"
// with none.
class Keyboard : public forms_testing::FormsTest {
protected:
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text(kTopics[0])}, {text(kTopics[1])}, {text(kTopics[2])}});
        auto q = [](const char* question, const char* answer, const QString& tema) {
            return std::vector<jet::Value>{null,         text(question), text("x & y"),
                                           text("Ha"),   text("Yo'q"),   text("<b>4</b>"),
                                           text(answer), text(tema)};
        };
        Insert(db, u"Mytable",
               {q("Birinchi savol", "Ha", kTopics[0]), q("Ikkinchi savol", "<b>4</b>", kTopics[0]),
                q("Uchinchi savol", "x & y", kTopics[1])});
    }

    static void Choose(const QString& topic) {
        Main->TemaBox->setCurrentIndex(Main->TemaBox->findText(topic));
    }
};

TEST_F(Keyboard, TabGoesThroughEveryNamedControlInTheOrderTheyAreSeen) {
    const TAuthorization& a = *Authorization;
    const TRegis& r = *Regis;
    const TLogin& l = *Login;
    TAdmin& ad = *Admin;
    QTabBar* headers = ad.TabControl1->tabBar();
    auto tab = [&](int index, Stops page) {
        ad.TabControl1->setCurrentIndex(index);
        page.insert(page.begin(), headers);
        return page;
    };
    const struct {
        const char* name;
        fmx::TForm* window;
        std::function<Stops()> prepare;  // returns the stops expected, in order
    } cases[] = {
        {"sign-in", Authorization,
         [&] {
             return Stops{a.Edit1, a.Edit2, a.Login, a.Registration, a.Button1};
         }},
        {"registration", Regis,
         [&] { return Stops{r.Edit1, r.Edit2, r.Edit3, r.Edit4, r.Edit5, r.Button1}; }},
        {"results", Records, [&] { return Stops{Records->RecordGrid}; }},
        {"administrator's sign-in", Login,
         [&] {
             return Stops{l.SpeedButton1, l.username, l.password, l.SpeedButton2};
         }},
        {"test window, no topic", Main,
         [&] {
             return Stops{Main->TemaBox, Main->VertScrollBox1, Main->Admin, Main->check};
         }},
        {"test window, a topic without questions", Main,
         [&] {
             Choose(kTopics[0]);
             Choose(kTopics[2]);
             return Stops{Main->TemaBox, Main->VertScrollBox1, Main->Admin, Main->check};
         }},
        {"test window, the cards of the topic chosen last", Main,
         [&] {
             Choose(kTopics[1]);
             Choose(kTopics[0]);
             Stops stops{Main->TemaBox, Main->VertScrollBox1};
             for (const TTestF* card : Main->Cards) stops.push_back(card->A);
             stops.insert(stops.end(), {Main->Admin, Main->check});
             return stops;
         }},
        {"administration, add a topic", Admin,
         [&] {
             return tab(0, {ad.Topics->Edit1, ad.Topics->Button1});
         }},
        {"administration, rename a topic", Admin,
         [&] {
             return tab(1, {ad.Topics->ComboBox1, ad.Topics->Edit2, ad.Topics->Button2});
         }},
        {"administration, delete a topic", Admin,
         [&] {
             return tab(2, {ad.Topics->ComboBox2, ad.Topics->Button3});
         }},
        {"administration, add a question", Admin,
         [&] {
             // Each part's "Rasm…" after the row it is in; "×" only once there is a picture.
             const auto& p = ad.Questions->Pictures;
             return tab(
                 3, {ad.Questions->TemaBox, ad.Questions->question, p[0]->Choose, ad.Questions->A,
                     ad.Questions->B, ad.Questions->C, ad.Questions->D, ad.Questions->Answer,
                     ad.Questions->Add, p[1]->Choose, p[2]->Choose, p[3]->Choose, p[4]->Choose});
         }},
        {"administration, change a question", Admin,
         [&] {
             const auto& p = ad.Questions->EditPictures;
             return tab(
                 4, {ad.Questions->ComboBox3, ad.Questions->ComboBox5, ad.Questions->QuestionEdit,
                     p[0]->Choose, ad.Questions->AEdit, ad.Questions->BEdit, ad.Questions->CEdit,
                     ad.Questions->DEdit, ad.Questions->answerEdit, ad.Questions->EditButton,
                     p[1]->Choose, p[2]->Choose, p[3]->Choose, p[4]->Choose});
         }},
        {"administration, delete a question", Admin,
         [&] {
             return tab(5, {ad.Questions->QuestionDelete, ad.Questions->Delete});
         }},
        {"administration, exam options", Admin,
         [&] {
             const TOptionsTab& o = *ad.Settings;
             // The scale's thresholds are skipped while "Baholash" is off.
             return tab(6, {o.TemaBox, o.QuestionCount, o.ShuffleQuestions, o.Minutes,
                            o.ShuffleOptions, o.Review, o.Grading, o.Save});
         }},
        {"administration, report", Admin,
         [&] {
             const TReportTab& r = *ad.ReportTab;
             return tab(7, {r.Topics, r.FromCheck, r.ToCheck, r.OpenButton, r.SaveButton});
         }},
        {"administration, report with dates", Admin,
         [&] {
             const TReportTab& r = *ad.ReportTab;
             r.FromCheck->setChecked(true);
             r.ToCheck->setChecked(true);
             return tab(7, {r.Topics, r.FromCheck, r.FromDate, r.ToCheck, r.ToDate, r.OpenButton,
                            r.SaveButton});
         }},
    };
    fmx::TForm* shown = nullptr;  // each window shown once, as the active one, for its cases
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stops expected = c.prepare();
        if (c.window != shown) {
            if (shown) shown->hide();
            shown = c.window;
            shown->Show();
        }
        QCoreApplication::processEvents();  // activates the window and shows the new cards
        ASSERT_TRUE(c.window->isActiveWindow()) << "a card's options are one stop only then";
        const Stops stops = TabStops(c.window);
        EXPECT_EQ(SpokenNames(stops), SpokenNames(expected));
        EXPECT_TRUE(stops == expected);
        for (const QWidget* stop : stops)
            EXPECT_NE(SpokenName(stop), QString()) << stop->metaObject()->className();
        // Nothing a user works is left out of the round; a card's options are one stop, the
        // arrow keys move among them.
        for (const QWidget* w : c.window->findChildren<QWidget*>()) {
            if (IsControl(w) && !qobject_cast<const QRadioButton*>(w) && w->isVisibleTo(c.window) &&
                w->isEnabled()) {
                EXPECT_EQ(std::count(stops.begin(), stops.end(), w), 1)
                    << w->metaObject()->className() << " " << SpokenName(w).toStdString();
            }
        }
    }
    shown->hide();
}

TEST_F(Keyboard, AStudentTakesATestByKeyboardAlone) {
    auto press = [](std::initializer_list<Qt::Key> keys) {
        for (Qt::Key key : keys) QTest::keyClick(Main->focusWidget(), key);
    };
    Main->Show();
    ASSERT_TRUE(TabTo(Main, Main->TemaBox));
    press({Qt::Key_Down});  // the first topic
    ASSERT_EQ(Main->Cards.size(), 2u);
    QCoreApplication::processEvents();  // the cards are shown, as before the student's next key
    // Tab comes to a card at its first option; the arrow keys move along, Space checks.
    press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Right, Qt::Key_Space});    // B, the right one
    press({Qt::Key_Tab, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space});  // C, a wrong one
    press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space});                   // "Tekshir"
    EXPECT_TRUE(Main->Cards[0]->B->isChecked());
    EXPECT_TRUE(Main->Cards[1]->C->isChecked());
    EXPECT_EQ(Main->result->text(), "Siz 2tadan 1ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"records").size(), 1u);
    Main->hide();
}

TEST_F(Keyboard, ChoosingATabByKeyboardListsAsPressingItsHeaderDoes) {
    Admin->Show();
    QTabBar* headers = Admin->TabControl1->tabBar();
    const struct {
        const char* name;
        int from;
        std::function<void()> keys;
        int to;
        QComboBox* list;  // the list a press on the header of `to` fills
        bool lists;
    } cases[] = {
        {"Right on the headers", 0, [&] { QTest::keyClick(headers, Qt::Key_Right); }, 1,
         Admin->Topics->ComboBox1, true},
        {"Left on the headers", 3, [&] { QTest::keyClick(headers, Qt::Key_Left); }, 2,
         Admin->Topics->ComboBox2, true},
        {"Space on the headers", 3, [&] { QTest::keyClick(headers, Qt::Key_Space); }, 3,
         Admin->Questions->TemaBox, true},
        {"Ctrl+Tab in a page", 3,
         [&] { QTest::keyClick(Admin->Questions->A, Qt::Key_Tab, Qt::ControlModifier); }, 4,
         Admin->Questions->ComboBox5, true},
        {"Ctrl+Shift+Tab in a page", 3,
         [&] {
             QTest::keyClick(Admin->Questions->A, Qt::Key_Tab,
                             Qt::ControlModifier | Qt::ShiftModifier);
         },
         2, Admin->Topics->ComboBox2, true},
        {"Enter on the headers presses nothing", 3,
         [&] { QTest::keyClick(headers, Qt::Key_Return); }, 3, Admin->Questions->TemaBox, false},
        {"Right from the designed tabs to the options", 5,
         [&] { QTest::keyClick(headers, Qt::Key_Right); }, 6, Admin->Settings->TemaBox, true},
        {"Right on the last header chooses nothing", headers->count() - 1,
         [&] { QTest::keyClick(headers, Qt::Key_Right); }, headers->count() - 1,
         Admin->Questions->QuestionDelete, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Admin->TabControl1->setCurrentIndex(c.from);
        c.list->clear();
        c.keys();
        EXPECT_EQ(Admin->TabControl1->currentIndex(), c.to);
        EXPECT_EQ(Items(c.list), c.lists ? kTopics : QStringList{});
    }
    Admin->hide();
}

// Marks every text looked up as "[context|text]", so that a text shown as written stands out.
class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        return u'[' + QString::fromUtf8(context) + u'|' + QString::fromUtf8(source) + u']';
    }
};

// Every text `widget` shows, or names its controls by, other than the data it was given.
QStringList Texts(const QWidget* widget) {
    QStringList texts{widget->windowTitle()};
    for (const QWidget* w : widget->findChildren<QWidget*>()) {
        texts << w->accessibleName();
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->placeholderText();
        if (auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
        if (auto* list = qobject_cast<const QComboBox*>(w)) texts << Items(list);
        if (auto* bar = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i)
                texts << bar->tabText(i) << bar->accessibleTabName(i);
        if (auto* grid = qobject_cast<const QTableView*>(w))
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                texts << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    texts.removeAll(QString());
    return texts;
}

class Translation : public forms_testing::FormsTest {
protected:
    bool CreateFormsInSetUp() const override { return false; }
};

TEST_F(Translation, EveryTextAWindowShowsIsLookedUpInItsWindowsContext) {
    MarkingTranslator marking;
    QCoreApplication::installTranslator(&marking);
    CreateForms();
    TTestF card(nullptr);  // as made, before the database fills it
    const struct {
        const char* context;
        const QWidget* window;
    } windows[] = {
        {"TAuthorization", Authorization},
        {"TRegis", Regis},
        {"TRecords", Records},
        {"TLogin", Login},
        {"TMain", Main},
        {"TAdmin", Admin},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.context);
        const QStringList texts = Texts(w.window);
        EXPECT_GT(texts.size(), 1);
        for (const QString& t : texts)  // Qt's own texts are in Qt's classes' contexts
            EXPECT_TRUE(t.startsWith(u'[' + QString(w.context) + u'|') || t.startsWith("[Q"))
                << t.toStdString();
    }
    // A card's options and number come from the database; its frame is the card's.
    for (const QString& t : {card.GroupBox1->title(), card.GroupBox2->title(), card.Label2->text(),
                             card.Label3->text(), card.Label4->text(), card.Label5->text()})
        EXPECT_TRUE(t.startsWith("[TTestF|")) << t.toStdString();

    // Texts the handlers show, numbers put in after the lookup.
    Authorization->LoginClick();
    Regis->Button1Click();
    Admin->Topics->Edit1->setText("Fizika");
    Admin->Topics->Button1Click();
    Main->checkClick();
    EXPECT_EQ(Boxes().messages, (QStringList{"[TAuthorization|XATOOOOOOOOOOO!!!]",
                                             "[TRegis|Iltimos malumotni to'liq to'ldiring]",
                                             "[TAdmin|Mavzu Qo'shildi]"}));
    Boxes().messages.clear();
    EXPECT_EQ(Main->result->text(), "[TMain|Siz 0tadan 0ta to'g'ri ishladingiz]");
}

}  // namespace
