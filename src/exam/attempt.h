// One sitting of a topic: the cards a choice of the topic draws, the attempt's time on a clock
// the caller gives, and what its check stores.
//
//     exam::Attempt attempt(options, wallClock(), monotonicMs());
//     std::vector<exam::Question> cards = exam::drawCards(rows, options, random);
//     ...
//     if (attempt.timeUp(monotonicMs())) lock the cards;
//     exam::store(connection, recordsQuery, {...});   // one transaction
//     attempt.checked();
#pragma once

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "exam/options.h"

namespace exam {

// A question row as a card shows it.
struct Question {
    qint32 id = 0;
    QString text;
    std::array<QString, 4> options;
    QString answer;  // the right option's text
};

// The cards for `rows` (a topic's questions in the database's order): `questionCount` of them
// drawn without repeats (a draw alone keeps the database's order), all of them shuffled with
// shuffleQuestions, each card's options shuffled with shuffleOptions. Without options the rows
// as they are.
std::vector<Question> drawCards(std::vector<Question> rows, const Options& options,
                                QRandomGenerator& random);

// An attempt's state: begun at the topic's choice (a wall-clock time for the record, a
// monotonic one in milliseconds for the limit), over once a check ends it.
class Attempt {
public:
    Attempt() = default;
    Attempt(const Options& options, const QDateTime& started, qint64 startedMs)
        : options_(options), started_(started), startedMs_(startedMs) {}

    const Options& options() const { return options_; }
    const QDateTime& started() const { return started_; }
    bool timed() const { return options_.minutes > 0; }
    // The time left at `nowMs`, 0 and below once it is up; only for a timed attempt.
    qint64 leftMs(qint64 nowMs) const {
        return startedMs_ + qint64{options_.minutes} * 60000 - nowMs;
    }
    // Whether a timed attempt's time is up at `nowMs`; the first time it is, the attempt is
    // marked timed out (the cards are to lock and the check to run once).
    bool timeUp(qint64 nowMs) {
        if (!timed() || leftMs(nowMs) > 0) return false;
        timedOut_ = true;
        return true;
    }
    bool timedOut() const { return timedOut_; }
    // A check was stored: a timed or reviewed attempt ends with it.
    void checked() { over_ = over_ || options_.endsWithCheck(); }
    bool over() const { return over_; }

private:
    Options options_;
    QDateTime started_;
    qint64 startedMs_ = 0;
    bool timedOut_ = false;
    bool over_ = false;
};

// One card as checked.
struct CardAnswer {
    std::optional<qint32> questionId;  // none for a card whose row could not be read
    QString chosen;                    // the option's text, empty when none is chosen
    bool correct = false;
};

// What a check stores.
struct Check {
    qint32 userId = 0;
    QString tema;
    qint32 correct = 0;
    std::vector<CardAnswer> cards;
    QDateTime started;  // invalid when no topic was chosen
    QDateTime finished;
    bool timedOut = false;
    QString computer;
    std::optional<int> grade;  // where the topic grades
};

// Appends the `records` row through `records` (open over that table), and the attempt with its
// answers where the database has their tables (adding them to a file that has none), all in one
// transaction on `connection`: a failure stores nothing. A grade goes with the attempt. Where the tables cannot be had (a file
// opened read-only, a server without them) the result row alone is stored, and standard error
// says once why.
void store(TADOConnection& connection, TADOQuery& records, const Check& check);

}  // namespace exam
