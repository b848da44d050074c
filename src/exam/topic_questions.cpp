/*
 * Carries a topic's questions between Mytable and the bank's types, and joins them to their
 * pictures by question id. Reading gathers the rows and their ids side by side, asks for the
 * pictures of all the ids in one call and puts each on its question or option. Adding has two
 * paths: without pictures all rows go in one AppendAll, and with them each question is posted
 * singly to learn its id, after which addPictures stores the pictures in the same transaction.
 */
#include "exam/topic_questions.h"

#include <QVariant>
#include <algorithm>
#include <array>

#include "data/provider.h"
#include "data/query.h"
#include "exam/pictures.h"
#include "tables/tables.h"

namespace exam {

namespace {

// The Mytable columns a question file fills, in the order of a NewRows row below.
const std::array<const char*, 7> kColumns = {"question", "a", "b", "c", "d", "answer", "tema"};

// Both ways of adding pair these values with kColumns by position, so the two orders must stay the
// same.
QVariantList rowOf(const bank::Question& q, const QString& topic) {
    return {q.text, q.options[0], q.options[1], q.options[2], q.options[3], q.answerText(), topic};
}

// A format name that formatFromName does not know gives no picture; the reader then skips it and
// keeps the question.
std::optional<pictures::Picture> bankPicture(const Picture& p) {
    const auto format = pictures::formatFromName(p.format);
    if (!format) return std::nullopt;
    return pictures::Picture{*format, p.width, p.height, p.bytes};
}

}  // namespace

std::vector<bank::StoredQuestion> storedQuestions(TADOConnection* connection,
                                                  const QString& topic) {
    TADOQuery query;
    query.setConnection(connection);
    query.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = topic;
    query.Open();
    std::vector<bank::StoredQuestion> out;
    QList<qint32> ids;
    for (; !query.Eof(); query.Next()) {
        auto field = [&](const char* name) {
            return query.FieldValues[QLatin1String(name)].AsString();
        };
        out.push_back(
            {field("question"), {field("a"), field("b"), field("c"), field("d")}, field("answer")});
        // Kept in step with `out`: ids[i] belongs to out[i], which is how the pictures find their
        // question below.
        ids << query.FieldValues[QStringLiteral("id")].AsInteger();
    }
    query.Close();
    const QHash<qint32, QList<Picture>> pictures = readPictures(connection, ids);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto found = pictures.constFind(ids[i]);
        if (found == pictures.constEnd()) continue;
        bank::StoredQuestion& q = out[std::size_t(i)];
        for (const Picture& p : *found) {
            const auto picture = bankPicture(p);
            if (!picture) continue;
            if (p.part == QLatin1StringView(tables::pictures::partQuestion)) {
                q.picture = picture;
                continue;
            }
            // The options follow the question in the list of parts, so option k is parts[k + 1]: a
            // picture of part "c" matches at k = 2 and goes to optionPictures[2]. A part that
            // matches none of them is passed over.
            for (std::size_t k = 0; k < 4; ++k)
                if (p.part == QLatin1StringView(tables::pictures::parts[k + 1]))
                    q.optionPictures[k] = picture;
        }
    }
    return out;
}

void addQuestions(TADOConnection* connection, const QString& topic, bool newTopic,
                  const std::vector<bank::Question>& questions) {
    std::vector<data::NewRows> batches;
    // The topic's row stands in the list ahead of the questions that name it.
    if (newTopic) batches.push_back({QStringLiteral("Tema"), {QStringLiteral("tema")}, {{topic}}});
    const bool withPictures = std::any_of(questions.begin(), questions.end(), [](const auto& q) {
        return q.pictureCount() > 0;
    });
    if (!withPictures) {
        data::NewRows rows{QStringLiteral("Mytable"), {}, {}};
        for (const char* column : kColumns) rows.columns << QLatin1String(column);
        rows.rows.reserve(questions.size());
        for (const bank::Question& q : questions) rows.rows.push_back(rowOf(q, topic));
        batches.push_back(std::move(rows));
        connection->AppendAll(batches);
        return;
    }
    // Several separate calls have to land together here: the topic's row, each posted question and
    // the pictures. A plain AppendAll would cover only its own rows.
    InTransaction(*connection, [&] {
        if (!batches.empty()) connection->AppendAll(batches);
        TADOQuery query;
        query.setConnection(connection);
        // No row has this id: the query is only where the new rows are posted, for their ids.
        query.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE id = :id"));
        query.Parameters.ParamByName(QStringLiteral("id")).Value = -1;
        query.Open();
        std::vector<std::pair<qint32, Picture>> added;
        // An absent picture adds nothing, so this can be called alike for the question and its
        // four options.
        auto add = [&](qint32 id, const char* part, const std::optional<pictures::Picture>& p) {
            if (p)
                added.push_back({id, {QLatin1StringView(part), pictures::formatName(p->format),
                                         p->width, p->height, p->bytes}});
        };
        namespace names = tables::pictures;
        for (const bank::Question& q : questions) {
            query.Append();
            const QVariantList values = rowOf(q, topic);
            for (std::size_t i = 0; i < kColumns.size(); ++i)
                query.FieldValues[QLatin1String(kColumns[i])] = values[qsizetype(i)];
            query.Post();
            // The id is not among kColumns, so it is not set here; it is read after Post, from the
            // row just stored, which is still current.
            const qint32 id = query.FieldValues[QStringLiteral("id")].AsInteger();
            add(id, names::partQuestion, q.picture);
            for (std::size_t k = 0; k < 4; ++k) add(id, names::parts[k + 1], q.optionPictures[k]);
        }
        // One call after the loop lets the pictures of different questions share a batch, and it
        // joins the transaction already open.
        addPictures(connection, added);
    });
}

}  // namespace exam
