// The test window with a topic's exam options (shuffled questions and options, a random draw, a
// time limit, review after the check), and the attempt every check stores beside its result.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "data/own_tables.h"
#include "forms_fixture.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using forms_testing::null;
using forms_testing::text;
using forms_testing::whole;

// The demo's first topic, its questions in the database's order with their right options.
const QString kTopic = QStringLiteral("Matematika");
const QStringList kQuestions{"12 × 8 nechaga teng?",
                             "Uchburchak ichki burchaklarining yig'indisi necha gradus?",
                             "Qaysi son tub son?", "x + 7 = 15 bo'lsa, x nechaga teng?",
                             "Kvadratning tomoni 5 sm. Uning yuzi qancha?"};
const std::vector<QStringList> kOptions{{"96", "86", "108", "92"},
                                        {"90", "360", "180", "270"},
                                        {"21", "27", "29", "33"},
                                        {"7", "8", "22", "9"},
                                        {"20 sm²", "10 sm²", "25 sm²", "30 sm²"}};
const QStringList kAnswers{"96", "180", "29", "8", "25 sm²"};

const QDateTime kChosenAt(QDate(2026, 12, 16), QTime(9, 0, 0));
const QDateTime kCheckedAt(QDate(2026, 12, 16), QTime(9, 7, 30));

struct Options {
    bool shuffleQuestions = false, shuffleOptions = false;
    int count = 0, minutes = 0;
    bool review = false;
};

void addOwnTables(jet::Database& db, const std::vector<jet::TableLayout>& tables) {
    jet::Write w(db);
    for (const auto& t : tables) w.createTable(t);
    w.commit();
}

std::vector<jet::Value> optionsRow(const QString& tema, const Options& o) {
    return {text(tema),     o.shuffleQuestions, o.shuffleOptions,
            whole(o.count), whole(o.minutes),   o.review};
}

QStringList optionsOf(const TTestF* card) {
    return {card->A->Text(), card->B->Text(), card->C->Text(), card->D->Text()};
}

// Checks the card's option with the answer's text, as the student would: by a click.
void answerRight(TTestF* card) {
    for (TRadioButton* b : {card->A, card->B, card->C, card->D})
        if (b->Text() == card->CorrectAnswer)
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
}

class Exam : public forms_testing::DemoFormsTest {
protected:
    void Fill(jet::Database& db) override {
        DemoFormsTest::Fill(db);
        addOwnTables(db, data::ownTableLayouts());
        if (options_) Insert(db, u"sinov_options", {optionsRow(kTopic, *options_)});
    }

    void SetUp() override {
        DemoFormsTest::SetUp();
        Main->UserId = 7;
        Main->Random = &random_;
        Main->MonotonicMs = [this] { return now_; };
        Main->WallClock = [this] { return wall_; };
    }

    // Chooses `topic` as a student does (another first, when it is chosen already).
    void Choose(const QString& topic) {
        if (Main->TemaBox->currentText() == topic)
            Main->TemaBox->setCurrentIndex(Main->TemaBox->currentIndex() == 0 ? 1 : 0);
        wall_ = kChosenAt;
        Main->TemaBox->setCurrentIndex(Main->TemaBox->findText(topic));
    }
    void Check() {
        wall_ = kCheckedAt;
        QTest::mouseClick(Main->check, Qt::LeftButton);
    }
    // The cards as shown: question, then the options left to right.
    static std::vector<QStringList> Shown() {
        std::vector<QStringList> out;
        for (const TTestF* card : Main->Cards)
            out.push_back(QStringList{card->question->text()} + optionsOf(card));
        return out;
    }

    std::optional<Options> options_;
    QRandomGenerator random_{20261216};
    qint64 now_ = 0;
    QDateTime wall_ = kChosenAt;
};

TEST_F(Exam, WithoutOptionsTheTestIsAsDesignedAndTheAttemptIsRecorded) {
    Choose(kTopic);
    ASSERT_EQ(Main->Cards.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Main->Cards[static_cast<std::size_t>(i)]->question->text(), kQuestions[i]);
        EXPECT_EQ(optionsOf(Main->Cards[static_cast<std::size_t>(i)]),
                  kOptions[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(Main->Timer->isVisibleTo(Main));
    answerRight(Main->Cards[0]);
    QTest::mouseClick(Main->Cards[2]->A, Qt::LeftButton, {}, QPoint(5, 5));  // 21: wrong
    Check();
    EXPECT_EQ(Main->result->text(), "Siz 5tadan 1ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kTopic, "1"}}));
    const auto attempts = Rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].mid(1),
              (QStringList{"7", kTopic, "1", "5", "2026-12-16T09:00:00", "2026-12-16T09:07:30",
                           "false", QSysInfo::machineHostName()}));
    const QString id = attempts[0][0];
    EXPECT_EQ(Rows(u"sinov_answers"), (std::vector<QStringList>{{id, "1", "1", "96", "true"},
                                                                {id, "2", "2", "", "false"},
                                                                {id, "3", "3", "21", "false"},
                                                                {id, "4", "4", "", "false"},
                                                                {id, "5", "5", "", "false"}}));
    // As designed, the cards stay open to another check, which is another result.
    Check();
    EXPECT_EQ(Rows(u"records").size(), 2u);
    EXPECT_EQ(Rows(u"sinov_attempts").size(), 2u);
}

struct OptionsCase {
    const char* name;
    Options options;
    std::size_t shown;
};

class ExamOptions : public Exam, public testing::WithParamInterface<OptionsCase> {
protected:
    void Fill(jet::Database& db) override {
        options_ = GetParam().options;
        Exam::Fill(db);
    }
};

TEST_P(ExamOptions, CardsAreDrawnAndOrderedAsSetAndScoredOnWhatIsShown) {
    const OptionsCase& c = GetParam();
    Choose(kTopic);
    const auto first = Shown();
    ASSERT_EQ(first.size(), c.shown);
    ASSERT_EQ(Main->QuestionIds.size(), c.shown);
    // Every card a question of the topic, none twice, with its own options and answer.
    QSet<QString> seen;
    int previous = -1;
    bool optionsMoved = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const int q = static_cast<int>(kQuestions.indexOf(first[i][0]));
        ASSERT_GE(q, 0) << first[i][0].toStdString();
        EXPECT_FALSE(seen.contains(first[i][0]));
        seen.insert(first[i][0]);
        EXPECT_EQ(Main->QuestionIds[i], q + 1);
        EXPECT_EQ(Main->Cards[i]->CorrectAnswer, kAnswers[q]);
        QStringList options = first[i].mid(1);
        optionsMoved |= options != kOptions[static_cast<std::size_t>(q)];
        if (!c.options.shuffleOptions) {
            EXPECT_EQ(options, kOptions[static_cast<std::size_t>(q)]);
        }
        std::sort(options.begin(), options.end());
        QStringList expected = kOptions[static_cast<std::size_t>(q)];
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(options, expected);
        if (!c.options.shuffleQuestions) {
            EXPECT_GT(q, previous) << "the database's order";
        }
        previous = q;
    }
    EXPECT_EQ(optionsMoved, c.options.shuffleOptions);
    // Another sitting of the same topic is a new draw and a new order.
    Choose(kTopic);
    const auto second = Shown();
    EXPECT_EQ(second.size(), c.shown);
    const bool random = c.options.shuffleQuestions || c.options.shuffleOptions ||
                        (c.options.count > 0 && c.options.count < 5);
    EXPECT_EQ(second != first, random);

    for (TTestF* card : Main->Cards) answerRight(card);
    Check();
    const QString n = QString::number(c.shown);
    EXPECT_EQ(Main->result->text(), "Siz " + n + "tadan " + n + "ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kTopic, n}}));
    const auto attempts = Rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0][4], n);  // questions: the cards shown
    const auto answers = Rows(u"sinov_answers");
    ASSERT_EQ(answers.size(), c.shown);
    for (std::size_t i = 0; i < c.shown; ++i)
        EXPECT_EQ(answers[i].mid(1),
                  (QStringList{QString::number(Main->QuestionIds[i]), QString::number(i + 1),
                               Main->Cards[i]->CorrectAnswer, "true"}));
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, ExamOptions,
    testing::Values(OptionsCase{"draw3", {.count = 3}, 3},
                    OptionsCase{"shuffleQuestions", {.shuffleQuestions = true}, 5},
                    OptionsCase{"shuffleOptions", {.shuffleOptions = true}, 5},
                    OptionsCase{"draw3Shuffled", {true, true, 3}, 3},
                    OptionsCase{"countAboveTheTopic", {.count = 9}, 5},
                    OptionsCase{"countEqualToTheTopic", {.shuffleQuestions = true, .count = 5}, 5}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

class TimedExam : public Exam {
protected:
    void Fill(jet::Database& db) override {
        options_ = Options{.minutes = 1, .review = true};
        Exam::Fill(db);
    }
    void Tick(qint64 ms) {
        now_ = ms;
        Main->CountdownTimer();
    }
};

TEST_F(TimedExam, TheTimeRunsFromTheChoiceAndAtZeroTheCheckRunsOnceByItself) {
    now_ = 5000;  // the clock's own start does not matter, only the choice
    Choose(kTopic);
    EXPECT_TRUE(Main->Timer->isVisibleTo(Main));
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 01:00");
    EXPECT_TRUE(Main->Countdown->isActive());
    answerRight(Main->Cards[0]);
    Tick(5000 + 1);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 01:00");
    Tick(5000 + 30'500);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 00:30");
    Tick(5000 + 59'999);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 00:01");
    EXPECT_TRUE(Rows(u"records").empty());
    wall_ = kCheckedAt;
    Tick(5000 + 60'000);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 00:00");
    EXPECT_EQ(Main->result->text(), "Siz 5tadan 1ta to'g'ri ishladingiz");
    EXPECT_FALSE(Main->Countdown->isActive());
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kTopic, "1"}}));
    const auto attempts = Rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0][7], "true");  // timed_out
    // The cards no longer change, and neither "Tekshir" nor the clock stores another result.
    QTest::mouseClick(Main->Cards[1]->C, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(Main->Cards[1]->C->isChecked());
    Check();
    Tick(5000 + 61'000);
    EXPECT_EQ(Rows(u"records").size(), 1u);
    EXPECT_EQ(Rows(u"sinov_attempts").size(), 1u);
    // Review: each card tells whether it was right, and the right option is marked.
    EXPECT_TRUE(Main->Cards[1]->C->font().bold());  // 180, the right one
    EXPECT_FALSE(Main->Cards[1]->A->font().bold());
    EXPECT_NE(Main->Cards[0]->Rectangle1->Fill(), Main->Cards[1]->Rectangle1->Fill());
    // A new choice is a new attempt with its own time.
    Choose(kTopic);
    EXPECT_EQ(Main->Timer->text(), "Qolgan vaqt: 01:00");
    answerRight(Main->Cards[3]);
    Check();
    EXPECT_EQ(Rows(u"records").size(), 2u);
    EXPECT_EQ(Rows(u"sinov_attempts").back()[7], "false");
}

TEST_F(TimedExam, TekshirPressedAsTheTimeRunsOutStoresOneResultTimedOut) {
    Choose(kTopic);
    now_ = 60'000;  // the tick has not come yet
    Check();
    Tick(60'000);
    Tick(60'200);
    EXPECT_EQ(Rows(u"records").size(), 1u);
    const auto attempts = Rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0][7], "true");
}

// The answers' chosen text is two characters wide here: choosing "108" makes the attempt's
// write fail after the result row was added.
class NarrowAnswers : public Exam {
protected:
    void Fill(jet::Database& db) override {
        DemoFormsTest::Fill(db);
        std::vector<jet::TableLayout> tables = data::ownTableLayouts();
        for (auto& c : tables[2].columns)
            if (c.name == u"chosen") c.length = 2;
        addOwnTables(db, tables);
    }
    void SetUp() override {
        Exam::SetUp();
        if (OnServer()) {
            pg::Connection c(ServerConninfo());
            c.exec("ALTER TABLE sinov_answers ALTER COLUMN chosen TYPE varchar(2)");
        }
    }
};

TEST_F(NarrowAnswers, ACheckIsStoredWholeOrNotAtAllAndCanBeRepeated) {
    Choose(kTopic);
    QTest::mouseClick(Main->Cards[0]->C, Qt::LeftButton, {}, QPoint(5, 5));  // "108"
    Check();
    ASSERT_EQ(Boxes().errors.size(), 1u);
    Boxes().errors.clear();
    EXPECT_TRUE(Rows(u"records").empty());
    EXPECT_TRUE(Rows(u"sinov_attempts").empty());
    EXPECT_TRUE(Rows(u"sinov_answers").empty());
    // The cards are as they were; another answer and another press store exactly one result.
    EXPECT_TRUE(Main->Cards[0]->C->isChecked());
    QTest::mouseClick(Main->Cards[0]->A, Qt::LeftButton, {}, QPoint(5, 5));  // "96"
    Check();
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kTopic, "1"}}));
    EXPECT_EQ(Rows(u"sinov_attempts").size(), 1u);
    EXPECT_EQ(Rows(u"sinov_answers").size(), 5u);
}

// With a grade scale the score line gains the grade, reached at each threshold exactly (4 of 5 is
// 80 %), and the attempt keeps it; a scale turned off leaves the line as it was.
TEST_F(Exam, AGradingTopicShowsAndStoresTheGradeAtEachThresholdsEdge) {
    struct Case {
        exam::GradeScale scale;
        int right;
        int grade;
    };
    const Case cases[] = {{{80, 60, 40}, 4, 5}, {{81, 60, 40}, 4, 4}, {{80, 60, 40}, 3, 4},
                          {{80, 61, 40}, 3, 3}, {{80, 60, 40}, 2, 3}, {{80, 60, 41}, 2, 2},
                          {{86, 71, 56}, 5, 5}, {{86, 71, 56}, 0, 2}};
    QStringList grades;
    for (const Case& k : cases) {
        exam::saveGrading(*Main->Connection, kTopic, {true, k.scale});
        Choose(kTopic);
        for (int i = 0; i < k.right; ++i) answerRight(Main->Cards[static_cast<std::size_t>(i)]);
        Check();
        EXPECT_EQ(Main->result->text(), QStringLiteral("Siz 5tadan %1ta to'g'ri ishladingiz. Baho: %2")
                                            .arg(k.right)
                                            .arg(k.grade));
        grades << QString::number(k.grade);
    }
    const auto attempts = Rows(u"sinov_attempts");
    const auto stored = Rows(u"sinov_grades");
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], (QStringList{attempts[i][0], grades[static_cast<qsizetype>(i)]}));

    exam::saveGrading(*Main->Connection, kTopic, {false, {}});
    Choose(kTopic);
    Check();
    EXPECT_EQ(Main->result->text(), "Siz 5tadan 0ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"sinov_grades").size(), std::size(cases)) << "no grade without the scale";
}

TEST_F(Exam, AServerRestartedBetweenTwoChecksCostsOnePressAndNoResult) {
    if (!OnServer()) GTEST_SKIP() << "a server's case";
    Choose(kTopic);
    Check();
    testing_support::ServerDatabase::cluster().restart();
    Check();  // finds the connection lost
    EXPECT_EQ(Boxes().errors.size(), 1u);
    Boxes().errors.clear();
    EXPECT_EQ(Rows(u"records").size(), 1u);
    Check();  // connects again
    EXPECT_EQ(Boxes().errors, QStringList{});
    EXPECT_EQ(Rows(u"records").size(), 2u);
    EXPECT_EQ(Rows(u"sinov_attempts").size(), 2u);
    EXPECT_EQ(Rows(u"sinov_answers").size(), 10u);
}

// A file without sinov's tables, opened read-only by a run that only reads, stays as it was
// byte for byte: options are looked for, nothing is added.
class ReadOnlyRun : public forms_testing::DemoFormsTest {};

TEST_F(ReadOnlyRun, AFileWithoutTheNewTablesIsLeftByteIdentical) {
    if (OnServer()) GTEST_SKIP() << "a file's case";
    auto bytes = [&] {
        std::ifstream in(DatabasePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    for (int i = 0; i < Main->TemaBox->count(); ++i) Main->TemaBox->setCurrentIndex(i);
    EXPECT_EQ(Main->Cards.size(), 5u);
    RecreateForms();
    EXPECT_EQ(bytes(), before);
    auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadOnly);
    EXPECT_FALSE(db->hasTable(u"sinov_options"));
}

}  // namespace
