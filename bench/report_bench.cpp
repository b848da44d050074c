// Makes the report benchmark's database: 400 students, 6 topics of 200 questions, 100,000
// attempts of 30 cards each (3,000,000 answers) over 60 school days, and as many records
// rows. bench/run times `sinov-db report` on it.
//
//   report_bench FILE
#include <cstdio>
#include <random>

#include "../tools/app_schema.h"
#include "jet/text.h"
#include "jet/write.h"
#include "report/rows.h"
#include "support/attempt_tables.h"

// Fills the database in two stages: one write for users, topics and questions, then a series of
// writes that add attempts with their answers and records. Rows of the second stage refer to the
// first by computed numbers instead of ids read back, so the insertion order of users, questions
// and attempts has to match that arithmetic. One generator feeds every random choice, so adding,
// dropping or moving a draw changes all the data after it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: report_bench FILE\n", stderr);
        return 2;
    }
    constexpr int kStudents = 400, kTopics = 6, kQuestions = 200, kAttempts = 100000, kCards = 30;
    auto db = jet::Database::create(argv[1], sinov::applicationTables());
    testing_support::addAttemptTables(*db);
    auto t = [](const std::string& s) { return jet::Value(jet::fromUtf8(s)); };
    auto n = [](std::int64_t v) { return jet::Value(v); };
    // The fixed seed, with plain remainders instead of library distributions, gives the same rows
    // on every run and keeps timings comparable.
    std::mt19937 random(23);
    const char* letters[] = {"A", "B", "C", "D"};
    {
        // The enclosing block ends this write before the loop below opens its own on the same
        // database.
        jet::Write w(*db);
        for (int s = 1; s <= kStudents; ++s)
            w.insert(u"users", {{},
                                t("o" + std::to_string(s)),
                                {},
                                t("Ism" + std::to_string(s)),
                                t("Familiya" + std::to_string(s)),
                                {}});
        for (int k = 0; k < kTopics; ++k) {
            const std::string topic = "Mavzu " + std::to_string(k + 1);
            w.insert(u"Tema", {t(topic)});
            for (int q = 0; q < kQuestions; ++q)
                w.insert(u"Mytable", {{},
                                      t("Savol " + std::to_string(q + 1) + " (" + topic + ")"),
                                      t("A"),
                                      t("B"),
                                      t("C"),
                                      t("D"),
                                      t("A"),
                                      t(topic)});
        }
        w.commit();
    }
    const report::Stamp first = report::stampOf(2024, 9, 2, 8, 30);
    // No increment here: the inner loop advances done. Each pass commits up to 10,000 attempts,
    // which is 320,000 rows at 32 per attempt.
    for (int done = 0; done < kAttempts;) {
        jet::Write w(*db);
        for (int i = 0; i < 10000 && done < kAttempts; ++i, ++done) {
            const int student = static_cast<int>(random() % kStudents) + 1;
            const int topic = static_cast<int>(random() % kTopics);
            // Ranges from 30 to 89: student 59 gets 89, student 60 gets 30.
            const int skill = 30 + student % 60;  // percent chance of a right answer
            const report::Stamp start{first.seconds + (done * 60 / (kAttempts / 60)) * 86400 +
                                      static_cast<std::int64_t>(random() % 28800)};
            // An attempt lasts 300 to 1,199 seconds.
            const report::Stamp end{start.seconds + 300 +
                                    static_cast<std::int64_t>(random() % 900)};
            // Cards are drawn before anything is inserted, because the attempt's row carries the
            // total of right answers.
            int right = 0;
            std::vector<std::pair<int, bool>> cards;
            for (int c = 0; c < kCards; ++c) {
                const bool ok = static_cast<int>(random() % 100) < skill;
                right += ok;
                // Question ids run from 1 in insertion order, 200 to a topic: topic 2 with draw 5
                // gives 406. A question can repeat within an attempt.
                cards.emplace_back(topic * kQuestions + static_cast<int>(random() % kQuestions) + 1,
                                   ok);
            }
            const std::string name = "Mavzu " + std::to_string(topic + 1);
            w.insert(u"sinov_attempts", {{},
                                         n(student),
                                         t(name),
                                         n(right),
                                         n(kCards),
                                         jet::Value(jet::DateTime{report::serialOf(start)}),
                                         jet::Value(jet::DateTime{report::serialOf(end)}),
                                         jet::Value(false),
                                         t("PC-" + std::to_string(student % 30))});
            // done + 1 must equal the id the attempt just received. Every question's answer is
            // "A", so a wrong card takes B, C or D.
            for (int c = 0; c < kCards; ++c)
                w.insert(u"sinov_answers", {n(done + 1), n(cards[c].first), n(c + 1),
                                            t(cards[c].second ? "A" : letters[1 + random() % 3]),
                                            jet::Value(cards[c].second)});
            w.insert(u"records", {n(student), t(name), n(right)});
        }
        w.commit();
    }
    return 0;
}
