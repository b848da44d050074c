/*
 * Reads and changes the stored pictures of questions, mostly through a recordset opened on the
 * rows of one question. The readers return nothing where the table is missing and the removing
 * functions then do nothing, while the storing functions add the table first. Each change runs
 * through `changing`, which joins an open transaction or makes one. Saving or removing one picture
 * goes through openQuestion and then toPart, which leaves the cursor on the row to work on; adding
 * many skips both and appends rows in batches.
 */
#include "exam/pictures.h"

#include <QSet>
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "data/provider.h"
#include "data/query.h"
#include "tables/tables.h"

namespace exam {

namespace {

namespace names = tables::pictures;

// Stands before the two statements built from it, since globals of one file are initialised in the
// order they are written.
const QString kTable = QString::fromLatin1(names::table);
const QString kSelect = QStringLiteral("SELECT * FROM %1 WHERE %2 = :id")
                            .arg(kTable, QLatin1StringView(names::questionId));
// There is no DISTINCT: a question with three pictures comes back three times, and the set that
// collects the ids folds them into one.
const QString kWhich =
    QStringLiteral("SELECT %1 FROM %2").arg(QLatin1StringView(names::questionId), kTable);

TFieldValue field(TADOQuery& query, const char* column) {
    return query.FieldValues[QString::fromLatin1(column)];
}

// The place of `part` among the parts; a part no card shows sorts last.
std::ptrdiff_t partOrder(const QString& part) {
    // The result is a distance from the start of the list: with question, a, b, c, d, part "b"
    // gives 2 and an unlisted part gives 5.
    const auto* begin = std::begin(names::parts);
    const auto* end = std::end(names::parts);
    return std::find_if(begin, end, [&](const char* p) { return part == QLatin1StringView(p); }) -
           begin;
}

bool known(const QString& value, const auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* p) { return value == QLatin1StringView(p); });
}

// Opens `query` on the picture rows of question `questionId`; the table must be there.
void openQuestion(TADOQuery& query, TADOConnection* connection, qint32 questionId) {
    // Closing first lets a query that is already open be pointed at another connection or
    // question.
    query.Close();
    if (query.Connection() != connection) query.setConnection(connection);
    query.SQL.setText(kSelect);
    query.Parameters.ParamByName(QStringLiteral("id")).Value = questionId;
    query.Open();
}

// Makes the row of `part` current; false when the question has none.
bool toPart(TADOQuery& query, const QString& part) {
    // Starts from the first row, so it works wherever the cursor stood. On true the cursor stays
    // on the match, which is the row that Edit or Delete then acts on.
    for (query.First(); !query.Eof(); query.Next())
        if (field(query, names::part).AsString() == part) return true;
    return false;
}

QList<Picture> picturesOf(TADOConnection* connection, qint32 questionId) {
    TADOQuery query;
    openQuestion(query, connection, questionId);
    QList<Picture> out;
    for (query.First(); !query.Eof(); query.Next()) {
        // A row the program never writes (no part, no bytes) is not a picture.
        if (field(query, names::part).IsNull() || field(query, names::data).IsNull()) continue;
        // A null size reads as 0 instead of dropping the row, so the picture's bytes still reach
        // the caller.
        auto number = [&](const char* column) {
            TFieldValue f = field(query, column);
            return f.IsNull() ? 0 : f.AsInteger();
        };
        TFieldValue format = field(query, names::format);
        out.push_back({field(query, names::part).AsString(),
                       format.IsNull() ? QString() : format.AsString(), number(names::width),
                       number(names::height), field(query, names::data).AsVariant().toByteArray()});
    }
    // Stable, so rows with the same place, such as two unlisted parts, keep the order they were
    // read in.
    std::stable_sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) {
        return partOrder(a.part) < partOrder(b.part);
    });
    return out;
}

// `work` inside the connection's transaction, or one of its own.
template <typename Work>
void changing(TADOConnection* connection, Work&& work) {
    // Keeps a second transaction from being started inside an open one. In that case the outer
    // transaction's owner decides about the commit, and an exception from `work` passes on to it.
    if (connection->InTransaction())
        work();
    else
        InTransaction(*connection, work);
}

}  // namespace

QList<Picture> readPictures(TADOConnection* connection, qint32 questionId) {
    if (!connection->HasTable(kTable)) return {};
    return picturesOf(connection, questionId);
}

QHash<qint32, QList<Picture>> readPictures(TADOConnection* connection,
                                           const QList<qint32>& questionIds) {
    QHash<qint32, QList<Picture>> out;
    if (questionIds.isEmpty() || !connection->HasTable(kTable)) return out;
    QSet<qint32> having;
    // A single id spares the scan of the whole table: it is taken as having pictures, and its own
    // query settles the matter.
    if (questionIds.size() == 1) {
        having.insert(questionIds.front());
    } else {
        // The set gives a quick lookup for each row of the scan, and an id repeated in the list is
        // read only once.
        const QSet<qint32> wanted(questionIds.begin(), questionIds.end());
        TADOQuery query;
        query.setConnection(connection);
        query.SQL.setText(kWhich);
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            TFieldValue id = field(query, names::questionId);
            if (!id.IsNull() && wanted.contains(id.AsInteger())) having.insert(id.AsInteger());
        }
    }
    for (qint32 id : having) {
        QList<Picture> list = picturesOf(connection, id);
        // The list can be empty for an id that was not looked up beforehand, or when its rows all
        // lacked a part or bytes.
        if (!list.isEmpty()) out.insert(id, std::move(list));
    }
    return out;
}

void savePicture(TADOConnection* connection, qint32 questionId, const Picture& picture) {
    // These checks come before any database work, so a refused picture neither adds the table nor
    // starts a transaction.
    if (!known(picture.part, names::parts))
        throw std::invalid_argument("a picture of an unknown part of a question");
    if (!known(picture.format, names::formats))
        throw std::invalid_argument("a picture of an unknown format");
    if (picture.width < 1 || picture.height < 1 || picture.bytes.isEmpty())
        throw std::invalid_argument("a picture without pixels or bytes");
    changing(connection, [&] {
        QString why;
        if (!connection->AddOwnTable(kTable, why)) throw std::runtime_error(why.toStdString());
        TADOQuery query;
        openQuestion(query, connection, questionId);
        // Editing the row found here keeps a part to one picture. Only a new row needs its
        // question and part filled in, as an existing row was found by them.
        if (toPart(query, picture.part)) {
            query.Edit();
        } else {
            query.Append();
            field(query, names::questionId) = questionId;
            field(query, names::part) = picture.part;
        }
        field(query, names::format) = picture.format;
        field(query, names::width) = picture.width;
        field(query, names::height) = picture.height;
        field(query, names::data) = picture.bytes;
        query.Post();
    });
}

void addPictures(TADOConnection* connection,
                 const std::vector<std::pair<qint32, Picture>>& pictures) {
    if (pictures.empty()) return;
    changing(connection, [&] {
        QString why;
        if (!connection->AddOwnTable(kTable, why)) throw std::runtime_error(why.toStdString());
        // 8 << 20 is 8,388,608 bytes. The limit is tested after a picture joins the batch, so the
        // last one may pass it: pictures of 5 MB go out in pairs, and one larger than the limit
        // still goes out.
        constexpr qsizetype kBatchBytes = 8 << 20;
        data::NewRows rows{kTable, {}, {}};
        // The values of each row below follow this order, so a change to one list needs the same
        // change in the other.
        for (const char* column : {names::questionId, names::part, names::format, names::width,
                                   names::height, names::data})
            rows.columns << QLatin1StringView(column);
        qsizetype bytes = 0;
        for (const auto& [id, p] : pictures) {
            rows.rows.push_back({id, p.part, p.format, p.width, p.height, p.bytes});
            bytes += p.bytes.size();
            if (bytes < kBatchBytes) continue;
            connection->AppendAll({rows});
            // Only the rows are cleared; the table and column names serve the next batch.
            rows.rows.clear();
            bytes = 0;
        }
        // Sends what stayed below the limit; nothing is left if the last picture filled its batch.
        if (!rows.rows.empty()) connection->AppendAll({rows});
    });
}

void removePicture(TADOConnection* connection, qint32 questionId, const QString& part) {
    if (!connection->HasTable(kTable)) return;
    changing(connection, [&] {
        TADOQuery query;
        openQuestion(query, connection, questionId);
        if (toPart(query, part)) query.Delete();
    });
}

void deleteQuestionPictures(TADOConnection* connection, qint32 questionId) {
    if (!connection->HasTable(kTable)) return;
    changing(connection, [&] {
        TADOQuery query;
        openQuestion(query, connection, questionId);
        // The count is asked again after each deletion, and First sets a definite current row
        // before the next one.
        while (query.RecordCount() > 0) {
            query.First();
            query.Delete();
        }
    });
}

}  // namespace exam
