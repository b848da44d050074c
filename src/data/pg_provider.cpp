/*
 * Runs the forms' statements on PostgreSQL and turns the server's text results into the engine's
 * values. Opening a statement reads each table's definition from the catalog, binds the statement
 * to it, fetches the tables one by one, then filters text and joins rows here. The definitions
 * stay in tables_, where insert, update and remove look them up by the result's table name, so a
 * table must have been read before it is written through a result. Statements mostly go through
 * live(), which may reconnect only while inTransaction_ is false.
 */
#include "data/pg_provider.h"

#include <QChar>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "data/binder.h"
#include "data/error.h"
#include "data/text_rule.h"
#include "data/values.h"
#include "jet/row_writer.h"
#include "jet/text.h"

namespace data {

struct PgProvider::Table {
    QString name;                    // as the server spells it
    jet::TableDef def;               // columns typed and sized as the engine's, for the checks
    std::vector<std::string> types;  // the server's type of each column, for comparisons
    // Runs parallel to def.columns, one entry per column; sameRow finds its index from a column's
    // position there.
    std::vector<bool> native;        // a type the check of unchanged values compares
    int orderColumn = -1;            // the AutoNumber rows are ordered by, or -1 for ctid
};

namespace {

using Table = PgProvider::Table;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Names go into the text only quoted, and only as the server's catalog spells them.
std::string quoted(const QString& name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    std::string out = "\"";
    for (char c : utf8(name)) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// The server's types by OID, as the engine's column types.
enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kTimestamp = 1114,
};

// Gives a column the engine's type for a server type. native is false only for types carried as
// text, whose held value sameRow leaves out of its comparison.
void describeColumn(jet::Column& c, unsigned oid, int typmod, bool& native) {
    native = true;
    switch (oid) {
        case kBool:
            c.type = jet::ColumnType::Boolean;
            return;
        case kInt2:
            c.type = jet::ColumnType::Integer;
            return;
        case kInt4:
            c.type = jet::ColumnType::Long;
            return;
        case kFloat4:
            c.type = jet::ColumnType::Single;
            return;
        case kFloat8:
            c.type = jet::ColumnType::Double;
            return;
        case kVarchar:
        case kBpchar:
            // varchar(n) holds n characters; the file's Text column 2 bytes per character.
            if (typmod > 4 && typmod - 4 <= 0x7FFF) {
                // The server's typmod is the declared length plus 4: varchar(50) arrives as 54 and
                // gives a length of 100 bytes. The bound of 0x7FFF characters keeps the doubled
                // length, at most 65534, within 16 bits. A typmod of -1, meaning no declared
                // length, falls through to Memo.
                c.type = jet::ColumnType::Text;
                c.length = static_cast<std::uint16_t>((typmod - 4) * 2);
                return;
            }
            c.type = jet::ColumnType::Memo;
            return;
        case kText:
            c.type = jet::ColumnType::Memo;
            return;
        case kTimestamp:
            c.type = jet::ColumnType::DateTime;
            return;
        case kBytea:
            c.type = jet::ColumnType::Ole;
            return;
        default:
            // Anything else (bigint, dates, numeric...) is read as the server's text for it and
            // written as text, which the server converts and checks.
            c.type = jet::ColumnType::Memo;
            native = false;
    }
}

// Reads one cell from the server's text form. A null cannot be told from empty text here, so
// callers test isNull first and pass only real values.
jet::Value valueOf(std::string_view text, jet::ColumnType type) {
    switch (type) {
        case jet::ColumnType::Boolean:
            return text == "t";
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long: {
            std::int64_t n = 0;
            std::from_chars(text.data(), text.data() + text.size(), n);
            return n;
        }
        case jet::ColumnType::Single:
        case jet::ColumnType::Double: {
            double d = 0;
            // strtod needs a terminating NUL, which a string_view does not promise, hence the
            // copy.
            std::string s(text);  // "Infinity", "NaN" as strtod reads them
            d = std::strtod(s.c_str(), nullptr);
            if (type == jet::ColumnType::Single) return static_cast<float>(d);
            return d;
        }
        case jet::ColumnType::DateTime: {
            // "2026-12-16 09:05:00.25": the ISO form with a space for the "T".
            QString iso = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            iso.replace(u' ', u'T');
            return valueFor(iso, jet::ColumnType::DateTime, QString());
        }
        case jet::ColumnType::Ole: {
            const std::string bytes = pg::byteaBytes(text);
            return jet::Binary(bytes.begin(), bytes.end());
        }
        default:
            return jet::fromUtf8(text);
    }
}

// Writes a value as the text of a bound parameter, with null as an empty optional. It is the
// counterpart of valueOf, and sameRow depends on the pair: a value read from a row and sent back
// has to compare equal to what the row holds.
pg::Param paramOf(const jet::Value& v) {
    if (jet::isNull(v)) return std::nullopt;
    if (auto b = std::get_if<bool>(&v)) return std::string(*b ? "true" : "false");
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    char digits[64];
    // to_chars gives the shortest digits that read back as the same number. Float has its own
    // branch because the float nearest 0.1, widened to double first, would be written as
    // 0.10000000149011612.
    if (auto f = std::get_if<float>(&v)) {
        auto end = std::to_chars(std::begin(digits), std::end(digits), *f).ptr;
        return std::string(digits, end);
    }
    if (auto d = std::get_if<double>(&v)) {
        auto end = std::to_chars(std::begin(digits), std::end(digits), *d).ptr;
        return std::string(digits, end);
    }
    if (auto s = std::get_if<std::u16string>(&v)) return jet::toUtf8(*s);
    if (auto d = std::get_if<jet::DateTime>(&v)) return jet::formatDateTime(*d);
    if (auto b = std::get_if<jet::Binary>(&v))
        return pg::byteaText(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    throw ConversionError("a value of this kind cannot be sent to the server");
}

// ctid "(block,offset)" as a RowId and back.
RowId rowIdOf(std::string_view ctid) {
    // For "(12,3)" the first + 1 passes the parenthesis and the second the comma, giving 12 << 16
    // | 3, which is 786435. An offset fits in 16 bits, so ctidOf can split the number again
    // without loss.
    std::uint64_t block = 0, offset = 0;
    const char* p = ctid.data() + 1;
    const char* end = ctid.data() + ctid.size();
    p = std::from_chars(p, end, block).ptr + 1;
    std::from_chars(p, end, offset);
    return block << 16 | offset;
}
std::string ctidOf(RowId id) {
    return "(" + std::to_string(id >> 16) + "," + std::to_string(id & 0xFFFF) + ")";
}

// The code points that fold to the same as each other, for those that have company.
const std::unordered_map<char32_t, std::u32string>& foldClasses() {
    // Built once, on first use, by walking every code point except the surrogates, which are not
    // characters of their own. Later calls only look up the finished map.
    static const auto classes = [] {
        std::unordered_map<char32_t, std::u32string> byFold;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            char32_t f = QChar::toCaseFolded(c);
            if (f != c) byFold[f] += c;
        }
        // The walk collected only characters that differ from their folded form, so that form is
        // added here, in front. The class of k becomes k, K and the Kelvin sign U+212A.
        for (auto& [fold, members] : byFold) members.insert(members.begin(), fold);
        return byFold;
    }();
    return classes;
}

void appendEscaped(std::string& out, char32_t c) {
    char buf[16];
    if (c <= 0xFFFF)
        std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
    else
        std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
    out += buf;
}

}  // namespace

std::string foldPattern(const QString& text) {
    const auto& classes = foldClasses();
    std::string out = "^";
    // UCS-4 joins surrogate pairs, so a character above U+FFFF is folded and escaped as one.
    for (char32_t c : text.toUcs4()) {
        auto it = classes.find(QChar::toCaseFolded(c));
        if (it == classes.end()) {
            appendEscaped(out, c);
            continue;
        }
        out += '[';
        for (char32_t m : it->second) appendEscaped(out, m);
        out += ']';
    }
    return out + '$';
}

PgProvider::PgProvider(const std::string& conninfo, const std::optional<pg::Login>& login)
    : conn_(conninfo, login) {}

PgProvider::~PgProvider() = default;

pg::Connection& PgProvider::live() {
    // Within a transaction the lost connection is returned as it is. A new session would know
    // nothing of the earlier statements, and the rest of the transaction would take effect without
    // them.
    if (!inTransaction_ && conn_.lost()) conn_.reconnect();
    return conn_;
}

void PgProvider::begin() {
    if (inTransaction_) throw Error("a transaction is already open on this connection");
    live().exec("BEGIN");
    // Set only once BEGIN has gone through, so a BEGIN that throws leaves no transaction marked as
    // open.
    inTransaction_ = true;
}

void PgProvider::commit() {
    if (!inTransaction_) throw Error("no transaction is open on this connection");
    // Cleared before COMMIT is sent, so the provider is not left inside a transaction if that
    // throws. For the same reason COMMIT goes to conn_ directly: with the flag down, live() could
    // reconnect and commit on a session that never saw the BEGIN.
    inTransaction_ = false;
    conn_.exec("COMMIT");
}

void PgProvider::rollback() {
    if (!inTransaction_) throw Error("no transaction is open on this connection");
    // Cleared on both paths, so after a lost connection the next call of live() is free to
    // reconnect.
    inTransaction_ = false;
    if (conn_.lost()) return;  // the server has ended it with the connection
    conn_.exec("ROLLBACK");
}

bool PgProvider::hasTable(const QString& table) {
    return readTable(table) != nullptr;
}

bool PgProvider::addOwnTable(const QString& table, QString& why) {
    // Never creates anything: it reports what is there, and fills why only when the table is
    // missing.
    if (hasTable(table)) return true;
    why = QStringLiteral(
              "the server has no table %1; its owner adds sinov's own tables with "
              "\"sinov-db upgrade\"")
              .arg(table);
    return false;
}

std::shared_ptr<const Table> PgProvider::readTable(const QString& name) {
    // Every table the connection sees without a schema name, narrowed on the server to the
    // name in ASCII case; the match itself is the engine's.
    pg::Result r = live().exec(
        "SELECT c.relname, a.attname, a.atttypid, a.atttypmod, "
        "a.attidentity <> '' OR coalesce(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE "
        "'nextval(%', false) "
        "FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
        "a.attisdropped "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_catalog.pg_table_is_visible(c.oid) "
        "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND lower(c.relname) = lower($1) "
        "ORDER BY c.relname, a.attnum",
        {utf8(name)});
    const std::u16string wanted = name.toStdU16String();
    std::string chosen;
    // Several tables can differ in letter case alone. An exact match ends the search at once;
    // otherwise the first one in the server's order that matches without case is kept. With Topics
    // and TOPICS present, asking for TOPICS finds that table, whichever comes first.
    for (int i = 0; i < r.rows(); ++i) {
        std::string rel(r.text(i, 0));
        if (jet::fromUtf8(rel) == wanted) {
            chosen = rel;
            break;
        }
        if (chosen.empty() && jet::equalsIgnoreCase(jet::fromUtf8(rel), wanted)) chosen = rel;
    }
    if (chosen.empty()) return nullptr;
    auto t = std::make_shared<Table>();
    t->name = QString::fromStdString(chosen);
    t->def.name = t->name.toStdU16String();
    for (int i = 0; i < r.rows(); ++i) {
        // The query may have returned columns of several tables whose names differ only in case;
        // those of the others are skipped.
        if (r.text(i, 0) != chosen) continue;
        jet::Column c;
        c.name = jet::fromUtf8(r.text(i, 1));
        // The position among the columns read, not the server's attnum, which has gaps where
        // columns were dropped.
        c.number = static_cast<std::uint16_t>(t->def.columns.size());
        unsigned oid = 0;
        int typmod = -1;
        std::from_chars(r.text(i, 2).data(), r.text(i, 2).data() + r.text(i, 2).size(), oid);
        std::from_chars(r.text(i, 3).data(), r.text(i, 3).data() + r.text(i, 3).size(), typmod);
        bool native = true;
        describeColumn(c, oid, typmod, native);
        if (r.text(i, 4) == "t") {
            c.flags |= 0x04;  // the engine's AutoNumber mark
            // The first suitable AutoNumber decides the row order; later ones get the mark but
            // leave the order alone.
            if (t->orderColumn < 0 && isWholeType(c.type))
                t->orderColumn = static_cast<int>(t->def.columns.size());
        }
        t->def.columns.push_back(c);
        t->native.push_back(native);
    }
    // Replaces an earlier definition of the same name. An open that still holds the old one keeps
    // it alive through its shared_ptr.
    tables_[t->name] = t;
    return t;
}

// Looks the table up by the exact name the result carries, without asking the server. The
// reference lasts only until readTable replaces that entry, so the write methods make no such call
// while they hold it.
const Table& PgProvider::tableOf(const Result& result) const {
    auto it = tables_.find(result.table());
    if (it == tables_.end())
        throw Error(QStringLiteral("table %1 is not known to this connection")
                        .arg(result.table())
                        .toStdString());
    return *it->second;
}

std::unique_ptr<Result> PgProvider::open(const Statement& st, const QVariant& parameter) {
    std::vector<std::shared_ptr<const Table>> tables;
    auto find = [&](const QString& name) -> std::shared_ptr<const jet::TableDef> {
        auto t = readTable(name);
        if (!t) return nullptr;
        tables.push_back(t);
        // Shares ownership of the whole Table while pointing at its def, so the binding's column
        // pointers stay valid as long as it holds this. The read below takes tables[s] for source
        // s, which relies on the tables being looked up in source order.
        return {t, &t->def};
    };
    const Binding b = bindStatement(st, parameter, find, "on the server");

    // Each table is read on its own, in its order: ctid, its result columns, then the join key
    // and a text WHERE's column, which the rule itself decides here. The join is made here too,
    // as the file makes it, so text keys meet by the same rule.
    struct Read {
        pg::Result rows;
        std::vector<std::size_t> columns;  // result columns, in the order read
        std::vector<int> accepted;         // rows the WHERE accepts
        int keyAt = -1;
    };
    auto read = [&](int s) {
        Read out;
        const Table& t = *tables[static_cast<std::size_t>(s)];
        auto name = [](const BoundColumn& c) { return quoted(stringOf(c.column->name)); };
        std::string select = "SELECT ctid";
        for (std::size_t i = 0; i < b.columns.size(); ++i)
            if (b.columns[i].source == s) {
                select += ", " + name(b.columns[i]);
                out.columns.push_back(i);
            }
        // Field 0 is the ctid and the result columns follow from 1, so this is the first free
        // position. With two result columns, a join and a text WHERE, the key is field 3 and the
        // WHERE column field 4.
        int at = static_cast<int>(out.columns.size()) + 1;
        if (st.join) {
            select += ", " + name(b.keys[s]);
            out.keyAt = at++;
        }
        std::string filter;
        std::vector<pg::Param> params;
        int whereAt = -1;
        if (b.where.source == s) {
            if (jet::isNull(b.key)) {
                // Nothing equals null, so no row is fetched, but the query still runs and the
                // result keeps its columns.
                filter = " WHERE false";
            } else if (isTextType(b.where.column->type)) {
                // The pattern only cuts down what is sent. The column is selected as well, so that
                // valueMatches can make the final decision on each row below.
                filter = " WHERE " + name(b.where) + " ~ $1";
                params.push_back(foldPattern(stringOf(std::get<std::u16string>(b.key))));
                select += ", " + name(b.where);
                whereAt = at++;
            } else {
                // Other types are compared by the server alone; whereAt stays -1 and each row it
                // sends is accepted.
                filter = " WHERE " + name(b.where) + " = $1";
                params.push_back(paramOf(b.key));
            }
        }
        const std::string order =
            t.orderColumn < 0
                ? std::string("ctid")
                : quoted(stringOf(t.def.columns[static_cast<std::size_t>(t.orderColumn)].name));
        out.rows =
            live().exec(select + " FROM " + quoted(t.name) + filter + " ORDER BY " + order, params);
        for (int row = 0; row < out.rows.rows(); ++row)
            if (whereAt < 0 ||
                (!out.rows.isNull(row, whereAt) &&
                 valueMatches(jet::fromUtf8(out.rows.text(row, whereAt)), b.key, false)))
                out.accepted.push_back(row);
        return out;
    };
    // n counts the columns read from this table, not those of the result: r.columns[n] gives the
    // result's column, and n + 1 the field after the ctid.
    auto cell = [&](const Read& r, int row, std::size_t n) {
        const int at = static_cast<int>(n) + 1;
        return r.rows.isNull(row, at)
                   ? jet::Value()
                   : valueOf(r.rows.text(row, at), b.columns[r.columns[n]].column->type);
    };

    auto result = b.newResult();
    if (!st.join) {
        Read r = read(0);
        result->reserve(r.accepted.size());
        for (int row : r.accepted) {
            for (std::size_t n = 0; n < r.columns.size(); ++n)
                result->cells(r.columns[n]).push(cell(r, row, n));
            // A row of a single table carries its ctid as identity, which update and remove later
            // need. Joined rows are ended without one, as they come from two tables.
            result->endRow(rowIdOf(r.rows.text(row, 0)));
        }
        result->shrink();
        return result;
    }

    Read left = read(0), right = read(1);
    // Text keys go through jetTextKey, so spellings that are equal by the Jet rule share one
    // entry. Other keys are matched by the text the server prints for them.
    auto keyOf = [&](const Read& r, int row) {
        std::string_view k = r.rows.text(row, r.keyAt);
        return b.textKeys
                   ? jetTextKey(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())))
                   : QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size()));
    };
    // The right table is indexed by key and the left one walked in order, so the result follows
    // the left table, and partners of one left row keep the right table's order. A left row with
    // three partners gives three result rows, one without any gives none.
    std::unordered_map<QString, std::vector<int>> partners;  // right rows by key, in order
    for (int row : right.accepted)
        if (!right.rows.isNull(row, right.keyAt)) partners[keyOf(right, row)].push_back(row);
    for (int row : left.accepted) {
        // A null key joins nothing, not even another null; the right side left its null keys out
        // of the index above.
        if (left.rows.isNull(row, left.keyAt)) continue;
        auto it = partners.find(keyOf(left, row));
        if (it == partners.end()) continue;
        for (int partner : it->second) {
            for (std::size_t n = 0; n < left.columns.size(); ++n)
                result->cells(left.columns[n]).push(cell(left, row, n));
            for (std::size_t n = 0; n < right.columns.size(); ++n)
                result->cells(right.columns[n]).push(cell(right, partner, n));
            result->endRow();
        }
    }
    result->shrink();
    return result;
}

namespace {

// The RETURNING list for the result's columns: ctid first.
std::string returning(const Result& result) {
    std::string out = " RETURNING ctid";
    // The order here has to agree with storedRow, which reads result column i from field i + 1.
    for (const auto& c : result.columns()) out += ", " + quoted(c.column);
    return out;
}

// Reads row 0 without checking that it exists; update therefore tests for an empty answer first.
StoredRow storedRow(const Result& result, const pg::Result& r) {
    StoredRow out;
    out.id = rowIdOf(r.text(0, 0));
    const auto& columns = result.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        out.values.push_back(r.isNull(0, at) ? jet::Value()
                                             : valueOf(r.text(0, at), columns[i].type));
    }
    return out;
}

// "ctid = $n AND each held value unchanged": the row the result holds, and no other.
std::string sameRow(const Table& t, const Result& result, std::size_t row,
                    std::vector<pg::Param>& params) {
    // Numbers go on from the parameters the caller has already added. An update that sets two
    // columns has used $1 and $2, so the ctid becomes $3 and the first compared value $4. The
    // caller's own values must be in params before this is called.
    params.push_back(ctidOf(result.rowId(row)));
    std::string sql = " WHERE ctid = $" + std::to_string(params.size());
    const auto& columns = result.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const jet::Column& c = columnIn(t.def, columns[i]);
        // columnIn returns a reference into def.columns, so the pointer difference is the column's
        // index. A column carried as text is not compared, and a change to it alone goes unnoticed
        // as long as the ctid is the same.
        if (!t.native[static_cast<std::size_t>(&c - t.def.columns.data())]) continue;
        params.push_back(paramOf(result.value(row, i)));
        // Unlike =, this counts two nulls as equal. With = a row holding any null would never
        // match and would look changed.
        sql += " AND " + quoted(stringOf(c.name)) + " IS NOT DISTINCT FROM $" +
               std::to_string(params.size());
    }
    return sql;
}

}  // namespace

StoredRow PgProvider::insert(const Result& result, const std::vector<jet::Value>& values,
                             const std::vector<bool>& set) {
    const Table& t = tableOf(result);
    const auto& columns = result.columns();
    std::string names, places;
    std::vector<pg::Param> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // An unset column is left out of the statement, not sent as null, so the server fills in
        // its default or the next AutoNumber. RETURNING then brings those values back.
        if (!set[i]) continue;
        const jet::Column& c = columnIn(t.def, columns[i]);
        params.push_back(paramOf(jet::coerceValue(t.def, c, values[i])));
        names += (names.empty() ? "" : ", ") + quoted(stringOf(c.name));
        places += (places.empty() ? "$" : ", $") + std::to_string(params.size());
    }
    // SQL allows no empty column list, so a row with nothing set needs the DEFAULT VALUES form.
    std::string sql = "INSERT INTO " + quoted(t.name) +
                      (params.empty() ? std::string(" DEFAULT VALUES")
                                      : " (" + names + ") VALUES (" + places + ")") +
                      returning(result);
    return storedRow(result, live().exec(sql, params));
}

StoredRow PgProvider::update(const Result& result, std::size_t row,
                             const std::vector<jet::Value>& values, const std::vector<bool>& set) {
    const Table& t = tableOf(result);
    const auto& columns = result.columns();
    std::string assignments;
    std::vector<pg::Param> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!set[i]) continue;
        const jet::Column& c = columnIn(t.def, columns[i]);
        params.push_back(paramOf(jet::coerceValue(t.def, c, values[i])));
        assignments += (assignments.empty() ? "" : ", ") + quoted(stringOf(c.name)) + " = $" +
                       std::to_string(params.size());
    }
    std::string sql = "UPDATE " + quoted(t.name) + " SET " + assignments;
    // sameRow adds its parameters after those of SET, so it has to run once the loop above is
    // finished.
    sql += sameRow(t, result, row, params) + returning(result);
    pg::Result r = live().exec(sql, params);
    // No row still has both that ctid and the held values: it was changed or deleted since it was
    // read.
    if (r.rows() == 0) conflict("Post", t.name);
    // PostgreSQL stores an updated row as a new version, usually under a new ctid. The caller
    // needs the returned id, as the old one no longer finds the row.
    return storedRow(result, r);
}

void PgProvider::remove(const Result& result, std::size_t row) {
    const Table& t = tableOf(result);
    std::vector<pg::Param> params;
    std::string sql = "DELETE FROM " + quoted(t.name) + sameRow(t, result, row, params);
    // There is no RETURNING here, so the count of affected rows tells whether the row was still
    // the one held.
    if (live().exec(sql, params).affectedRows() == 0) conflict("Delete", t.name);
}

void PgProvider::insertAll(const std::vector<NewRows>& batches) {
    // Inside the connection's open transaction, or one of its own.
    std::optional<pg::Transaction> transaction;
    // With a transaction already open this stays empty, and committing is left to whoever began
    // it.
    if (!inTransaction_) transaction.emplace(live());
    for (const NewRows& batch : batches) {
        auto t = readTable(batch.table);
        if (!t)
            throw StatementError(QStringLiteral("there is no table %1 on the server")
                                     .arg(batch.table)
                                     .toStdString());
        const std::vector<const jet::Column*> columns = columnsIn(t->def, batch);
        std::string names;
        for (const jet::Column* c : columns)
            names += (names.empty() ? "" : ", ") + quoted(stringOf(c->name));
        // Comes before the division below, which would otherwise divide by zero.
        if (columns.empty()) continue;
        // Many rows to a statement: one round trip for each few thousand values.
        const std::size_t perStatement = std::max<std::size_t>(1, 30000 / columns.size());
        for (std::size_t first = 0; first < batch.rows.size(); first += perStatement) {
            const std::size_t last = std::min(batch.rows.size(), first + perStatement);
            std::string sql = "INSERT INTO " + quoted(t->name) + " (" + names + ") VALUES ";
            std::vector<pg::Param> params;
            for (std::size_t r = first; r < last; ++r) {
                sql += r == first ? "(" : ", (";
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const jet::Column& c = *columns[i];
                    // Cell i of a row, name i of the batch and columns[i] belong together, so the
                    // three must keep the same order.
                    const jet::Value v = valueFor(batch.rows[r].value(static_cast<qsizetype>(i)),
                                                  c.type, batch.columns[static_cast<qsizetype>(i)]);
                    params.push_back(paramOf(jet::coerceValue(t->def, c, v)));
                    sql += (i ? ", $" : "$") + std::to_string(params.size());
                }
                sql += ")";
            }
            conn_.exec(sql, params);
        }
    }
    // Reached only after the last batch, so a batch that throws leaves the method before anything
    // of its own transaction is committed.
    if (transaction) transaction->commit();
}

bool PgProvider::mayChange(const QString& table) {
    auto t = readTable(table);
    if (!t) return false;
    pg::Result r = live().exec(
        "SELECT pg_catalog.has_table_privilege($1, 'INSERT') AND "
        "pg_catalog.has_table_privilege($1, 'UPDATE') AND "
        "pg_catalog.has_table_privilege($1, 'DELETE')",
        {quoted(t->name)});
    return r.text(0, 0) == "t";
}

}  // namespace data
