// The application's four tables in a fresh database on one private PostgreSQL server per test
// process (support/pg_cluster.h), with the same look at them as tableText gives of a file:
// every row as text, "NULL" for none, in the order the server provider reads them.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/text.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "support/pg_cluster.h"

namespace testing_support {

class ServerDatabase {
public:
    // The process's server, started on first use and stopped when the process ends.
    static PgCluster& cluster() {
        static PgCluster server;
        return server;
    }

    ServerDatabase() : name_(cluster().createDatabase()) {
        pg::Connection c(conninfo());
        pg::createTables(c);
    }

    std::string conninfo() const { return cluster().conninfo(name_); }

    // Adds rows, values in column order; a null AutoNumber is assigned by the server.
    void insert(const std::u16string& table, const std::vector<std::vector<jet::Value>>& rows,
                bool keepIds = false) const {
        pg::Connection c(conninfo());
        const pg::TableLayout& layout = layoutOf(table);
        for (const auto& row : rows) {
            std::string names, places;
            std::vector<pg::Param> params;
            for (std::size_t i = 0; i < layout.columns.size(); ++i) {
                if (layout.columns[i].identity && jet::isNull(row[i]) && !keepIds) continue;
                params.push_back(param(row[i]));
                names += (names.empty() ? "\"" : ", \"") + layout.columns[i].name + "\"";
                places += (places.empty() ? "$" : ", $") + std::to_string(params.size());
            }
            c.exec("INSERT INTO \"" + layout.name + "\" (" + names + ") OVERRIDING SYSTEM VALUE " +
                       "VALUES (" + places + ")",
                   params);
        }
    }

    // The four tables of `file`, and sinov's own where it has them, ids kept, the identity
    // counters moved past them.
    void copyFrom(const std::filesystem::path& file) const {
        auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
        std::vector<pg::TableLayout> tables = pg::applicationTables();
        for (const pg::TableLayout& own : pg::ownTables())
            if (db->hasTable(jet::fromUtf8(own.name))) tables.push_back(own);
        if (tables.size() > pg::applicationTables().size()) {
            pg::Connection c(conninfo());
            pg::addOwnTables(c);
        }
        for (const pg::TableLayout& layout : tables) {
            auto def = db->table(jet::fromUtf8(layout.name));
            std::vector<std::vector<jet::Value>> rows;
            jet::RowCursor cursor(*db, def);
            while (cursor.next()) {
                std::vector<jet::Value> row;
                for (const auto& col : layout.columns)
                    row.push_back(cursor.value(*def->findColumn(jet::fromUtf8(col.name))));
                rows.push_back(std::move(row));
            }
            insert(jet::fromUtf8(layout.name), rows, true);
        }
        pg::Connection c(conninfo());
        pg::moveIdentitiesPastHighest(c);
    }

    std::vector<QStringList> rows(const std::u16string& table) const {
        pg::Connection c(conninfo());
        const pg::TableLayout& layout = layoutOf(table);
        std::string order = "ctid";
        for (const auto& col : layout.columns)
            if (col.identity) order = "\"" + col.name + "\"";
        pg::Result r = c.exec("SELECT * FROM \"" + layout.name + "\" ORDER BY " + order);
        std::vector<QStringList> out;
        for (int i = 0; i < r.rows(); ++i) {
            QStringList row;
            for (int j = 0; j < r.columns(); ++j) {
                QString cell = r.isNull(i, j) ? QStringLiteral("NULL")
                                              : QString::fromUtf8(r.text(i, j).data(),
                                                                  static_cast<qsizetype>(
                                                                      r.text(i, j).size()));
                // As tableText writes a file's Yes/No and Date/Time values.
                if (!r.isNull(i, j) && r.columnType(j) == 16)
                    cell = cell == u"t" ? QStringLiteral("true") : QStringLiteral("false");
                if (!r.isNull(i, j) && r.columnType(j) == 1114) cell.replace(u' ', u'T');
                row << cell;
            }
            out.push_back(row);
        }
        return out;
    }

private:
    static const pg::TableLayout& layoutOf(const std::u16string& table) {
        for (const auto* list : {&pg::applicationTables(), &pg::ownTables()})
            for (const auto& layout : *list)
                if (jet::equalsIgnoreCase(jet::fromUtf8(layout.name), table)) return layout;
        throw std::runtime_error("no table " + jet::toUtf8(table));
    }
    static pg::Param param(const jet::Value& v) {
        if (jet::isNull(v)) return std::nullopt;
        if (auto s = std::get_if<std::u16string>(&v)) return jet::toUtf8(*s);
        if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
        if (auto b = std::get_if<bool>(&v)) return std::string(*b ? "true" : "false");
        if (auto d = std::get_if<jet::DateTime>(&v)) return jet::formatDateTime(*d);
        throw std::runtime_error("a value the application's tables do not hold");
    }

    std::string name_;
};

}  // namespace testing_support
