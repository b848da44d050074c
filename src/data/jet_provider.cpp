#include "data/jet_provider.h"

#include "data/binder.h"
#include "data/error.h"
#include "data/execute.h"
#include "data/own_tables.h"
#include "data/values.h"
#include "jet/write.h"

#include <optional>

namespace data {

namespace {

std::size_t indexIn(const jet::TableDef& def, const ResultColumn& col) {
    return static_cast<std::size_t>(&columnIn(def, col) - def.columns.data());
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

// A change goes into the transaction's write when one is open, else into a write of its own
// that commits when the change is done.
class JetProvider::Change {
public:
    explicit Change(JetProvider& p) : p_(p) {
        if (!p_.transaction_) own_.emplace(*p_.db_);
    }
    jet::Write& write() { return own_ ? *own_ : *p_.transaction_; }
    void done() {
        if (own_) own_->commit();
    }

private:
    JetProvider& p_;
    std::optional<jet::Write> own_;
};

JetProvider::JetProvider(const std::filesystem::path& file, jet::OpenMode mode)
    : db_(jet::Database::open(file, mode)), mode_(mode) {}

JetProvider::~JetProvider() = default;

std::unique_ptr<Result> JetProvider::open(const Statement& statement, const QVariant& parameter) {
    // One consistent state, whatever other programs write meanwhile; a transaction's write
    // holds the file already, and its reads see its own changes.
    std::optional<jet::ReadLock> lock;
    if (!transaction_) lock.emplace(*db_);
    db_->forgetDefinitions();
    return execute(*db_, statement, parameter);
}

// Check, write and read back under the one lock the write holds, so no other program comes in
// between; the read sees the write's own pages.

StoredRow JetProvider::insert(const Result& result, const std::vector<jet::Value>& values,
                              const std::vector<bool>& set) {
    const std::u16string table = result.table().toStdU16String();
    const auto& columns = result.columns();
    Change change(*this);
    auto def = db_->table(table);
    std::vector<jet::Value> row(def->columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (set[i]) row[indexIn(*def, columns[i])] = values[i];
    jet::RowPointer at = change.write().insert(table, row);
    def = db_->table(table);
    StoredRow stored{project(result, *def, db_->readRow(*def, at)), rowIdOf(at)};
    change.done();
    return stored;
}

StoredRow JetProvider::update(const Result& result, std::size_t rowIndex,
                              const std::vector<jet::Value>& values, const std::vector<bool>& set) {
    const std::u16string table = result.table().toStdU16String();
    const auto& columns = result.columns();
    const jet::RowPointer at = rowPointerOf(result.rowId(rowIndex));
    Change change(*this);
    auto def = db_->table(table);
    std::vector<jet::Value> row = checkUnchanged(*db_, "Post", result, *def, rowIndex);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (set[i]) row[indexIn(*def, columns[i])] = values[i];
    change.write().update(table, at, row);
    def = db_->table(table);
    StoredRow stored{project(result, *def, db_->readRow(*def, at)), rowIdOf(at)};
    change.done();
    return stored;
}

void JetProvider::remove(const Result& result, std::size_t rowIndex) {
    const std::u16string table = result.table().toStdU16String();
    Change change(*this);
    auto def = db_->table(table);
    checkUnchanged(*db_, "Delete", result, *def, rowIndex);
    change.write().remove(table, rowPointerOf(result.rowId(rowIndex)));
    change.done();
}

void JetProvider::begin() {
    if (transaction_) throw Error("a transaction is already open on this connection");
    transaction_ = std::make_unique<jet::Write>(*db_);
    inTransaction_ = true;
}

void JetProvider::commit() {
    if (!transaction_) throw Error("no transaction is open on this connection");
    // The write is finished either way: a failed commit has written nothing.
    std::unique_ptr<jet::Write> write = std::move(transaction_);
    inTransaction_ = false;
    write->commit();
}

void JetProvider::rollback() {
    if (!transaction_) throw Error("no transaction is open on this connection");
    transaction_.reset();
    inTransaction_ = false;
}

bool JetProvider::hasTable(const QString& table) {
    std::optional<jet::ReadLock> lock;
    if (!transaction_) lock.emplace(*db_);
    return db_->hasTable(table.toStdU16String());
}

bool JetProvider::addOwnTable(const QString& table, QString& why) {
    const jet::TableLayout* layout = ownTableLayout(table.toStdU16String());
    if (!layout) throw Error("there is no table of sinov's own called " + table.toStdString());
    if (hasTable(table)) return true;
    if (mode_ == jet::OpenMode::ReadOnly) {
        why = QStringLiteral("the database is open read-only, so sinov's table %1 cannot be added")
                  .arg(table);
        return false;
    }
    Change change(*this);
    if (!db_->hasTable(layout->name)) change.write().createTable(*layout);
    change.done();
    return true;
}

void JetProvider::insertAll(const std::vector<NewRows>& batches) {
    Change change(*this);
    jet::Write& write = change.write();
    for (const NewRows& batch : batches) {
        const std::u16string table = batch.table.toStdU16String();
        if (!db_->hasTable(table))
            throw StatementError(
                QStringLiteral("there is no table %1 in the file").arg(batch.table).toStdString());
        auto def = db_->table(table);
        const std::vector<const jet::Column*> columns = columnsIn(*def, batch);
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
    change.done();
}

}  // namespace data
