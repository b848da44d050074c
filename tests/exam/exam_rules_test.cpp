// The exam's rules without a window: the cards a topic choice draws, an attempt's time, the
// options a topic keeps, and what a check stores, on a file and on a server.
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <map>

#include "data/app_database.h"
#include "exam/attempt.h"
#include "exam/grades.h"
#include "exam/options.h"
#include "pg/connection.h"
#include "pg/schema.h"

namespace {

using data_testing::AppDatabase;
using data_testing::Backend;
using data_testing::text;
using data_testing::whole;

// Each text carries its question's id: topic(5)[2] has id 3, options 3a, 3b, 3c, 3d and the answer
// 3a. A test can therefore tell from a card alone which question it came from and whether its
// options have moved.
std::vector<exam::Question> topic(int n) {
    std::vector<exam::Question> rows;
    for (int i = 1; i <= n; ++i) {
        const QString s = QString::number(i);
        rows.push_back(
            {i, QStringLiteral("savol ") + s, {s + u'a', s + u'b', s + u'c', s + u'd'}, s + u'a'});
    }
    return rows;
}

// `cards` is the number of cards the options must give from a topic of five.
struct DrawCase {
    const char* name;
    exam::Options options;
    std::size_t cards;
};

class Draw : public testing::TestWithParam<DrawCase> {};

// One shuffled draw can come out in order by chance, so the two flags gather evidence over 600
// draws from the same generator, and only after the last round are they compared with the options.
TEST_P(Draw, CardsAreQuestionsOfTheTopicDrawnAndOrderedAsSet) {
    const DrawCase& c = GetParam();
    // The fixed seed gives the same draws on each run, so the frequency limits below cannot pass
    // once and fail the next time.
    QRandomGenerator random(20261217);
    std::map<qint32, int> drawn;
    bool orderMoved = false, optionsMoved = false;
    for (int round = 0; round < 600; ++round) {
        const auto cards = exam::drawCards(topic(5), c.options, random);
        ASSERT_EQ(cards.size(), c.cards);
        QSet<qint32> seen;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const exam::Question& q = cards[i];
            EXPECT_FALSE(seen.contains(q.id)) << "no question twice";
            seen.insert(q.id);
            ++drawn[q.id];
            // topic() lists its ids in ascending order, so a smaller id after a larger one means
            // the order was changed. A draw of three without shuffling has to stay ascending, such
            // as 1, 3, 5.
            if (i > 0 && q.id < cards[i - 1].id) orderMoved = true;
            // The card keeps its own four options and its answer among them.
            const QString n = QString::number(q.id);
            // Sorting a copy takes the order out of the comparison: a shuffled card passes, while
            // one that lost, repeated or borrowed an option fails.
            auto sorted = q.options;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::array<QString, 4>{n + u'a', n + u'b', n + u'c', n + u'd'}));
            EXPECT_EQ(q.answer, n + u'a');
            optionsMoved |= q.options[0] != n + u'a';
        }
    }
    // Equality checks both directions: with an option off nothing may move in any round, and with
    // it on something must move in at least one.
    EXPECT_EQ(orderMoved, c.options.shuffleQuestions);
    EXPECT_EQ(optionsMoved, c.options.shuffleOptions);
    // A fair draw: each of the five questions drawn about as often (600 × cards / 5 each).
    const double expected = 600.0 * double(c.cards) / 5.0;
    // For three cards of five the expected count is 360, so each id must come up between 289 and
    // 431 times. Where all five are drawn, each id comes up exactly 600 times.
    for (const auto& [id, times] : drawn) {
        EXPECT_GT(times, expected * 0.8) << id;
        EXPECT_LT(times, expected * 1.2) << id;
    }
}

// A question count left unset draws the whole topic, and a count of 9 is cut to the five questions
// there are. Minutes and review must leave the draw untouched.
INSTANTIATE_TEST_SUITE_P(
    Options, Draw,
    testing::Values(DrawCase{"none", {}, 5}, DrawCase{"draw3", {.questionCount = 3}, 3},
                    DrawCase{"shuffleQuestions", {.shuffleQuestions = true}, 5},
                    DrawCase{"shuffleOptions", {.shuffleOptions = true}, 5},
                    DrawCase{"draw2Shuffled", {true, true, 2, 0, false}, 2},
                    DrawCase{"countAboveTheTopic", {.questionCount = 9}, 5},
                    DrawCase{"timeAndReviewOnly", {.minutes = 5, .review = true}, 5}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// The clock readings are plain milliseconds handed in by the test, so nothing waits. Two minutes
// from 10'000 end at 130'000, which leaves 59'500 at 70'500.
TEST(ExamAttempt, TheTimeRunsFromTheChoiceAndAnAttemptEndsWithItsCheckOnlyWhenSet) {
    exam::Attempt timed({.minutes = 2}, QDateTime(), 10'000);
    EXPECT_TRUE(timed.timed());
    EXPECT_EQ(timed.leftMs(10'000), 120'000);
    EXPECT_EQ(timed.leftMs(70'500), 59'500);
    EXPECT_FALSE(timed.timeUp(129'999));
    EXPECT_FALSE(timed.timedOut());
    // The limit itself already counts as up. Asking timeUp() at that moment is also what turns
    // timedOut() to true; it was still false after the question one millisecond earlier.
    EXPECT_TRUE(timed.timeUp(130'000));
    EXPECT_TRUE(timed.timedOut());
    EXPECT_FALSE(timed.over()) << "the check, not the clock, ends it";
    timed.checked();
    EXPECT_TRUE(timed.over());

    struct Case {
        exam::Options options;
        bool endsWithCheck;
    };
    // A check ends the attempt when there is a time limit or a review. Shuffling and a question
    // count alone leave it open for another check.
    for (const Case& c :
         {Case{{}, false}, Case{{.shuffleQuestions = true, .questionCount = 3}, false},
          Case{{.review = true}, true}, Case{{.minutes = 1}, true}}) {
        exam::Attempt a(c.options, QDateTime(), 0);
        // However late the clock reads, only an attempt with a limit may report its time as up.
        EXPECT_FALSE(a.timeUp(1'000'000'000) && !a.timed());
        a.checked();
        EXPECT_EQ(a.over(), c.endsWithCheck);
    }
    // No topic chosen: an attempt of nothing, never over, never timed.
    exam::Attempt none;
    none.checked();
    EXPECT_FALSE(none.over());
    EXPECT_FALSE(none.timeUp(1'000'000));
}

// Spaces around the number and leading zeros are accepted. Empty text, a sign, a fraction, letters
// and a number too large for 32 bits give no value, rather than zero or a shortened number.
TEST(ExamOptions, ACountIsAWholeNumberOfZeroOrMore) {
    const std::pair<const char*, std::optional<qint32>> cases[] = {{"0", 0},
                                                                   {" 12 ", 12},
                                                                   {"007", 7},
                                                                   {"-1", std::nullopt},
                                                                   {"", std::nullopt},
                                                                   {"1.5", std::nullopt},
                                                                   {"abc", std::nullopt},
                                                                   {"99999999999", std::nullopt}};
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(exam::parseCount(QString::fromLatin1(typed)), expected) << typed;
}

class ExamStorage : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Server) REQUIRE_PG_CLUSTER();
        db.emplace(GetParam());
        // A file gets sinov's tables with the first write that needs them; a server from its
        // owner, beforehand.
        if (db->onServer()) {
            // The owner's connection lives only in this block, so it is gone before the connection
            // under test is opened.
            pg::Connection owner(db->conninfo());
            pg::addOwnTables(owner);
        }
        connection = db->connect();
        records.setConnection(connection.get());
        // exam::store() takes this query along with the connection, so it is already open on the
        // result table before a test stores its first check.
        records.SQL.setText(QStringLiteral("select * from records"));
        records.Open();
    }
    // Members are destroyed in reverse order: the query goes before the connection it points to,
    // and the connection before the database. Keep this order of declaration.
    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
    TADOQuery records;
};

// A topic without a row reads as the default options, and so does one whose name differs only in
// case.
TEST_P(ExamStorage, OptionsAreKeptPerTopicAndSavingAgainChangesTheRow) {
    TADOQuery query;
    const QString fizika = QStringLiteral("Fizika"), kimyo = QStringLiteral("Kimyo");
    EXPECT_EQ(exam::readOptions(query, connection.get(), fizika), exam::Options{});
    const exam::Options set{true, false, 10, 45, true};
    exam::saveOptions(query, connection.get(), fizika, set);
    exam::saveOptions(query, connection.get(), kimyo, {.minutes = 5});
    EXPECT_EQ(exam::readOptions(query, connection.get(), fizika), set);
    EXPECT_EQ(exam::readOptions(query, connection.get(), kimyo), exam::Options{.minutes = 5});
    EXPECT_EQ(exam::readOptions(query, connection.get(), QStringLiteral("FIZIKA")), exam::Options{})
        << "topics are told apart exactly";
    // Saving the defaults overwrites the row and does not delete it. Two rows remain, one for each
    // topic saved, and the reads of unknown topics added none.
    exam::saveOptions(query, connection.get(), fizika, {});
    EXPECT_EQ(exam::readOptions(query, connection.get(), fizika), exam::Options{});
    EXPECT_EQ(db->rows(u"sinov_options").size(), 2u);
    EXPECT_THROW(exam::saveOptions(query, connection.get(), fizika, {.minutes = -1}),
                 std::invalid_argument);
}

// The limits must fall from one to the next: 90, 70, 50 is kept, while 50, 70, 40 rises at its
// second number and is refused.
TEST_P(ExamStorage, AGradeScaleIsKeptPerTopicAndAnUnorderedOneRefused) {
    const QString fizika = QStringLiteral("Fizika");
    EXPECT_EQ(exam::readGrading(*connection, fizika), exam::Grading{});
    const exam::Grading set{true, {90, 70, 50}};
    exam::saveGrading(*connection, fizika, set);
    exam::saveGrading(*connection, QStringLiteral("Kimyo"), {false, {80, 60, 40}});
    EXPECT_EQ(exam::readGrading(*connection, fizika), set);
    EXPECT_EQ(exam::readGrading(*connection, QStringLiteral("FIZIKA")), exam::Grading{});
    EXPECT_THROW(exam::saveGrading(*connection, fizika, {true, {50, 70, 40}}),
                 std::invalid_argument);
    // Reading again after the refusal shows that the scale saved earlier was not touched.
    EXPECT_EQ(exam::readGrading(*connection, fizika), set);
    EXPECT_EQ(db->rows(u"sinov_grading").size(), 2u);
}

// A check of `tema` by `user`, finished at 9:00 on no computer in particular.
exam::Check checkOf(qint32 user, const QString& tema, std::vector<exam::CardAnswer> cards = {}) {
    // What is not set here keeps its default; the tests below rely on that for a check with no
    // start, no correct answers and no grade.
    exam::Check c;
    c.userId = user;
    c.tema = tema;
    c.cards = std::move(cards);
    c.finished = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
    return c;
}

TEST_P(ExamStorage, ACheckStoresItsResultAttemptAndAnswersTogether) {
    // The second card has neither a question id nor a chosen answer, so the nullable column and
    // the empty text are both stored.
    exam::Check timedOut = checkOf(3, QStringLiteral("Kimyo"),
                                   {{11, QStringLiteral("H₂O"), true}, {std::nullopt, {}, false}});
    timedOut.correct = 1;
    timedOut.started = QDateTime(QDate(2026, 12, 17), QTime(8, 30));
    timedOut.timedOut = true;
    timedOut.computer = QStringLiteral("xona-7");
    timedOut.grade = 2;
    exam::store(*connection, records, timedOut);
    // No topic: the result row with an empty topic, an attempt of no cards and no start.
    exam::store(*connection, records, checkOf(4, {}));
    EXPECT_EQ(db->rows(u"records"),
              (std::vector<QStringList>{{"3", "Kimyo", "1"}, {"4", "", "0"}}));
    const auto attempts = db->rows(u"sinov_attempts");
    ASSERT_EQ(attempts.size(), 2u);
    // The first column is the attempt's own id, which the test cannot know beforehand. It is left
    // out here and read back below as the key of the answers and the grade.
    EXPECT_EQ(attempts[0].mid(1), (QStringList{"3", "Kimyo", "1", "2", "2026-12-17T08:30:00",
                                               "2026-12-17T09:00:00", "true", "xona-7"}));
    EXPECT_EQ(attempts[1].mid(1, 5), (QStringList{"4", "", "0", "0", "NULL"}));
    const QString id = attempts[0][0];
    // Answers are numbered from 1 in the order of the cards. The attempt without cards adds no
    // row.
    EXPECT_EQ(db->rows(u"sinov_answers"),
              (std::vector<QStringList>{{id, "11", "1", QStringLiteral("H₂O"), "true"},
                                        {id, "NULL", "2", "", "false"}}));
    EXPECT_EQ(db->rows(u"sinov_grades"), (std::vector<QStringList>{{id, "2"}}))
        << "a grade only where the check has one";
}

TEST_P(ExamStorage, ACheckThatCannotBeStoredWholeStoresNothing) {
    // This check is stored whole and gives each count below its base of one; anything left over
    // from the failing check would make it two.
    exam::store(*connection, records, checkOf(1, QStringLiteral("Tarix")));
    // An answer longer than its column fails after the result row and the attempt were added.
    EXPECT_ANY_THROW(
        exam::store(*connection, records,
                    checkOf(2, QStringLiteral("Tarix"), {{1, QString(300, u'x'), false}})));
    // Both the result row and the attempt must be undone, although they went in before the answer
    // failed.
    EXPECT_EQ(db->rows(u"records").size(), 1u);
    EXPECT_EQ(db->rows(u"sinov_attempts").size(), 1u);
    EXPECT_TRUE(db->rows(u"sinov_answers").empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, ExamStorage, testing::Values(Backend::File, Backend::Server),
                         data_testing::backendName);

}  // namespace
