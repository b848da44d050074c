#include "exam/attempt.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace exam {

namespace {

// Fisher-Yates over the first `count` places: those end up a uniform draw without repeats.
template <typename T>
void shuffleFront(std::vector<T>& items, std::size_t count, QRandomGenerator& random) {
    const std::size_t n = items.size();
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

bool attemptTablesReady(TADOConnection& connection) {
    QString why;
    if (connection.AddOwnTable(QStringLiteral("sinov_attempts"), why) &&
        connection.AddOwnTable(QStringLiteral("sinov_answers"), why))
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
    const auto wanted = static_cast<std::size_t>(std::max(options.questionCount, 0));
    if (wanted > 0 && wanted < order.size()) {
        shuffleFront(order, wanted, random);
        order.resize(wanted);
        if (!options.shuffleQuestions) std::sort(order.begin(), order.end());
    }
    if (options.shuffleQuestions) shuffleFront(order, order.size(), random);

    std::vector<Question> cards;
    cards.reserve(order.size());
    for (std::size_t i : order) {
        Question q = std::move(rows[i]);
        if (options.shuffleOptions) {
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

        if (!attemptTablesReady(connection)) return;
        TADOQuery attempt;
        openForAppend(attempt, connection,
                      QStringLiteral("SELECT * FROM sinov_attempts WHERE id = :id"));
        attempt.Append();
        attempt.FieldValues[QStringLiteral("user_id")] = check.userId;
        attempt.FieldValues[QStringLiteral("tema")] = check.tema;
        attempt.FieldValues[QStringLiteral("degree")] = check.correct;
        attempt.FieldValues[QStringLiteral("questions")] = static_cast<qint32>(check.cards.size());
        attempt.FieldValues[QStringLiteral("started")] =
            check.started.isValid() ? QVariant(check.started) : QVariant();
        attempt.FieldValues[QStringLiteral("finished")] = check.finished;
        attempt.FieldValues[QStringLiteral("timed_out")] = check.timedOut;
        attempt.FieldValues[QStringLiteral("computer")] = check.computer;
        attempt.Post();
        const qint32 id = attempt.FieldValues[QStringLiteral("id")].AsInteger();

        TADOQuery answers;
        openForAppend(answers, connection,
                      QStringLiteral("SELECT * FROM sinov_answers WHERE attempt_id = :id"));
        qint32 position = 0;
        for (const CardAnswer& card : check.cards) {
            answers.Append();
            answers.FieldValues[QStringLiteral("attempt_id")] = id;
            answers.FieldValues[QStringLiteral("question_id")] =
                card.questionId ? QVariant(*card.questionId) : QVariant();
            answers.FieldValues[QStringLiteral("position")] = ++position;
            answers.FieldValues[QStringLiteral("chosen")] = card.chosen;
            answers.FieldValues[QStringLiteral("correct")] = card.correct;
            answers.Post();
        }
    });
}

}  // namespace exam
