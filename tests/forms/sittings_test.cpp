// One computer, several sittings: students signing in one after another, a topic chosen again,
// with and without exam options; what each sees and what each check stores.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <ostream>
#include <vector>

#include "accounts/AuthorizationUnit.h"
#include "data/own_tables.h"
#include "forms_fixture.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using forms_testing::null;
using forms_testing::text;
using forms_testing::whole;

const QString kTopic = QStringLiteral("Matematika");  // the demo's first topic, five questions

enum class Step {
    Choose,       // the topic, from the list as a student picks it, whether shown or not
    AnswerRight,  // every card's right option
    AnswerFirst,  // the first card's first option
    Check,
    ExpectClean,  // no topic, no cards, no score line, no timer
    ExpectFirstChosen,
    ExpectNoneChosen,  // the cards are new ones
};

struct Sitting {
    const char* login;
    std::vector<Step> steps;
};

struct SittingsCase {
    const char* name;
    bool options;  // review after the check: an attempt ends with it
    std::vector<Sitting> sittings;
    std::vector<QStringList> records;
};

[[maybe_unused]] void PrintTo(const SittingsCase& c, std::ostream* os) {
    *os << c.name;
}

class Sittings : public forms_testing::DemoFormsTest,
                 public testing::WithParamInterface<SittingsCase> {
protected:
    void Fill(jet::Database& db) override {
        DemoFormsTest::Fill(db);
        // Plain-text passwords: hashing costs time, and sign-in accepts both.
        Insert(db, u"users",
               {{null, text("ali"), text("1"), text("Ali"), text("Valiyev"), text("a@x.uz")},
                {null, text("vali"), text("2"), text("Vali"), text("Aliyev"), text("v@x.uz")}});
        jet::Write w(db);
        for (const auto& t : data::ownTableLayouts()) w.createTable(t);
        w.commit();
        if (GetParam().options)
            Insert(db, u"sinov_options", {{text(kTopic), false, false, whole(0), whole(0), true}});
    }

    // Picks `topic` in the drop-down's list with the keyboard, as a student does: the list
    // opened, the item made current, Enter.
    static void Pick(const QString& topic) {
        QComboBox* box = Main->TemaBox;
        const int i = box->findText(topic);
        ASSERT_GE(i, 0);
        box->showPopup();
        QAbstractItemView* list = box->view();
        list->setCurrentIndex(box->model()->index(i, 0));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_EQ(box->currentIndex(), i);
    }

    static void Click(TRadioButton* option) {
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(5, 5));
    }

    static void Run(Step step) {
        switch (step) {
            case Step::Choose:
                return Pick(kTopic);
            case Step::AnswerRight:
                for (TTestF* card : Main->Cards)
                    for (TRadioButton* b : {card->A, card->B, card->C, card->D})
                        if (b->Text() == card->CorrectAnswer) Click(b);
                return;
            case Step::AnswerFirst:
                ASSERT_FALSE(Main->Cards.empty());
                Click(Main->Cards[0]->A);
                return;
            case Step::Check:
                return QTest::mouseClick(Main->check, Qt::LeftButton);
            case Step::ExpectClean:
                EXPECT_EQ(Main->TemaBox->currentIndex(), -1);
                EXPECT_TRUE(Main->Cards.empty());
                EXPECT_TRUE(Main->VertScrollBox1->Content()->findChildren<TTestF*>().isEmpty());
                EXPECT_EQ(Main->result->text(), "");
                EXPECT_FALSE(Main->Timer->isVisibleTo(Main));
                return;
            case Step::ExpectFirstChosen:
            case Step::ExpectNoneChosen:
                ASSERT_FALSE(Main->Cards.empty());
                EXPECT_EQ(Main->Cards[0]->A->isChecked(), step == Step::ExpectFirstChosen);
                for (const TTestF* card : Main->Cards) {
                    if (step == Step::ExpectNoneChosen) {
                        EXPECT_TRUE(card->Chosen().isEmpty() &&
                                    card->A->focusPolicy() == Qt::StrongFocus);
                    }
                }
                return;
        }
    }

    // Signs in as the student would and runs `steps` in the test window, then closes it.
    void SignIn(const Sitting& sitting) {
        Authorization->Edit1->setText(QString::fromLatin1(sitting.login));
        Authorization->Edit2->setText(sitting.login[0] == 'a' ? "1" : "2");
        QWidget* shown = nullptr;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            shown = QApplication::activeModalWidget();
            if (!shown) return;
            for (Step s : sitting.steps) Run(s);
            shown->close();
        });
        Authorization->Login->click();
        EXPECT_EQ(shown, Main);
    }
};

TEST_P(Sittings, EachSignInStartsCleanAndEachSittingIsStoredForItsOwnStudent) {
    const SittingsCase& c = GetParam();
    for (const Sitting& s : c.sittings) {
        SCOPED_TRACE(s.login);
        SignIn(s);
    }
    EXPECT_EQ(Rows(u"records"), c.records);
    // Every check that stored a result stored its attempt too, for the same student.
    const auto attempts = Rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), c.records.size());
    for (std::size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ(attempts[i].mid(1, 3), c.records[i]);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Sequences, Sittings,
    testing::Values(
        SittingsCase{
            "TheNextStudentFindsNoCardsAndChecksAsHimself",
            false,
            {{"ali", {S::Choose, S::AnswerRight, S::Check}}, {"vali", {S::ExpectClean, S::Check}}},
            {{"1", kTopic, "5"}, {"2", "", "0"}}},
        SittingsCase{"TheNextStudentSeesNoReviewOfTheLast",
                     true,
                     {{"ali", {S::Choose, S::AnswerRight, S::Check}},
                      {"vali", {S::ExpectClean, S::Choose, S::ExpectNoneChosen, S::Check}}},
                     {{"1", kTopic, "5"}, {"2", kTopic, "0"}}},
        SittingsCase{"TheSameStudentSigningInAgainStartsCleanToo",
                     false,
                     {{"ali", {S::Choose, S::AnswerFirst}}, {"ali", {S::ExpectClean}}},
                     {}},
        SittingsCase{"AnEndedAttemptIsFollowedByANewOneWhenTheShownTopicIsChosen",
                     true,
                     {{"ali",
                       {S::Choose, S::AnswerRight, S::Check, S::Choose, S::ExpectNoneChosen,
                        S::AnswerFirst, S::Check, S::Choose, S::Check}}},
                     {{"1", kTopic, "5"}, {"1", kTopic, "1"}, {"1", kTopic, "0"}}},
        SittingsCase{
            "AnOpenAttemptIsKeptWhenTheShownTopicIsChosen",
            true,
            {{"ali", {S::Choose, S::AnswerFirst, S::Choose, S::ExpectFirstChosen, S::Check}}},
            {{"1", kTopic, "1"}}},
        SittingsCase{
            "WithNothingSetChoosingTheShownTopicChangesNothing",
            false,
            {{"ali",
              {S::Choose, S::AnswerFirst, S::Check, S::Choose, S::ExpectFirstChosen, S::Check}}},
            {{"1", kTopic, "1"}, {"1", kTopic, "1"}}}),
    [](const testing::TestParamInfo<SittingsCase>& info) { return std::string(info.param.name); });

}  // namespace
