#include "data/jet_provider.h"

#include "data/error.h"
#include "data/execute.h"
#include "data/values.h"
#include "jet/write.h"

namespace data {

namespace {

std::size_t indexIn(const jet::TableDef& def, const ResultColumn& col) {
    const jet::Column* c = def.findColumn(col.column.toStdU16String());
    if (!c)
        throw Error(QStringLiteral("table %1 no longer has a column %2")
                        .arg(col.table, col.column)
                        .toStdString());
    return static_cast<std::size_t>(c - def.columns.data());
}

// The result's columns picked out of a whole row of the table.
std::vector<jet::Value> project(const Result& result, const jet::TableDef& def,
                                const std::vector<jet::Value>& tableRow) {
    std::vector<jet::Value> out;
    out.reserve(result.columns().size());
    for (const auto& col : result.columns()) out.push_back(tableRow[indexIn(def, col)]);
    return out;
}

// The whole row `row` of the result as the file now holds it; refuses when the result's
// columns differ from it (the engine throws when it is gone).
std::vector<jet::Value> checkUnchanged(const jet::Database& db, const char* operation,
                                       const Result& result, const jet::TableDef& def,
                                       std::size_t row) {
    std::vector<jet::Value> stored = db.readRow(def, rowPointerOf(result.rowId(row)));
    if (project(result, def, stored) != result.row(row)) conflict(operation, result.table());
    return stored;
}

}  // namespace

JetProvider::JetProvider(const std::filesystem::path& file, jet::OpenMode mode)
    : db_(jet::Database::open(file, mode)) {}

std::unique_ptr<Result> JetProvider::open(const Statement& statement, const QVariant& parameter) {
    jet::ReadLock lock(*db_);  // one consistent state, whatever other programs write meanwhile
    db_->forgetDefinitions();
    std::unique_ptr<Result> result = execute(*db_, statement, parameter);
    if (!statement.join)
        result->setTable(
            QString::fromStdU16String(db_->table(statement.table.toStdU16String())->name));
    return result;
}

// Check, write and read back under the one lock the write holds, so no other program comes in
// between; the read sees the write's own pages.

StoredRow JetProvider::insert(const Result& result, const std::vector<jet::Value>& values,
                              const std::vector<bool>& set) {
    const std::u16string table = result.table().toStdU16String();
    const auto& columns = result.columns();
    jet::Write write(*db_);
    auto def = db_->table(table);
    std::vector<jet::Value> row(def->columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (set[i]) row[indexIn(*def, columns[i])] = values[i];
    jet::RowPointer at = write.insert(table, row);
    def = db_->table(table);
    StoredRow stored{project(result, *def, db_->readRow(*def, at)), rowIdOf(at)};
    write.commit();
    return stored;
}

StoredRow JetProvider::update(const Result& result, std::size_t rowIndex,
                              const std::vector<jet::Value>& values, const std::vector<bool>& set) {
    const std::u16string table = result.table().toStdU16String();
    const auto& columns = result.columns();
    const jet::RowPointer at = rowPointerOf(result.rowId(rowIndex));
    jet::Write write(*db_);
    auto def = db_->table(table);
    std::vector<jet::Value> row = checkUnchanged(*db_, "Post", result, *def, rowIndex);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (set[i]) row[indexIn(*def, columns[i])] = values[i];
    write.update(table, at, row);
    def = db_->table(table);
    StoredRow stored{project(result, *def, db_->readRow(*def, at)), rowIdOf(at)};
    write.commit();
    return stored;
}

void JetProvider::remove(const Result& result, std::size_t rowIndex) {
    const std::u16string table = result.table().toStdU16String();
    jet::Write write(*db_);
    auto def = db_->table(table);
    checkUnchanged(*db_, "Delete", result, *def, rowIndex);
    write.remove(table, rowPointerOf(result.rowId(rowIndex)));
    write.commit();
}

void JetProvider::insertAll(const std::vector<NewRows>& batches) {
    jet::Write write(*db_);
    for (const NewRows& batch : batches) {
        auto def = db_->table(batch.table.toStdU16String());
        if (!def)
            throw StatementError(
                QStringLiteral("there is no table %1 in the file").arg(batch.table).toStdString());
        std::vector<const jet::Column*> columns;
        for (const QString& name : batch.columns) {
            const jet::Column* c = def->findColumn(name.toStdU16String());
            if (!c)
                throw StatementError(QStringLiteral("table %1 has no column %2")
                                         .arg(batch.table, name)
                                         .toStdString());
            columns.push_back(c);
        }
        std::vector<jet::Value> row;
        for (const QVariantList& values : batch.rows) {
            row.assign(def->columns.size(), jet::Value());
            for (std::size_t i = 0; i < columns.size(); ++i)
                row[static_cast<std::size_t>(columns[i] - def->columns.data())] =
                    valueFor(values.value(static_cast<qsizetype>(i)), columns[i]->type,
                             batch.columns[static_cast<qsizetype>(i)]);
            write.insert(*def, row);
        }
    }
    write.commit();
}

}  // namespace data
