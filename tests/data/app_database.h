// A database.mdb made as `sinov-db create` makes it, in a scratch folder, or the same tables on
// a private PostgreSQL server; connections set up as the test window's Connection is; and a
// look at the rows through the engine (or the server) alone, so a test can tell what really
// reached the database.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app_schema.h"
#include "data/connection.h"
#include "data/query.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/server_database.h"
#include "support/table_text.h"

namespace data_testing {

// The connection string exactly as the test window stores it.
inline const QString kFormsConnectionString = QStringLiteral(
    "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=database.mdb;Mode=Share Deny None;"
    "Persist Security Info=False;Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
    "Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;"
    "Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
    "Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False;"
    "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;"
    "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");

inline QString withDataSource(const QString& source) {
    QString s = kFormsConnectionString;
    s.replace(QStringLiteral("Data Source=database.mdb"), QStringLiteral("Data Source=") + source);
    return s;
}

inline std::unique_ptr<TADOConnection> connectTo(const std::filesystem::path& file) {
    auto c = std::make_unique<TADOConnection>();
    c->setConnectionString(withDataSource(QString::fromStdString(file.string())));
    c->setLoginPrompt(false);
    c->setConnected(true);
    return c;
}

inline jet::Value text(const QString& s) {
    return s.toStdU16String();
}
inline jet::Value whole(std::int64_t n) {
    return n;
}

// Where the data lives: the file, or a server through the PostgreSQL provider.
enum class Backend { File, Server };

inline std::ostream& operator<<(std::ostream& out, Backend b) {
    return out << (b == Backend::File ? "File" : "Server");
}
inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::File ? "File" : "Server";
}

class AppDatabase {
public:
    explicit AppDatabase(Backend backend = Backend::File) {
        if (backend == Backend::Server) {
            server_.emplace();
            return;
        }
        jet::Database::create(path(), sinov::applicationTables());
    }

    std::filesystem::path path() const { return dir_ / "database.mdb"; }
    const testing_support::TempDir& dir() const { return dir_; }
    bool onServer() const { return server_.has_value(); }
    std::string conninfo() const { return server_->conninfo(); }
    std::unique_ptr<TADOConnection> connect() const {
        if (!server_) return connectTo(path());
        auto c = std::make_unique<TADOConnection>();
        c->setConnectionString(kFormsConnectionString);
        c->setServer(QString::fromStdString(server_->conninfo()));
        c->setLoginPrompt(false);
        c->setConnected(true);
        return c;
    }

    // Adds rows through the engine or straight to the server (values in column order; null
    // for the counters).
    void insert(const std::u16string& table,
                const std::vector<std::vector<jet::Value>>& rows) const {
        if (server_) return server_->insert(table, rows);
        auto db = jet::Database::open(path(), jet::OpenMode::ReadWriteShared);
        jet::Write w(*db);
        for (const auto& r : rows) w.insert(table, r);
        w.commit();
    }

    // Every row of the table as the database holds it, each value as display text ("NULL" for
    // none), read by the engine (or the server) alone.
    std::vector<QStringList> rows(const std::u16string& table) const {
        if (server_) return server_->rows(table);
        return testing_support::tableText(path(), table);
    }

private:
    testing_support::TempDir dir_;
    std::optional<testing_support::ServerDatabase> server_;
};

// Opens `query` on `statement` over `connection`, giving `parameter` its value when set.
inline void run(TADOQuery& query, TADOConnection& connection, const QString& statement,
                const QString& parameter = QString(), const QVariant& value = QVariant()) {
    query.setConnection(&connection);
    query.Close();
    query.SQL.setText(statement);
    if (!parameter.isEmpty()) query.Parameters.ParamByName(parameter).Value = value;
    query.Open();
}

// The listing loop of the forms: every row's value of `field`, as text. A loop that would
// not end fails the test instead.
inline QStringList column(TADOQuery& query, const QString& field) {
    QStringList out;
    query.First();
    while (!query.Eof()) {
        if (out.size() > query.RecordCount()) {
            ADD_FAILURE() << "Eof is not set after the last of " << query.RecordCount() << " rows";
            break;
        }
        out << query.FieldValues[field].AsString();
        query.Next();
    }
    return out;
}

}  // namespace data_testing
