/*
 * Draws the cards for one sitting and writes a checked attempt to the database. drawCards shuffles
 * and cuts a list of row positions, then moves the chosen questions out in that order. store runs
 * in one transaction: it posts the result row first, then the attempt row, whose id ties the grade
 * and answer rows to it. When the attempt or answer tables cannot be had, store stops after the
 * result row and keeps it.
 */
#include "exam/attempt.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "tables/tables.h"

namespace exam {

namespace {

// Fisher-Yates over the first `count` places: those end up a uniform draw without repeats.
template <typename T>
void shuffleFront(std::vector<T>& items, std::size_t count, QRandomGenerator& random) {
    const std::size_t n = items.size();
    // The bound is written i + 1 < n because n - 1 would wrap round for an empty vector. Each step
    // picks from the places not yet settled: with n = 4 and i = 1, bounded(3) gives 0 to 2, so j
    // is 1 to 3 and place 0 stays as drawn.
    for (std::size_t i = 0; i < count && i + 1 < n; ++i) {
        const auto j = i + random.bounded(static_cast<quint32>(n - i));
        std::swap(items[i], items[j]);
    }
}

// A null parameter matches no row: the query then holds the table's columns only, for
// appending without reading the table.
void openForAppend(TADOQuery& query, TADOConnection& connection, const QString& statement) {
    query.Close();
    if (query.Connection() != &connection) query.setConnection(&connection);
    query.setCursorType(ctStatic);
    query.SQL.setText(statement);
    query.Parameters[0].Value = QVariant::fromValue(nullptr);
    query.Open();
}

// A column of our tables, by its name in tables/tables.h.
TFieldValue field(TADOQuery& query, const char* column) {
    return query.FieldValues[QString::fromLatin1(column)];
}

// The statement openForAppend takes: the table's rows whose `column` is :id.
QString selectWhere(const char* table, const char* column) {
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = :id")
        .arg(QLatin1StringView(table), QLatin1StringView(column));
}

// Tries the attempts table, then the answers table; the second is not tried once the first fails,
// so `why` holds the reason of the one that failed. The static flag limits the message to one per
// process, whichever connection meets the failure first.
bool attemptTablesReady(TADOConnection& connection) {
    QString why;
    if (connection.AddOwnTable(QString::fromLatin1(tables::attempts::table), why) &&
        connection.AddOwnTable(QString::fromLatin1(tables::answers::table), why))
        return true;
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "sinov: results are stored without their date and answers: %s\n",
                     why.toLocal8Bit().constData());
    }
    return false;
}

}  // namespace

std::vector<Question> drawCards(std::vector<Question> rows, const Options& options,
                                QRandomGenerator& random) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Zero or a negative count means every row. With 30 rows, a count of 10 draws ten positions,
    // while 30 or 40 skips the draw and keeps all 30.
    const auto wanted = static_cast<std::size_t>(std::max(options.questionCount, 0));
    if (wanted > 0 && wanted < order.size()) {
        shuffleFront(order, wanted, random);
        order.resize(wanted);
        // The positions are indexes into `rows`, so sorting them brings the drawn cards back into
        // the database's order: a draw of 7, 2, 5 becomes 2, 5, 7.
        if (!options.shuffleQuestions) std::sort(order.begin(), order.end());
    }
    if (options.shuffleQuestions) shuffleFront(order, order.size(), random);

    std::vector<Question> cards;
    cards.reserve(order.size());
    for (std::size_t i : order) {
        // Each position occurs once in `order`, so a row can be moved out; a repeated position
        // would find it already emptied.
        Question q = std::move(rows[i]);
        if (options.shuffleOptions) {
            // Only the order of the texts changes. The right answer is kept as text in q.answer,
            // not as an index, so it needs no adjustment.
            std::vector<QString> texts(q.options.begin(), q.options.end());
            shuffleFront(texts, texts.size(), random);
            std::copy(texts.begin(), texts.end(), q.options.begin());
        }
        cards.push_back(std::move(q));
    }
    return cards;
}

void store(TADOConnection& connection, TADOQuery& records, const Check& check) {
    InTransaction(connection, [&] {
        records.Append();
        records.FieldValues[QStringLiteral("user_id")] = check.userId;
        records.FieldValues[QStringLiteral("tema")] = check.tema;
        records.FieldValues[QStringLiteral("degree")] = check.correct;
        records.Post();

        // This return leaves only the lambda and counts as no failure, so the result row posted
        // above is kept.
        if (!attemptTablesReady(connection)) return;
        TADOQuery attempt;
        openForAppend(attempt, connection,
                      selectWhere(tables::attempts::table, tables::attempts::id));
        attempt.Append();
        field(attempt, tables::attempts::userId) = check.userId;
        field(attempt, tables::attempts::tema) = check.tema;
        field(attempt, tables::attempts::degree) = check.correct;
        // Counts every card of the check, including those left unanswered or without a question
        // id.
        field(attempt, tables::attempts::questions) = static_cast<qint32>(check.cards.size());
        field(attempt, tables::attempts::started) =
            check.started.isValid() ? QVariant(check.started) : QVariant();
        field(attempt, tables::attempts::finished) = check.finished;
        field(attempt, tables::attempts::timedOut) = check.timedOut;
        field(attempt, tables::attempts::computer) = check.computer;
        attempt.Post();
        // Read only after Post, since the code never sets the id itself; the grade and answer rows
        // below need it.
        const qint32 id = field(attempt, tables::attempts::id).AsInteger();

        // A result outweighs its grade: a database that cannot take the grade still gets it.
        QString why;
        // The grades table is asked for only when there is a grade. Unlike the message in
        // attemptTablesReady, this one is written for each check it affects, and the answers are
        // still stored after it.
        if (check.grade &&
            !connection.AddOwnTable(QString::fromLatin1(tables::grades::table), why))
            std::fprintf(stderr, "sinov: the grade is not stored: %s\n",
                         why.toLocal8Bit().constData());
        else if (check.grade) {
            TADOQuery grade;
            openForAppend(grade, connection,
                          selectWhere(tables::grades::table, tables::grades::attemptId));
            grade.Append();
            field(grade, tables::grades::attemptId) = id;
            field(grade, tables::grades::grade) = *check.grade;
            grade.Post();
        }

        TADOQuery answers;
        openForAppend(answers, connection,
                      selectWhere(tables::answers::table, tables::answers::attemptId));
        // Incremented before use, so the first card is stored as position 1 and the order of
        // check.cards can be read back.
        qint32 position = 0;
        for (const CardAnswer& card : check.cards) {
            answers.Append();
            field(answers, tables::answers::attemptId) = id;
            // A card whose row could not be read still gets an answer row, with an empty question
            // id, so the positions and the attempt's question count agree.
            field(answers, tables::answers::questionId) =
                card.questionId ? QVariant(*card.questionId) : QVariant();
            field(answers, tables::answers::position) = ++position;
            field(answers, tables::answers::chosen) = card.chosen;
            field(answers, tables::answers::correct) = card.correct;
            answers.Post();
        }
    });
}

}  // namespace exam
