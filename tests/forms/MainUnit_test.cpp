// The test window over a real database.mdb: topic list, cards, the check and the rows it
// writes, the dim overlay, start-up and ending.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "accounts/AuthorizationUnit.h"
#include "admin/LoginUnit.h"
#include "admin_test_support.h"
#include "forms_fixture.h"
#include "pg/connection.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using forms_testing::null;
using forms_testing::text;

const QString kThree = QStringLiteral("Uch savol");
const QString kEmpty = QStringLiteral("Bo'sh");
// An apostrophe ends a string in SQL and a colon starts a parameter name, so this topic is found
// and stored correctly only if it travels as a value.
const QString kQuoted = QStringLiteral("Fizika: 'kuch'");

// Three topics; "Uch savol" has three questions (ids 2, 3, 5) with a row of a topic not in
// the list before and between them.
class TestWindow : public forms_testing::FormsTest {
protected:
    // The ids are left null and given by the database in the order of insertion. That order makes
    // the ids of "Uch savol" 2, 3 and 5 and those of the quoted topic 4 and 6, which the expected
    // card names depend on.
    void Fill(jet::Database& db) override {
        forms_testing::Insert(db, u"Tema", {{text(kThree)}, {text(kEmpty)}, {text(kQuoted)}});
        auto q = [](const char* question, QStringList o, const char* answer, const QString& tema) {
            return std::vector<jet::Value>{null,       text(question), text(o[0]),   text(o[1]),
                                           text(o[2]), text(o[3]),     text(answer), text(tema)};
        };
        forms_testing::Insert(
            db, u"Mytable",
            {q("Boshqa mavzu", {"1", "2", "3", "4"}, "1", "Boshqa"),
             q("Birinchi savol", {"1", "2", "3", "4"}, "2", kThree),
             q("Ikkinchi savol\nikki qatorda", {"a", "b", "c", "d"}, "d", kThree),
             q("Kuch birligi?", {"Nyuton", "Joul", "Vatt", "Paskal"}, "Nyuton", kQuoted),
             q("Uchinchi <b>savol</b>", {"x & y", "y", "z", "w"}, "x & y", kThree),
             q("Ish birligi?", {"Nyuton", "Joul", "Vatt", "Paskal"}, "Joul", kQuoted)});
    }

    // As QComboBox reports a student's choice from its list: selection first, then activation.
    static void choose(const QString& topic) {
        // The match is on the whole text and its case, so a similar topic cannot be chosen by
        // mistake. A missing topic fails here, but the assertion leaves only this helper, not the
        // calling test.
        const int i = Main->TemaBox->findText(topic, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << topic.toStdString();
        Main->TemaBox->setCurrentIndex(i);
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so
        // without this line the window would not load the topic.
        emit Main->TemaBox->activated(i);
    }

    // Clicks, per card, the options named by letters, in order ("" leaves a card alone).
    static void answer(const std::vector<std::string>& perCard) {
        // Fewer entries than cards are allowed and leave the remaining cards alone; more entries
        // than cards are an error in the test.
        ASSERT_LE(perCard.size(), Main->Cards.size());
        for (std::size_t i = 0; i < perCard.size(); ++i)
            for (char letter : perCard[i]) {
                // The letters of one entry are clicked one after another on the same card: "BA"
                // chooses B and then changes to A. A letter other than A, B or C clicks D.
                TTestF* card = Main->Cards[i];
                (letter == 'A'   ? card->A
                 : letter == 'B' ? card->B
                 : letter == 'C' ? card->C
                                 : card->D)
                    ->click();
            }
    }

    // The result is empty when nothing is chosen. Two options checked at once would give two
    // letters, such as "AC", so comparing with a single letter also proves that the others are
    // off.
    static std::string checked(const TTestF* card) {
        std::string out;
        for (auto [letter, button] :
             {std::pair{'A', card->A}, {'B', card->B}, {'C', card->C}, {'D', card->D}})
            if (button->isChecked()) out += letter;
        return out;
    }

    // The events are processed at once so that the layout has settled before a test reads
    // positions or pixels.
    static void showMain() {
        Main->Show();
        QApplication::processEvents();
    }
};

// Runs `step` once the next modal showing (or event loop) has started.
void later(std::function<void()> step) {
    // A zero timer fires as soon as events are next processed. Queue the step directly before the
    // call that blocks, because a processEvents() in between would run it too early.
    QTimer::singleShot(0, qApp, std::move(step));
}

// The list is filled but no topic is selected, so there are no cards yet. Both queries are already
// open, and the result table has no rows.
TEST_F(TestWindow, AtStartTheTopicsAreListedAndNothingIsLoaded) {
    ASSERT_NE(Main, nullptr);
    EXPECT_FALSE(Main->isVisible());
    QStringList items;
    for (int i = 0; i < Main->TemaBox->count(); ++i) items << Main->TemaBox->itemText(i);
    EXPECT_EQ(items, (QStringList{kThree, kEmpty, kQuoted})) << "in the order of the file";
    EXPECT_EQ(Main->TemaBox->currentIndex(), -1);
    EXPECT_EQ(Main->QuestionCount, 0);
    EXPECT_TRUE(Main->Cards.empty());
    // Cards are direct children of the scroll box's content, so a search at that level alone finds
    // them and nothing nested deeper.
    EXPECT_TRUE(Main->VertScrollBox1->Content()
                    ->findChildren<TTestF*>(Qt::FindDirectChildrenOnly)
                    .isEmpty());
    EXPECT_EQ(Main->result->text(), "");
    EXPECT_EQ(Main->UserId, 0);
    EXPECT_FALSE(Main->Shape->isVisibleTo(Main));
    EXPECT_TRUE(Main->Query->Active());
    EXPECT_TRUE(Main->AddRecordQuery->Active());
    EXPECT_EQ(Main->AddRecordQuery->RecordCount(), 0);
}

TEST_F(TestWindow, TheConnectionIsSetUpAsStored) {
    // The order of the pairs matters: they are joined with semicolons and compared with the whole
    // connection string, so a property that is moved, added or dropped fails the test.
    const char* const properties[][2] = {
        {"Provider", "Microsoft.Jet.OLEDB.4.0"},
        {"User ID", "Admin"},
        {"Data Source", "database.mdb"},
        {"Mode", "Share Deny None"},
        {"Persist Security Info", "False"},
        {"Jet OLEDB:System database", "\"\""},
        {"Jet OLEDB:Registry Path", "\"\""},
        {"Jet OLEDB:Database Password", "\"\""},
        {"Jet OLEDB:Engine Type", "5"},
        {"Jet OLEDB:Database Locking Mode", "1"},
        {"Jet OLEDB:Global Partial Bulk Ops", "2"},
        {"Jet OLEDB:Global Bulk Transactions", "1"},
        {"Jet OLEDB:New Database Password", "\"\""},
        {"Jet OLEDB:Create System Database", "False"},
        {"Jet OLEDB:Encrypt Database", "False"},
        {"Jet OLEDB:Don't Copy Locale on Compact", "False"},
        {"Jet OLEDB:Compact Without Replica Repair", "False"},
        {"Jet OLEDB:SFP", "False"},
    };
    QStringList joined;
    for (const auto& p : properties) joined << QString(p[0]) + "=" + p[1];
    EXPECT_EQ(Main->Connection->ConnectionString(), joined.join(";"));
    EXPECT_TRUE(Main->Connection->Connected());
    EXPECT_FALSE(Main->Connection->LoginPrompt());
    EXPECT_EQ(Main->Connection->Mode(), cmShareDenyNone);
    EXPECT_EQ(Main->Query->Connection(), Main->Connection);
    EXPECT_EQ(Main->AddRecordQuery->Connection(), Main->Connection);
}

// The window grows by 151 in width and 117 in height. TemaBox keeps its right margin of 20 (529 +
// 200 = 729 of 749, then 680 + 200 = 880 of 900), and the bottom bar keeps its height of 44 and
// moves down from 439 to 556.
TEST_F(TestWindow, LaidOutAsDesignedAndFollowsResizing) {
    showMain();
    struct Place {
        const char* name;
        QWidget* widget;
        // Positions are relative to the widget's parent, so the buttons of the bottom bar have a y
        // of 5 and not one near the window's lower edge. `result` fills the space between them and
        // ends 5 short of `check`: 106 + 537 = 643 against 648.
        QRect at749x483;
        QRect at900x600;
    };
    const Place places[] = {
        {"Rectangle1", Main->Rectangle1, {0, 0, 749, 50}, {0, 0, 900, 50}},
        {"Title", Main->Title, {20, 0, 193, 50}, {20, 0, 193, 50}},
        {"TemaBox", Main->TemaBox, {529, 11, 200, 28}, {680, 11, 200, 28}},
        {"VertScrollBox1", Main->VertScrollBox1, {0, 50, 749, 389}, {0, 50, 900, 506}},
        {"Rectangle2", Main->Rectangle2, {0, 439, 749, 44}, {0, 556, 900, 44}},
        {"Admin", Main->Admin, {5, 5, 96, 34}, {5, 5, 96, 34}},
        {"check", Main->check, {648, 5, 96, 34}, {799, 5, 96, 34}},
        {"result", Main->result, {106, 0, 537, 44}, {106, 0, 688, 44}},
        {"Shape", Main->Shape, {0, 0, 749, 483}, {0, 0, 900, 600}},
    };
    // The first column of positions holds only for this starting size, so another size stops the
    // test before it reports each widget.
    ASSERT_EQ(Main->size(), QSize(749, 483));
    for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.at749x483) << p.name;
    Main->resize(900, 600);
    QApplication::processEvents();
    for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.at900x600) << p.name;

    const struct {
        QWidget* widget;
        const char* family;
        int pixelSize;
        const char* text;
    } texts[] = {
        {Main->Title, "Calibri", 25, "Test"},
        {Main->result, "Calibri", 25, ""},
        {Main->Admin, "Consolas", 22, "Admin"},
        {Main->check, "Consolas", 22, "Tekshir"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(t.widget->font().family(), t.family) << t.text;
        EXPECT_EQ(t.widget->font().pixelSize(), t.pixelSize) << t.text;
        // One of the two casts gives null, which tells the labels from the tool buttons; their
        // text is read through different classes.
        const auto* label = qobject_cast<QLabel*>(t.widget);
        const auto* button = qobject_cast<QToolButton*>(t.widget);
        EXPECT_EQ(label ? label->text() : button->text(), t.text);
    }
    // The mask drops the vertical part of the alignment, which is not checked here.
    EXPECT_EQ(Main->result->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// What reaches the screen: the bars' colours, the grey top line of the bottom bar, the
// alternating cards, and the overlay dimming all of it.
TEST_F(TestWindow, ColoursOnScreen) {
    showMain();
    choose(kThree);
    QApplication::processEvents();
    // The window is drawn anew on each call, so the same points can be read before and after the
    // overlay is shown.
    auto pixel = [](QPoint at) { return Main->grab().toImage().pixelColor(at).rgb(); };
    // Each point keeps clear of text and controls: x = 400 in the top bar lies between the title,
    // which ends at 213, and the topic list, which starts at 529. The bottom bar begins at y =
    // 439.
    const QPoint topBar(400, 25), bottomLine(400, 440), bottomBar(400, 475);
    // The scroll box starts at y = 50, so 60 is ten pixels into the first card. The second card
    // starts 167 lower, which is its height of 157 and the gap of 10.
    const QPoint card1(700, 60), card2(700, 60 + 167);  // right of the options' texts
    EXPECT_EQ(pixel(topBar), 0xFF41DE7Du);
    EXPECT_EQ(pixel(bottomLine), 0xFFDDDDDDu);
    EXPECT_EQ(pixel(bottomBar), 0xFFFFFFFFu);
    EXPECT_EQ(Main->Cards[0]->Rectangle1->Fill(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Main->Cards[1]->Rectangle1->Fill(), QColor(0xEE, 0xEE, 0xEE));
    const QRgb greyCard = pixel(card2);
    EXPECT_EQ(greyCard, 0xFFEEEEEEu);
    EXPECT_EQ(pixel(card1), 0xFFFFFFFFu);

    Main->Shape->show();
    // Black at 0x63 of 0xFF over each colour.
    auto dimmed = [](QRgb c) {
        // 0x63 is 99, so 156 parts of 255 of the colour remain: white goes from 255 to 156, and
        // the grey of the second card from 238 to 145.
        auto d = [](int v) { return v * (255 - 0x63) / 255; };
        return qRgb(d(qRed(c)), d(qGreen(c)), d(qBlue(c)));
    };
    for (auto [at, under] :
         {std::pair{topBar, QRgb(0xFF41DE7D)}, {bottomBar, QRgb(0xFFFFFFFF)}, {card2, greyCard}}) {
        // The comparison allows a difference of 2 in each channel, since blending may round
        // differently from the whole-number division above.
        const QRgb seen = pixel(at), want = dimmed(under);
        EXPECT_NEAR(qRed(seen), qRed(want), 2);
        EXPECT_NEAR(qGreen(seen), qGreen(want), 2);
        EXPECT_NEAR(qBlue(seen), qBlue(want), 2);
    }
}

TEST_F(TestWindow, ATopicOfThreeQuestionsShowsThreeCardsInRowOrder) {
    showMain();
    choose(kThree);
    QApplication::processEvents();
    EXPECT_EQ(Main->QuestionCount, 3);
    ASSERT_EQ(Main->Cards.size(), 3u);
    // The name is built from the question's id, while the number and the fill follow the position
    // in the topic. That is why Div5 is numbered 3 and is white again.
    const struct {
        const char* name;
        const char* number;
        const char* question;
        QStringList options;
        const char* answer;
        QColor fill;
    } cards[] = {
        {"Div2", "1.", "Birinchi savol", {"1", "2", "3", "4"}, "2", QColor(0xFFFFFF)},
        {"Div3", "2.", "Ikkinchi savol\nikki qatorda", {"a", "b", "c", "d"}, "d", QColor(0xEEEEEE)},
        {"Div5",
         "3.",
         "Uchinchi <b>savol</b>",
         {"x & y", "y", "z", "w"},
         "x & y",
         QColor(0xFFFFFF)},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& want = cards[i];
        const TTestF* card = Main->Cards[static_cast<std::size_t>(i)];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(card->objectName(), want.name);
        EXPECT_EQ(card->parentWidget(), Main->VertScrollBox1->Content());
        EXPECT_EQ(card->number->text(), want.number);
        EXPECT_EQ(card->question->text(), want.question);
        // As plain text the tags of the third question appear as typed; otherwise a label could
        // take them for formatting and hide them.
        EXPECT_EQ(card->question->textFormat(), Qt::PlainText);
        // Qt reads a single ampersand in a button's text as the mark of a shortcut, so "x & y"
        // checks that an option gives back exactly the text it was given.
        EXPECT_EQ((QStringList{card->A->Text(), card->B->Text(), card->C->Text(), card->D->Text()}),
                  want.options);
        // The answer is kept as the text of the right option, not as its letter.
        EXPECT_EQ(card->CorrectAnswer, want.answer);
        EXPECT_FALSE(card->Correct);
        EXPECT_EQ(card->Rectangle1->Fill(), want.fill);
        EXPECT_EQ(checked(card), "");
        // Stacked from the top: 157 high, 10 apart, as wide as the scrolling area.
        EXPECT_EQ(card->geometry(),
                  QRect(0, 167 * i, Main->VertScrollBox1->viewport()->width(), 157));
        EXPECT_TRUE(card->isVisible());
    }
}

// The steps build on each other, since the cards are not reloaded in between. In the third, the
// first card changes from A to C while the second keeps the B of the step before.
TEST_F(TestWindow, OneCheckedOptionPerCardAndNoneAcrossCards) {
    choose(kThree);
    const struct {
        std::vector<std::string> clicks;
        std::vector<std::string> checked;
    } steps[] = {
        {{"A", "", ""}, {"A", "", ""}},
        {{"", "B", ""}, {"A", "B", ""}},
        {{"C", "", "C"}, {"C", "B", "C"}},
        {{"", "", "D"}, {"C", "B", "D"}},
    };
    for (const auto& s : steps) {
        answer(s.clicks);
        std::vector<std::string> now;
        for (const TTestF* card : Main->Cards) now.push_back(checked(card));
        EXPECT_EQ(now, s.checked);
    }
}

// Choosing another topic destroys the old scroll box together with its cards and builds a new one.
// Choosing the current topic again must not do this, or the answers already given would be lost.
TEST_F(TestWindow, ChoosingATopicReplacesAllCardsAndEmptiesTheScoreLine) {
    choose(kThree);
    answer({"B", "D", "A"});
    QTest::mouseClick(Main->check, Qt::LeftButton);
    EXPECT_EQ(Main->result->text(), "Siz 3tadan 3ta to'g'ri ishladingiz");
    // A QPointer becomes null when its object is destroyed, so these two tell whether the old
    // widgets still exist without touching freed memory.
    QPointer<QWidget> oldBox = Main->VertScrollBox1;
    QPointer<TTestF> oldCard = Main->Cards[0];

    choose(kThree);  // the topic already selected: nothing happens
    EXPECT_EQ(Main->result->text(), "Siz 3tadan 3ta to'g'ri ishladingiz");
    EXPECT_EQ(Main->VertScrollBox1, oldBox.data());

    choose(kQuoted);
    EXPECT_EQ(Main->result->text(), "");
    // No events are processed between the choice and this line, so the old box must be destroyed
    // within the choice itself and not at some later turn of the event loop.
    EXPECT_TRUE(oldBox.isNull());
    EXPECT_TRUE(oldCard.isNull());
    EXPECT_EQ(Main->QuestionCount, 2);
    ASSERT_EQ(Main->Cards.size(), 2u);
    EXPECT_EQ(Main->Cards[0]->question->text(), "Kuch birligi?");
    EXPECT_EQ(Main->Cards[1]->question->text(), "Ish birligi?");
    // The replacement has to be a child of the window too, in the place of the box it follows.
    EXPECT_EQ(Main->VertScrollBox1->parentWidget(), Main);

    // Coming back to a topic gives new cards: the three correct answers given at the start are not
    // remembered.
    choose(kThree);
    ASSERT_EQ(Main->Cards.size(), 3u);
    for (const TTestF* card : Main->Cards) {
        EXPECT_EQ(checked(card), "");
        EXPECT_FALSE(card->Correct);
    }
    EXPECT_EQ(
        Main->VertScrollBox1->Content()->findChildren<TTestF*>(Qt::FindDirectChildrenOnly).size(),
        3);
}

// What the student does, what "Tekshir" then shows, and the row it appends.
TEST_F(TestWindow, CheckShowsTheScoreAndAppendsOneRow) {
    const struct {
        const char* name;
        QString topic;  // empty: none chosen
        std::vector<std::string> clicks;
        const char* line;
        QStringList row;  // user_id, tema, degree
    } cases[] = {
        {"no topic chosen", "", {}, "Siz 0tadan 0ta to'g'ri ishladingiz", {"42", "", "0"}},
        {"a topic without questions",
         kEmpty,
         {},
         "Siz 0tadan 0ta to'g'ri ishladingiz",
         {"42", kEmpty, "0"}},
        {"nothing answered",
         kThree,
         {"", "", ""},
         "Siz 3tadan 0ta to'g'ri ishladingiz",
         {"42", kThree, "0"}},
        {"all correct",
         kThree,
         {"B", "D", "A"},
         "Siz 3tadan 3ta to'g'ri ishladingiz",
         {"42", kThree, "3"}},
        {"two of three",
         kThree,
         {"B", "A", "A"},
         "Siz 3tadan 2ta to'g'ri ishladingiz",
         {"42", kThree, "2"}},
        {"correct, then changed to wrong",
         kThree,
         {"BA", "D", ""},
         "Siz 3tadan 1ta to'g'ri ishladingiz",
         {"42", kThree, "1"}},
        {"a topic with an apostrophe and a colon",
         kQuoted,
         {"A", "B"},
         "Siz 2tadan 2ta to'g'ri ishladingiz",
         {"42", kQuoted, "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New forms for each case keep the topic, cards and score of the one before from showing
        // through. The database stays, so the result rows add up over the loop.
        RecreateForms();
        // This has to follow the new forms, because a new window starts with the user id 0.
        Main->UserId = 42;
        if (!c.topic.isEmpty()) choose(c.topic);
        // With "BA", "D" and "", the first card moves from the right option to a wrong one, the
        // second is right and the third is untouched, which makes 1 of 3.
        answer(c.clicks);
        QTest::mouseClick(Main->check, Qt::LeftButton);
        EXPECT_EQ(Main->result->text(), c.line);
        // Rows are appended, so the last one belongs to this case.
        EXPECT_EQ(Rows(u"records").back(), c.row);
    }
    // One row for each case, including the two without any cards.
    EXPECT_EQ(Rows(u"records").size(), std::size(cases));
}

// The first card is right with B, the third is wrong with C, and the second is left open, so both
// checks count 1. The second check neither replaces the first row nor is refused as a repeat.
TEST_F(TestWindow, CheckingTwiceAppendsTwoIdenticalRows) {
    Main->UserId = 5;
    choose(kThree);
    answer({"B", "", "C"});
    QTest::mouseClick(Main->check, Qt::LeftButton);
    QTest::mouseClick(Main->check, Qt::LeftButton);
    EXPECT_EQ(Main->result->text(), "Siz 3tadan 1ta to'g'ri ishladingiz");
    const QStringList row{"5", kThree, "1"};
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{row, row}));
    EXPECT_EQ(checked(Main->Cards[0]), "B") << "the check changes no card";
}

// Closing the window keeps it as it is; it is the sign-in that clears it (sittings_test.cpp).
TEST_F(TestWindow, TheWindowKeepsItsContentsBetweenShowings) {
    Main->UserId = 7;
    // The step is queued first because ShowModal() does not return until the window is closed,
    // which the step does as its last action.
    later([] {
        choose(kThree);
        answer({"B", "", ""});
        QTest::mouseClick(Main->check, Qt::LeftButton);
        Main->close();
    });
    Main->ShowModal();
    EXPECT_FALSE(Main->isVisible());

    later([] {
        EXPECT_EQ(Main->TemaBox->currentText(), kThree);
        EXPECT_EQ(Main->result->text(), "Siz 3tadan 1ta to'g'ri ishladingiz");
        ASSERT_EQ(Main->Cards.size(), 3u);
        EXPECT_EQ(checked(Main->Cards[0]), "B");
        // This check works on the cards left from the first showing, so it writes the same row a
        // second time.
        QTest::mouseClick(Main->check, Qt::LeftButton);
        Main->close();
    });
    Main->ShowModal();
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kThree, "1"}, {"7", kThree, "1"}}));
}

// The click on Admin returns only once the dialog is closed, so what is visible during the dialog
// has to be checked from a step queued beforehand.
TEST_F(TestWindow, AdminDimsTheWholeWindowAndOpensTheSignInDialogModally) {
    showMain();
    choose(kThree);  // a new scroll box: the overlay must still be on top of it
    // Set inside the step, so the test fails if the step never ran and its checks were silently
    // skipped.
    bool seen = false;
    later([&] {
        seen = true;
        EXPECT_TRUE(Login->isVisible());
        EXPECT_TRUE(Login->IsModal());
        EXPECT_TRUE(Main->Shape->isVisible());
        EXPECT_EQ(Main->Shape->geometry(), Main->rect());
        // The points cover the top bar, the topic list, the area of the cards and both buttons of
        // the bottom bar. childAt() gives the topmost child, so the overlay also has to lie above
        // the scroll box that was created after it.
        for (QPoint at : {QPoint(10, 10), QPoint(600, 25), QPoint(100, 100), QPoint(700, 300),
                          QPoint(50, 460), QPoint(700, 460)})
            EXPECT_EQ(Main->childAt(at), Main->Shape) << at.x() << "," << at.y();
        // Without closing the dialog here, the click below would not come back.
        Login->Close();
    });
    QTest::mouseClick(Main->Admin, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Login->isVisible());
}

// Loading stops at a row that cannot be read: the cards built so far stay, and the check
// counts only them.
class BrokenRow : public TestWindow {
protected:
    // This takes the place of the three topics of the base class. The second question has no third
    // option, so loading fails between its options B and C, with one good question on either side.
    void Fill(jet::Database& db) override {
        forms_testing::Insert(db, u"Tema", {{text("Buzuq")}});
        auto q = [](const char* question, jet::Value c) {
            return std::vector<jet::Value>{null, text(question), text("a"), text("b"),
                                           c,    text("d"),      text("a"), text("Buzuq")};
        };
        forms_testing::Insert(
            db, u"Mytable",
            {q("Birinchi", text("c")), q("Ikkinchi", null), q("Uchinchi", text("c"))});
    }
};

// The topic's question count and its cards differ here: the score line still names 3 questions,
// although only two cards exist and only the first can be right.
TEST_F(BrokenRow, TheCheckCountsOnlyTheCardsBuilt) {
    Main->UserId = 3;
    choose("Buzuq");
    ASSERT_EQ(Boxes().errors.size(), 1);
    EXPECT_FALSE(Boxes().errors[0].isEmpty());
    Boxes().errors.clear();
    EXPECT_EQ(Main->QuestionCount, 3);
    // The card of the unreadable row stays because it was created before its options were read;
    // the third row is never reached.
    ASSERT_EQ(Main->Cards.size(), 2u);
    const TTestF* partial = Main->Cards[1];
    EXPECT_EQ(partial->question->text(), "Ikkinchi");
    EXPECT_EQ(partial->B->Text(), "b");
    // The text and the options before the null were already set. The third still has its initial
    // caption, and the answer, which is set later, is empty.
    EXPECT_EQ(partial->C->Text(), "RadioButton1") << "the card keeps what was set before";
    EXPECT_EQ(partial->CorrectAnswer, "");

    // The first card is right with "a". The second has an empty answer, which its option "a"
    // cannot match, so the result is 1.
    answer({"A", "A"});
    QTest::mouseClick(Main->check, Qt::LeftButton);
    EXPECT_EQ(Main->result->text(), "Siz 3tadan 1ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"3", "Buzuq", "1"}}));
}

// More questions than the 1001 the window was designed for: all of them are laid out.
class LargeTopic : public TestWindow {
protected:
    static constexpr int kQuestions = 1003;
    void Fill(jet::Database& db) override {
        forms_testing::Insert(db, u"Tema", {{text("Katta")}});
        std::vector<std::vector<jet::Value>> rows;
        for (int i = 1; i <= kQuestions; ++i)
            rows.push_back({null, text(QString("Savol %1").arg(i)), text("a"), text("b"), text("c"),
                            text("d"), text("d"), text("Katta")});
        forms_testing::Insert(db, u"Mytable", rows);
    }
};

// The right option is D in every question, so each click on D adds one to the score.
TEST_F(LargeTopic, AllQuestionsGetACardAndTheLastOneCounts) {
    choose("Katta");
    EXPECT_EQ(Main->QuestionCount, kQuestions);
    ASSERT_EQ(Main->Cards.size(), static_cast<std::size_t>(kQuestions));
    TTestF* last = Main->Cards.back();
    EXPECT_EQ(last->number->text(), "1003.");
    EXPECT_EQ(last->question->text(), "Savol 1003");
    // Fills alternate from white on the first card, so an odd number such as 1003 is white.
    EXPECT_EQ(last->Rectangle1->Fill(), QColor(0xFFFFFF));
    last->D->click();
    // Index 1001 is the 1002nd card. Together with the last one, both answered cards lie beyond
    // the first 1001, and the score of 2 shows that cards there are counted.
    Main->Cards[1001]->D->click();
    QTest::mouseClick(Main->check, Qt::LeftButton);
    EXPECT_EQ(Main->result->text(), "Siz 1003tadan 2ta to'g'ri ishladingiz");
}

// Start-up and ending, through the same calls the main routine makes.
class StartUp : public forms_testing::FormsTest {
protected:
    // The forms are not created during set-up, because these tests first change the file or the
    // settings that start-up reads, or create the forms themselves.
    bool CreateFormsInSetUp() const override { return false; }
    bool FileOnly() const override { return true; }
};

// Runs the start-up as the main routine does; true when it reached the event loop.
bool StartUpReachesTheLoop() {
    QTimer guard;  // should Run() wrongly start the event loop, end it rather than hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    try {
        // An exception from either call ends in the same handler. Its message becomes the one
        // error box that the tests look for, and the result is false.
        RegisterForms(forms_testing::Application());
        forms_testing::Application().Run();
    } catch (...) {
        fmx::ShowException(std::current_exception());
        return false;
    }
    return true;
}

TEST_F(StartUp, WithoutTheDatabaseOneErrorIsShownAndNoWindow) {
    // The file must go before start-up begins, since opening it is what has to fail.
    std::filesystem::remove(DatabasePath());
    EXPECT_FALSE(StartUpReachesTheLoop());
    EXPECT_EQ(Main, nullptr);
    // Hidden top-level widgets may exist after the failure; what matters is that none of them is
    // shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
    ASSERT_EQ(Boxes().errors.size(), 1);
    EXPECT_TRUE(Boxes().errors[0].contains("database.mdb")) << Boxes().errors[0].toStdString();
    Boxes().errors.clear();
}

// The expected text comes from a failed connection made by the test itself, so it needs no fixed
// wording, which could differ between installations.
TEST_F(StartUp, AgainstAServerThatIsDownTheServersOwnMessageIsShownAndNoWindow) {
    REQUIRE_PG_CLUSTER();
    testing_support::PgCluster server;
    // The connection details are taken while the server is still running and stay usable as text
    // after it has stopped.
    const std::string conninfo = server.conninfo();
    server.stop();
    std::string expected;
    try {
        pg::Connection probe(conninfo);
    } catch (const pg::Error& e) {
        expected = e.what();
    }
    // The text stays empty if the probe connected after all, and the checks below would then
    // compare with nothing.
    ASSERT_FALSE(expected.empty()) << "the stopped server still answered";
    // The installation names the server; the file is there, and not opened instead.
    const std::filesystem::path home = Dir() / "settings";
    std::filesystem::create_directories(home / "sinov");
    // The settings object is a temporary: it is destroyed at the end of this statement and writes
    // its file then, so the server's name is on disk before start-up looks for it.
    QSettings(QString::fromStdString((home / "sinov" / "sinov.conf").string()),
              QSettings::IniFormat)
        .setValue(data::kServerKey, QString::fromStdString(conninfo));
    // The variable is held until the end of the test, so the start-up below looks for its settings
    // under this directory and not in the user's own.
    const admin_testing::ScopedEnv configHome("XDG_CONFIG_HOME",
                                              QByteArray::fromStdString(home.string()));

    EXPECT_FALSE(StartUpReachesTheLoop());
    EXPECT_EQ(Main, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
    ASSERT_EQ(Boxes().errors.size(), 1);
    // Only the first line of the message is compared, so the box may show further lines or text
    // around it.
    EXPECT_TRUE(Boxes().errors[0].contains(QString::fromStdString(expected).section(u'\n', 0, 0)))
        << Boxes().errors[0].toStdString() << "\nexpected: " << expected;
    Boxes().errors.clear();
}

TEST_F(StartUp, ClosingTheMainWindowEndsTheProgram) {
    CreateForms();
    // The main form is the sign-in window and not `Main`, so closing that one is what has to end
    // the program.
    ASSERT_EQ(fmx::MainForm(), Authorization);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    bool shownAlone = false;
    // The step runs once Run() has started the event loop. It notes which windows are visible
    // before it closes one, as nothing is left to see afterwards.
    later([&] {
        shownAlone = Authorization->isVisible() && !Main->isVisible() && !Login->isVisible();
        Authorization->close();
    });
    forms_testing::Application().Run();
    // A single-shot timer is no longer active once it has fired. If it is still active here, the
    // loop was ended by the closing window and not by the ten-second limit.
    EXPECT_TRUE(guard.isActive()) << "the event loop did not end when the main window closed";
    EXPECT_TRUE(shownAlone);
    EXPECT_FALSE(Authorization->isVisible());
}

}  // namespace
