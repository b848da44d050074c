// sinov-db import SERVER TABLE [CSV-FILE]: the CSV's rows added in one transaction, each
// field read as a file's import reads it.
#include <algorithm>
#include <stdexcept>

#include "catalog.h"
#include "csv.h"
#include "import.h"
#include "jet/text.h"

namespace sinov {

using namespace server;

// Matches the CSV header to the table's columns, builds one parameterized INSERT from them and
// runs it once per record. Header and table are checked before the transaction opens. Any bad
// record throws before the commit, so the table gets the whole file or nothing. Returns the number
// of rows inserted, blank lines not counted.
std::size_t serverImport(const std::string& uri, const std::string& name, std::istream& in) {
    pg::Connection c(uri);
    ServerTable t = table(c, name);
    std::vector<ServerColumn> have = columnsOf(c, t);
    CsvReader csv(in);
    auto header = csv.next();
    if (!header)
        throw std::runtime_error("the CSV file is empty; it needs a header naming the columns");
    // Points into `have`, which must not grow or shrink from here on; the check for a column named
    // twice compares these addresses.
    std::vector<const ServerColumn*> target;
    std::vector<jet::Column> parseAs;  // the file's column type whose CSV form the field has
    for (std::size_t i = 0; i < header->size(); ++i) {
        std::string field = (*header)[i].text;
        // A UTF-8 byte order mark would otherwise become part of the first column's name and keep
        // it from matching.
        if (i == 0 && field.starts_with("\xEF\xBB\xBF")) field.erase(0, 3);
        std::string where = "line 1, column " + std::to_string(i + 1) + ": ";
        // An exact match goes before sameName's looser one, so a column spelled just as in the
        // header is never passed over for a similar name.
        auto it = std::find_if(have.begin(), have.end(),
                               [&](const ServerColumn& h) { return h.name == field; });
        if (it == have.end())
            it = std::find_if(have.begin(), have.end(),
                              [&](const ServerColumn& h) { return sameName(h.name, field); });
        if (it == have.end())
            throw std::runtime_error(where + "table " + t.name + " has no column " + field);
        if (std::find(target.begin(), target.end(), &*it) != target.end())
            throw std::runtime_error(where + "column " + it->name + " is named twice");
        if (it->identity)
            throw std::runtime_error(where + "column " + it->name +
                                     " is an identity, which the database assigns; leave it out");
        target.push_back(&*it);
        // Integer columns are parsed here as numbers; every other type is read as text and left to
        // the server to convert, so a malformed value of such a type fails at the INSERT and not
        // in parseField.
        jet::Column as;
        as.type = it->type == "integer" || it->type == "smallint" || it->type == "bigint"
                      ? jet::ColumnType::Long
                      : jet::ColumnType::Memo;
        parseAs.push_back(as);
    }
    std::vector<std::string> names;
    for (const ServerColumn* col : target) names.push_back(col->name);
    std::string sql =
        "INSERT INTO " + c.quoteIdentifier(t.name) + " (" + columnList(c, names) + ") VALUES (";
    // Placeholders count from 1 in header order: three columns give "$1, $2, $3". The parameters
    // below are pushed in that same order.
    for (std::size_t i = 0; i < names.size(); ++i) sql += (i ? ", $" : "$") + std::to_string(i + 1);
    sql += ")";
    pg::Transaction tx(c);
    std::size_t added = 0;
    for (;;) {
        auto record = csv.next();
        if (!record) break;
        std::string line = "line " + std::to_string(csv.line());
        // A blank line reads as one unquoted empty field and is skipped, also when the header
        // names a single column; a quoted empty field (\"\") is still a record.
        if (record->size() == 1 && (*record)[0].text.empty() && !(*record)[0].quoted) continue;
        if (record->size() != target.size())
            throw std::runtime_error(line + ": " + std::to_string(record->size()) +
                                     " fields, but the header names " +
                                     std::to_string(target.size()) + " columns");
        std::vector<pg::Param> params;
        for (std::size_t i = 0; i < record->size(); ++i) {
            jet::Value v;
            try {
                v = parseField(parseAs[i], (*record)[i].text, (*record)[i].quoted);
            } catch (const std::invalid_argument& e) {
                throw std::runtime_error(line + ", column " + std::to_string(i + 1) + " (" +
                                         target[i]->name + "): " + e.what());
            }
            // A null becomes a parameter without a value. With Long and Memo as the only types
            // asked for, what remains is text or a 64-bit integer; another alternative would make
            // std::get throw.
            if (jet::isNull(v))
                params.emplace_back();
            else if (auto* s = std::get_if<std::u16string>(&v))
                params.emplace_back(jet::toUtf8(*s));
            else
                params.emplace_back(std::to_string(std::get<std::int64_t>(v)));
        }
        // The server knows nothing of the CSV, so its message gets the line number before it goes
        // on to the caller.
        try {
            c.exec(sql, params);
        } catch (const pg::Error& e) {
            throw std::runtime_error(line + ": " + e.what());
        }
        ++added;
    }
    tx.commit();
    return added;
}

}  // namespace sinov
