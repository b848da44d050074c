// The provider over a PostgreSQL server, for a school that outgrows one shared file. The
// statements the forms run are translated to SQL with quoted names and bound parameters ($1...),
// never with a value in the text; the result is fetched whole, as from the file.
//
// Behaving as the file does:
// - Tables and columns are found by name with letter case ignored (an exact match first), and
//   a statement is bound and refused as on the file (binder.h), in the same words.
// - A text WHERE matches by the Jet rule (text_rule.h), whatever the server's locale or
//   collation: the server narrows the rows with a pattern that accepts each character in every
//   case that folds to the same, and the rows it sends are checked here by the rule itself. A
//   join reads each table once and is made here, as on the file, so text keys meet by the same
//   rule and the order is the first table's.
// - Values are checked against the column's declared type and size before anything is sent,
//   by the engine's own check, so too long a text or a number out of range is refused with the
//   file's message. AutoNumbers are the identity (or serial) columns; Post reads the new id back.
// - A row's identity is its ctid. Post and Delete name the row by it and by the values the
//   result holds, so a row another program changed or deleted since Open is not touched and
//   the file's "changed by another program" error follows.
// - Rows come in the order of the table's AutoNumber when it has one, else as stored (ctid):
//   there a changed row moves to the end, where on the file it keeps its place.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "data/provider.h"
#include "pg/connection.h"

namespace data {

class PgProvider : public Provider {
public:
    // Connects to `conninfo` (a postgresql:// URI or key=value string, with libpq's usual
    // sources for what it leaves out), as `login` when given. Throws pg::Error with the
    // server's own message when it cannot.
    explicit PgProvider(const std::string& conninfo,
                        const std::optional<pg::Login>& login = std::nullopt);
    ~PgProvider() override;

    std::unique_ptr<Result> open(const Statement& statement, const QVariant& parameter) override;
    StoredRow insert(const Result& result, const std::vector<jet::Value>& values,
                     const std::vector<bool>& set) override;
    StoredRow update(const Result& result, std::size_t row, const std::vector<jet::Value>& values,
                     const std::vector<bool>& set) override;
    void remove(const Result& result, std::size_t row) override;
    void insertAll(const std::vector<NewRows>& batches) override;
    bool mayChange(const QString& table) override;
    // A transaction is the server's own. A connection found lost is made again before the
    // next statement, unless that statement belongs to a transaction the loss has ended.
    void begin() override;
    void commit() override;
    void rollback() override;
    bool hasTable(const QString& table) override;
    // The owner adds them on a server (sinov-db upgrade): true only when the table is there.
    bool addOwnTable(const QString& table, QString& why) override;

    pg::Connection& connection() { return conn_; }

    struct Table;

private:
    // The connection, made again first when it was lost outside a transaction.
    pg::Connection& live();
    // The table's definition read from the server now; nullptr when there is no such table.
    std::shared_ptr<const Table> readTable(const QString& name);
    const Table& tableOf(const Result& result) const;

    pg::Connection conn_;
    // The definitions the last results were read with, by exact name; writes use them.
    std::map<QString, std::shared_ptr<const Table>> tables_;
};

// A pattern for PostgreSQL's regular expressions that matches exactly the texts equal to
// `text` by the Jet rule; exposed for tests.
std::string foldPattern(const QString& text);

}  // namespace data
