// A topic's exam options: its row of sinov_options, which the test window applies when a
// student chooses the topic and the "Sozlamalar" tab edits. A topic without a row (or a
// database without the table) has none: every question in the database's order, no time limit.
// Topics are told apart exactly; the rows are looked up without regard to letter case, as the
// database compares text, and the exact one picked among them.
#pragma once

#include <QString>
#include <optional>

#include "data/connection.h"
#include "data/query.h"

namespace exam {

struct Options {
    bool shuffleQuestions = false;
    bool shuffleOptions = false;
    qint32 questionCount = 0;  // 0: all
    qint32 minutes = 0;        // 0: no limit
    bool review = false;

    bool any() const {
        return shuffleQuestions || shuffleOptions || questionCount > 0 || minutes > 0 || review;
    }
    // A timed or reviewed attempt ends with its check: the cards lock, no second result.
    bool endsWithCheck() const { return minutes > 0 || review; }
    friend bool operator==(const Options&, const Options&) = default;
};

// The options of `tema`, read through `query` over `connection`; all off when it has none.
Options readOptions(TADOQuery& query, TADOConnection* connection, const QString& tema);

// Stores `options` as the row of `tema`, adding the table to a database that has none, in one
// transaction. Throws what the database throws; a negative number is refused.
void saveOptions(TADOQuery& query, TADOConnection* connection, const QString& tema,
                 const Options& options);

// A count as typed in the tab: a whole number of 0 or more, blanks around it allowed.
std::optional<qint32> parseCount(const QString& typed);

// Opens `query` over `connection` on the options rows of `tema` and makes its exact row current;
// false when the topic has none or the database has no options table.
bool OpenTopicOptions(TADOQuery& query, TADOConnection* connection, const QString& tema);

// Renaming and deleting a topic carry its options along, inside the caller's transaction on
// `connection`; nothing happens where the database has no options table.
void RenameTopicOptions(TADOConnection* connection, const QString& from, const QString& to);
void DeleteTopicOptions(TADOConnection* connection, const QString& tema);

}  // namespace exam
