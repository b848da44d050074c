// sinov-db: inspect, check and export Jet 4 (.mdb) database files, or the same tables on a
// PostgreSQL server, from the command line.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fstream>
#include <iostream>

#include "app_schema.h"
#include "data/own_tables.h"
#include "import.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "jet/write.h"
#include "pg/location.h"
#ifdef SINOV_DB_REPORT_BUILTIN
#include "report_rows.h"
#endif
#ifdef SINOV_DB_QUESTIONS_BUILTIN
#include "questions_command.h"
#endif
#ifdef SINOV_DB_SERVER_BUILTIN
#include "server.h"
#endif
#include "utf8_arguments.h"

namespace {

const char* kUsage =
    "usage: sinov-db COMMAND FILE [ARGS]\n"
    "\n"
    "FILE is an Access file or a PostgreSQL server's URI (postgresql://HOST/DATABASE) or\n"
    "key=value connection string.\n"
    "\n"
    "commands:\n"
    "  tables FILE           list the user tables, one per line\n"
    "  schema FILE [TABLE]   describe the tables: columns, indexes, row counts\n"
    "  export FILE TABLE [--with-names] [--bom]\n"
    "                        write the table as CSV (RFC 4180, UTF-8) to standard output;\n"
    "                        --with-names (records only): the results as the results window\n"
    "                        shows them, with the student's first and last name;\n"
    "                        --bom: begin with the UTF-8 byte order mark\n"
    "  check FILE            read every table, row, long value and index page; prove every\n"
    "                        index against the rows; report damage (exit 0 only when sound)\n"
    "  create FILE [--demo] [--indexed]\n"
    "                        make a new database with the application's four tables and\n"
    "                        sinov's own (exam options, attempts, answers)\n"
    "                        (--demo adds three topics with five questions each;\n"
    "                        --indexed keys Tema by its name and indexes the topic\n"
    "                        and login columns, as in a database made in Access)\n"
    "  import FILE TABLE [CSV-FILE]\n"
    "                        append the rows of a CSV file (standard input if none) whose\n"
    "                        header names the columns; all rows or none\n"
    "  create SERVER [--demo]\n"
    "                        make the four tables on a server, the roles sinov_student and\n"
    "                        sinov_admin (asking for their passwords) and their rights\n"
    "  upgrade FILE          add sinov's own tables (sinov_options, sinov_attempts,\n"
    "                        sinov_answers) where missing; on a server also the roles' rights\n"
    "  copy FROM TO          copy the four tables and sinov's own whole (ids kept) from a\n"
    "                        file or server to a new file or a server's empty tables; all or\n"
    "                        nothing\n"
    "  report FILE [--topic T]... [--from DATE] [--to DATE] --html OUT | --xlsx OUT | --csv OUT\n"
    "                        the teacher's report: per topic, student and question, as a\n"
    "                        page with charts, a workbook or CSV (one row per result);\n"
    "                        DATE is YYYY-MM-DD [HH:MM] (--to includes its whole day); a\n"
    "                        range leaves out old results that have no date\n"
    "  questions import FILE TOPIC BANK-FILE [--format F] [--encoding E] [--dry-run]\n"
    "                        add the questions of an .xlsx, CSV, Aiken, GIFT or Moodle XML\n"
    "                        file to a topic (made when new), checked first: every problem\n"
    "                        is named by its line and nothing is written (exit 1)\n"
    "  questions export FILE TOPIC [--format F] [-o OUT]\n"
    "                        write a topic's questions as xlsx, csv, aiken, gift or xml\n"
    "                        (Moodle XML); the format from OUT's extension, else CSV\n";

// Buffered standard output; export writes millions of small pieces. A cell is written by
// asking for room once (room) and saying where it ended (wrote), with no check per byte.
class Out {
public:
    // Callers flush() before returning success, so a failed write is reported; here the
    // output of a command that is already failing is written as far as it goes.
    ~Out() {
        try {
            flush();
        } catch (const std::exception&) {
        }
    }
    // A buffer that is never written out itself (held = true) collects a part of the output
    // that another Out writes later.
    explicit Out(bool held = false, std::size_t capacity = 0) : held_(held) {
        if (capacity) grow(capacity);
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    void put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
        if (size_ > kFlushAt) flushIfFull();
    }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    // At least n free bytes at the end of the buffer.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    // The bytes up to `end` (in the room last given) are output.
    void wrote(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    // Called between rows: a full buffer goes out.
    void flushIfFull() {
        if (size_ > kFlushAt && !held_) flush();
    }
    std::string_view text() const { return {data_.get(), size_}; }
    // Appends a held part: written straight out after this buffer, not copied into it.
    void append(const Out& part) {
        if (held_) {
            put(part.text());
            return;
        }
        flush();
        writeAll(part.text());
    }
    void flush() {
        if (size_ == 0 || held_) return;
        writeAll(text());
        size_ = 0;
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 18;

    void grow(std::size_t n) {
        const std::size_t capacity = std::max({std::size_t{4096}, 2 * capacity_, size_ + n});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    static void writeAll(std::string_view s) {
        // Straight to the descriptor: stdio would copy every byte once more.
        std::fflush(stdout);
        std::size_t done = 0;
        while (done < s.size()) {
#ifdef _WIN32
            const auto chunk =
                static_cast<unsigned>(std::min<std::size_t>(s.size() - done, 1 << 30));
            const int n = ::_write(1, s.data() + done, chunk);
#else
            ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
#endif
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw std::runtime_error(std::string("cannot write to standard output: ") +
                                         std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool held_;
};

// Bytes that may stand in a CSV field as they are: ASCII other than NUL and the four that
// need quoting.
constexpr std::array<bool, 256> kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 1; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (char c : {',', '"', '\r', '\n'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

// Eight bytes at a time: a word's byte equals c where (w ^ c...c) has a zero byte.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
constexpr std::uint64_t zeroBytes(std::uint64_t w) {
    return (w - kOnes) & ~w & kHighs;
}
constexpr bool hasQuoteMark(std::uint64_t w) {
    return (zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * '"')) |
            zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'))) != 0;
}
// Some byte is below '0' (NUL, controls, space, punctuation) or not ASCII: only then is each
// of the word's bytes looked at.
constexpr bool mayNotBePlain(std::uint64_t w) {
    return ((w - kOnes * '0') | w) & kHighs;
}

std::uint64_t word(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

bool needsQuotes(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        // Quote marks are below '0': most words have no such byte (UTF-8's bytes are above).
        const std::uint64_t w = word(s.data() + i);
        if (((w - kOnes * '0') & ~w & kHighs) && hasQuoteMark(w)) return true;
    }
    for (; i < s.size(); ++i)
        if (s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n') return true;
    return false;
}

// Copies the compressed ASCII text [from, from + n) to `to` if every byte is plain; false
// (and `to` partly written) otherwise.
bool copyPlainAscii(char* to, const std::uint8_t* from, std::size_t n) {
    auto plain = [&](std::size_t at, std::size_t k) {
        for (std::size_t j = at; j < at + k; ++j)
            if (!kPlainAscii[from[j]]) return false;
        return true;
    };
    if (n < 8) {
        if (!plain(0, n)) return false;
        std::memcpy(to, from, n);
        return true;
    }
    // Whole words, the last one overlapping the one before it.
    for (std::size_t i = 0;; i += 8) {
        if (i + 8 > n) i = n - 8;
        const std::uint64_t w = word(from + i);
        if (mayNotBePlain(w) && !plain(i, 8)) return false;
        std::memcpy(to + i, &w, 8);
        if (i + 8 == n) return true;
    }
}

// Quotes the field in [begin, end) where it stands, doubling its quotes; the buffer must have
// room for the result (at most twice the field and two). Returns the new end.
char* quoteInPlace(char* begin, char* end) {
    const auto quotes = static_cast<std::size_t>(std::count(begin, end, '"'));
    char* to = end + quotes + 2;
    char* const last = to;
    *--to = '"';
    for (char* from = end; from != begin;) {
        const char c = *--from;
        *--to = c;
        if (c == '"') *--to = '"';
    }
    *--to = '"';
    return last;
}

void csvField(Out& out, std::string_view s, bool quoteIfEmpty) {
    if (!(quoteIfEmpty && s.empty()) && !needsQuotes(s)) {
        out.put(s);
        return;
    }
    char* begin = out.room(2 * s.size() + 2);
    std::memcpy(begin, s.data(), s.size());
    out.wrote(quoteInPlace(begin, begin + s.size()));
}

// A stored text value as a field, written once into the output: an empty text is "" (a
// null writes nothing), and a text holding a comma, quote or line break is quoted.
void csvText(Out& out, jet::Bytes stored) {
    const std::size_t n = stored.size();
    // UTF-8 takes at most 3 bytes a unit (+3, see writeTextUtf8); quoting at most doubles it.
    char* const begin = out.room(2 * (3 * n + 3) + 2);
    const std::uint8_t* s = stored.data();
    // The commonest value, compressed and plain ASCII, is its own field.
    if (n > 2 && s[0] == 0xFF && s[1] == 0xFE && copyPlainAscii(begin, s + 2, n - 2)) {
        out.wrote(begin + (n - 2));
        return;
    }
    char* end = jet::writeTextUtf8(begin, stored);
    if (end == begin || needsQuotes({begin, static_cast<std::size_t>(end - begin)}))
        end = quoteInPlace(begin, end);
    out.wrote(end);
}

void appendHex(Out& out, const std::vector<std::uint8_t>& b) {
    static const char* digits = "0123456789abcdef";
    char* at = out.room(b.size() * 2);
    for (auto x : b) {
        *at++ = digits[x >> 4];
        *at++ = digits[x & 15];
    }
    out.wrote(at);
}

void csvValue(Out& out, const jet::Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool>) {
                out.put(x ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.put(std::to_string(x));
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                out.put(jet::formatCurrency(x));
            } else if constexpr (std::is_same_v<T, float>) {
                out.put(jet::formatFloat(x));
            } else if constexpr (std::is_same_v<T, double>) {
                out.put(jet::formatDouble(x));
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                out.put(jet::formatDateTime(x));
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                csvField(out, jet::toUtf8(x), true);
            } else if constexpr (std::is_same_v<T, jet::Binary>) {
                if (x.empty())
                    out.put("\"\"");
                else
                    appendHex(out, x);
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                out.put(jet::formatGuid(x));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                out.put(jet::formatDecimal(x));
            }
        },
        v);
}

// Decimal digits of n at `at` (room for 11); scores and small counts, the commonest numbers,
// without the general conversion.
char* writeWhole(char* at, std::int32_t n) {
    if (n >= 0 && n < 100) {
        if (n >= 10) *at++ = static_cast<char>('0' + n / 10);
        *at++ = static_cast<char>('0' + n % 10);
        return at;
    }
    return std::to_chars(at, at + 11, n).ptr;
}

// Text and whole numbers, most of what a table holds, go from the row's bytes straight into
// the output; the other types through their Value. Inline: export calls it for every cell.
inline void csvColumn(Out& out, const jet::RowView& row, const jet::Column& c) {
    using jet::ColumnType;
    if (c.type == ColumnType::Text) {
        if (!row.isNull(c)) csvText(out, row.raw(c));
        return;
    }
    if (c.type == ColumnType::Byte || c.type == ColumnType::Integer || c.type == ColumnType::Long) {
        if (row.isNull(c)) return;
        const jet::Bytes b = row.raw(c);
        if (b.size() < jet::fixedSize(c)) return csvValue(out, row.value(c));  // reports the damage
        const std::int32_t n = c.type == ColumnType::Byte ? b[0]
                               : c.type == ColumnType::Integer
                                   ? static_cast<std::int16_t>(jet::le16(b.data()))
                                   : static_cast<std::int32_t>(jet::le32(b.data()));
        out.wrote(writeWhole(out.room(11), n));
        return;
    }
    csvValue(out, row.value(c));
}

int cmdTables(const jet::Database& db) {
    Out out;
    for (const auto& n : db.tableNames()) {
        out.put(jet::toUtf8(n));
        out.put('\n');
    }
    out.flush();
    return 0;
}

void formatRows(jet::RowCursor& rows, Out& out) {
    const auto& columns = rows.table().columns;
    while (rows.next()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out.put(',');
            csvColumn(out, rows.row(), columns[i]);
        }
        out.put("\r\n");
        out.flushIfFull();
    }
}

// The rows of `def` in stored order. A large table is cut into runs of pages that two threads
// format, each taking the next run when it is free, at most kAhead runs ahead of the one being
// written; the main thread writes the runs in order, so the output is the same as one thread's.
// A run that fails keeps its rows up to the damage, which are written before the error leaves.
void exportRows(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& def,
                Out& out) {
    constexpr std::size_t kRunPages = 16;
    constexpr std::size_t kAhead = 8;
    std::vector<std::uint32_t> pages = jet::RowCursor::pagesOf(db, *def);
    const std::size_t runs = (pages.size() + kRunPages - 1) / kRunPages;
    if (runs < 4 || std::thread::hardware_concurrency() < 2) {
        jet::RowCursor rows(db, def, std::move(pages));
        formatRows(rows, out);
        return;
    }

    struct Run {
        std::unique_ptr<Out> text;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Run> done(runs);
    std::mutex m;
    std::condition_variable cv;
    std::size_t next = 0, written = 0;
    bool stop = false;

    // Takes the next run if one may be taken (m held by `lock`); false when there is none.
    auto formatNext = [&](std::unique_lock<std::mutex>& lock) {
        if (next >= runs || next >= written + kAhead) return false;
        const std::size_t k = next++;
        lock.unlock();
        // A run's text is about the size of its pages.
        auto part = std::make_unique<Out>(true, kRunPages * jet::kPageSize);
        std::exception_ptr error;
        try {
            auto first = pages.begin() + static_cast<std::ptrdiff_t>(k * kRunPages);
            auto last = pages.begin() +
                        static_cast<std::ptrdiff_t>(std::min(pages.size(), (k + 1) * kRunPages));
            jet::RowCursor rows(db, def, std::vector<std::uint32_t>(first, last));
            formatRows(rows, *part);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        done[k].text = std::move(part);
        done[k].error = error;
        done[k].done = true;
        cv.notify_all();
        return true;
    };

    std::thread helper([&] {
        std::unique_lock lock(m);
        while (!stop && next < runs)
            if (!formatNext(lock)) cv.wait(lock);
    });
    struct Join {
        std::thread& t;
        std::mutex& m;
        std::condition_variable& cv;
        bool& stop;
        ~Join() {
            {
                std::lock_guard lock(m);
                stop = true;
            }
            cv.notify_all();
            t.join();
        }
    } join{helper, m, cv, stop};

    std::unique_lock lock(m);
    while (written < runs) {
        if (done[written].done) {
            std::unique_ptr<Out> text = std::move(done[written].text);
            std::exception_ptr error = done[written].error;
            ++written;
            cv.notify_all();  // the helper may take another run
            lock.unlock();
            out.append(*text);
            if (error) std::rethrow_exception(error);
            lock.lock();
        } else if (!formatNext(lock)) {
            cv.wait(lock);
        }
    }
}

const char* kBom = "\xEF\xBB\xBF";

int cmdExport(const jet::Database& db, const std::string& table, bool bom) {
    auto def = db.table(jet::fromUtf8(table));
    Out out;
    if (bom) out.put(kBom);
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
        if (i) out.put(',');
        csvField(out, jet::toUtf8(def->columns[i].name), true);
    }
    out.put("\r\n");
    exportRows(db, def, out);
    out.flush();
    return 0;
}

const jet::Column& columnOf(const jet::TableDef& def, std::u16string_view name) {
    const jet::Column* c = def.findColumn(name);
    if (!c)
        throw std::runtime_error("table " + jet::toUtf8(def.name) + " has no column " +
                                 jet::toUtf8(name));
    return *c;
}

bool isWhole(jet::ColumnType t) {
    return t == jet::ColumnType::Byte || t == jet::ColumnType::Integer ||
           t == jet::ColumnType::Long;
}

// The results window's grid (src/accounts/RecordsUnit.cpp): records INNER JOIN users ON
// records.user_id = users.id, records in stored order and each with its users in stored order,
// so a result whose student is gone is left out there and here. Headers are the grid's.
int cmdExportWithNames(const jet::Database& db, bool bom) {
    auto records = db.table(u"records");
    auto users = db.table(u"users");
    const jet::Column& userId = columnOf(*records, u"user_id");
    const jet::Column& tema = columnOf(*records, u"tema");
    const jet::Column& degree = columnOf(*records, u"degree");
    const jet::Column& id = columnOf(*users, u"id");
    const jet::Column& first = columnOf(*users, u"firstname");
    const jet::Column& last = columnOf(*users, u"lastname");
    if (!isWhole(userId.type) || !isWhole(id.type))
        throw std::runtime_error("cannot join records.user_id (" + jet::typeName(userId.type) +
                                 ") with users.id (" + jet::typeName(id.type) + ")");

    // Users read once; ids are a primary key, but a chain per id keeps the join's answer
    // should a file hold repeats.
    struct User {
        jet::Value first, last;
        std::size_t next = SIZE_MAX;
    };
    std::vector<User> list;
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> byId;  // head, tail
    for (jet::RowCursor rows(db, users); rows.next();) {
        jet::Value key = rows.value(id);
        if (jet::isNull(key)) continue;
        list.push_back({rows.value(first), rows.value(last)});
        auto [at, fresh] =
            byId.try_emplace(std::get<std::int64_t>(key), list.size() - 1, list.size() - 1);
        if (!fresh) {
            list[at->second.second].next = list.size() - 1;
            at->second.second = list.size() - 1;
        }
    }

    Out out;
    if (bom) out.put(kBom);
    out.put("Ismi,Familiyasi,Mavzu,To'g'ri javoblar Soni\r\n");
    for (jet::RowCursor rows(db, records); rows.next();) {
        jet::Value key = rows.value(userId);
        if (jet::isNull(key)) continue;
        auto it = byId.find(std::get<std::int64_t>(key));
        if (it == byId.end()) continue;
        for (std::size_t u = it->second.first; u != SIZE_MAX; u = list[u].next) {
            csvValue(out, list[u].first);
            out.put(',');
            csvValue(out, list[u].last);
            out.put(',');
            csvColumn(out, rows.row(), tema);
            out.put(',');
            csvColumn(out, rows.row(), degree);
            out.put("\r\n");
        }
    }
    out.flush();
    return 0;
}

std::string describeColumn(const jet::Column& c) {
    std::string s = "  ";
    s.append(jet::toUtf8(c.name)).append("  ").append(jet::typeName(c.type));
    auto paren = [&](const std::string& inner) { s.append("(").append(inner).append(")"); };
    if (c.type == jet::ColumnType::Text) paren(std::to_string(c.length / 2));
    if (c.type == jet::ColumnType::Binary) paren(std::to_string(c.length));
    if (c.type == jet::ColumnType::Numeric)
        paren(std::to_string(c.precision) + "," + std::to_string(c.scale));
    if (c.autoNumber() || c.guidAutoNumber()) s += " AutoNumber";
    if (c.hyperlink()) s += " Hyperlink";
    return s;
}

void describeTable(Out& out, const jet::Database& db, const std::string& name) {
    auto def = db.table(jet::fromUtf8(name));
    out.put("table " + jet::toUtf8(def->name) + "\n");
    std::size_t rows = 0, moved = 0;
    jet::RowCursor cursor(db, def);
    while (cursor.next()) {
        ++rows;
        if (cursor.moved()) ++moved;
    }
    out.put("rows: " + std::to_string(rows) + "\n");
    out.put("overflow rows: " + std::to_string(moved) + "\n");
    out.put("columns:\n");
    for (const auto& c : def->columns) out.put(describeColumn(c) + "\n");
    if (!def->indexes.empty()) out.put("indexes:\n");
    for (const auto& li : def->indexes) {
        const auto& ri = def->realIndexes.at(li.realIndex);
        std::string s = "  " + jet::toUtf8(li.name) + " (";
        for (std::size_t i = 0; i < ri.columns.size(); ++i) {
            if (i) s += ", ";
            const jet::Column* col = def->columnByNumber(ri.columns[i].columnNumber);
            s += col ? jet::toUtf8(col->name) : "?";
            if (!ri.columns[i].ascending) s += " DESC";
        }
        s += ")";
        if (li.primaryKey())
            s += " PRIMARY KEY";
        else if (ri.unique())
            s += " UNIQUE";
        if (li.foreignKey()) s += " FOREIGN KEY";
        if (ri.ignoreNulls()) s += " IGNORE NULLS";
        out.put(s + "\n");
    }
}

int cmdSchema(const jet::Database& db, const char* table) {
    Out out;
    if (table) {
        describeTable(out, db, table);
        out.flush();
        return 0;
    }
    bool first = true;
    for (const auto& n : db.tableNames()) {
        if (!first) out.put('\n');
        first = false;
        describeTable(out, db, jet::toUtf8(n));
    }
    out.flush();
    return 0;
}

int cmdCheck(const jet::Database& db) {
    if (db.file().rollbacks() > 0)
        std::fprintf(stdout, "an interrupted write was rolled back first\n");
    std::vector<std::string> problems;
    std::size_t tables = 0, rows = 0, entries = 0;
    for (const auto& e : db.catalog()) {
        if (!e.isTable() || e.parentId != jet::CatalogEntry::kTablesContainer) continue;
        std::string name = jet::toUtf8(e.name);
        try {
            auto def = db.table(e.name);
            ++tables;
            std::size_t count = 0;
            jet::RowCursor cursor(db, def);
            while (cursor.next()) {
                for (const auto& c : def->columns) (void)cursor.value(c);
                ++count;
            }
            rows += count;
            // Access keeps exact counts only for user tables; system tables drift.
            if (count != def->rowCount && def->tableType != 'S')
                problems.push_back("table " + name + ": definition says " +
                                   std::to_string(def->rowCount) + " rows, found " +
                                   std::to_string(count));
            for (const auto& ri : def->realIndexes) {
                try {
                    auto list = jet::readIndexEntries(db.file(), *def, ri);
                    entries += list.size();
                } catch (const jet::Error& err) {
                    problems.push_back("table " + name + ", index " + std::to_string(ri.number) +
                                       ": " + err.what());
                }
            }
            for (const auto& p : jet::verifyIndexes(db, def))
                problems.push_back("table " + name + ": " + p);
        } catch (const jet::Error& err) {
            problems.push_back("table " + name + ": " + err.what());
        }
    }
    for (const auto& p : problems) std::fprintf(stdout, "%s\n", p.c_str());
    std::fprintf(stdout, "%zu tables, %zu rows, %zu index entries: %s\n", tables, rows, entries,
                 problems.empty() ? "ok" : "DAMAGED");
    return problems.empty() ? 0 : 1;
}

// create's options: --demo and --indexed, each at most once, in either order.
bool createOptions(int argc, char** argv) {
    bool demo = false, indexed = false;
    for (int i = 3; i < argc; ++i) {
        bool* seen = !std::strcmp(argv[i], "--demo")      ? &demo
                     : !std::strcmp(argv[i], "--indexed") ? &indexed
                                                          : nullptr;
        if (!seen || *seen) return false;
        *seen = true;
    }
    return true;
}

// On Linux the commands whose FILE is a server, and copy, are sinov-db-server's, beside this
// program, and the report is sinov-db-report's: libpq, libxlsxwriter and the libraries they
// load would slow every start of this one, which is linked statically for quick starts from
// scripts. The questions commands, which need Qt, are sinov-db-questions's. On Windows
// everything is linked statically, so all of them are in this program.
[[maybe_unused]] int runHelper(const char* name, const char* what, char** argv) {
#ifdef _WIN32
    (void)name;
    (void)argv;
    std::fprintf(stderr, "sinov-db: %s need the Linux build for now\n", what);
    return 1;
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path helper = self.parent_path() / name;
    if (ec || ::access(helper.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "sinov-db: %s need %s beside sinov-db (%s)\n", what, name,
                     helper.c_str());
        return 1;
    }
    ::execv(helper.c_str(), argv);
    std::fprintf(stderr, "sinov-db: cannot start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    useUtf8Arguments(argc, argv);
    // Exports are bytes: no line ending may become CR LF on the way out.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string cmd = argv[1];
    if (cmd == "report") {
#ifdef SINOV_DB_REPORT_BUILTIN
        return sinov::reportCommand(argc - 1, argv + 1);
#else
        return runHelper("sinov-db-report", "reports", argv);
#endif
    }
    std::vector<char*> original(argv, argv + argc + 1);  // export's options are taken out below
    // export's options may stand anywhere after the command.
    bool withNames = false, bom = false;
    if (cmd == "export") {
        int kept = 2;
        for (int i = 2; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--with-names"))
                withNames = true;
            else if (!std::strcmp(argv[i], "--bom"))
                bom = true;
            else
                argv[kept++] = argv[i];
        }
        argc = kept;
    }
    auto arity = [&](int lo, int hi) { return argc - 2 >= lo && argc - 2 <= hi; };
    bool ok = (cmd == "tables" && arity(1, 1)) || (cmd == "schema" && arity(1, 2)) ||
              (cmd == "export" && arity(2, 2)) || (cmd == "check" && arity(1, 1)) ||
              (cmd == "create" && arity(1, 3) && createOptions(argc, argv)) ||
              (cmd == "import" && arity(2, 3)) || (cmd == "copy" && arity(2, 2)) ||
              (cmd == "upgrade" && arity(1, 1)) || cmd == "questions";
    if (!ok) {
        std::fprintf(stderr, "sinov-db: unknown command or wrong arguments: %s\n\n%s", cmd.c_str(),
                     kUsage);
        return 2;
    }
    try {
        if (withNames && !jet::equalsIgnoreCase(jet::fromUtf8(argv[3]), u"records")) {
            std::fprintf(stderr,
                         "sinov-db: --with-names works only with the records table, not %s\n",
                         argv[3]);
            return 2;
        }
        if (cmd == "questions") {
#ifdef SINOV_DB_QUESTIONS_BUILTIN
            return sinov::questionsCommand(static_cast<int>(original.size()) - 1, original.data());
#else
            return runHelper("sinov-db-questions", "the questions commands", original.data());
#endif
        }
        if (cmd == "copy" || pg::isServerLocation(argv[2])) {
#ifdef SINOV_DB_SERVER_BUILTIN
            return sinov::serverCommand(static_cast<int>(original.size()) - 1, original.data());
#else
            return runHelper("sinov-db-server", "a server's commands", original.data());
#endif
        }
        if (cmd == "create") {
            bool demo = false, indexed = false;
            for (int i = 3; i < argc; ++i) {
                demo |= !std::strcmp(argv[i], "--demo");
                indexed |= !std::strcmp(argv[i], "--indexed");
            }
            auto tables = indexed ? sinov::indexedApplicationTables() : sinov::applicationTables();
            const auto& own = data::ownTableLayouts();
            tables.insert(tables.end(), own.begin(), own.end());
            auto db = jet::Database::create(jet::os::fromUtf8(argv[2]), tables);
            if (demo) sinov::addDemoContent(*db);
            return 0;
        }
        if (cmd == "upgrade") {
            auto db =
                jet::Database::open(jet::os::fromUtf8(argv[2]), jet::OpenMode::ReadWriteShared);
            jet::Write w(*db);
            std::vector<std::string> added;
            for (const jet::TableLayout& t : data::ownTableLayouts())
                if (!db->hasTable(t.name)) {
                    w.createTable(t);
                    added.push_back(jet::toUtf8(t.name));
                }
            w.commit();
            for (const std::string& t : added) std::fprintf(stderr, "added table %s\n", t.c_str());
            return 0;
        }
        if (cmd == "import") {
            auto db =
                jet::Database::open(jet::os::fromUtf8(argv[2]), jet::OpenMode::ReadWriteShared);
            std::size_t rows;
            if (argc > 4) {
                std::ifstream in(jet::os::fromUtf8(argv[4]), std::ios::binary);
                if (!in) throw std::runtime_error(std::string(argv[4]) + ": cannot open");
                rows = sinov::importCsv(*db, jet::fromUtf8(argv[3]), in);
            } else {
                rows = sinov::importCsv(*db, jet::fromUtf8(argv[3]), std::cin);
            }
            std::fprintf(stderr, "%zu rows added to %s\n", rows, argv[3]);
            return 0;
        }
        auto db = jet::Database::open(jet::os::fromUtf8(argv[2]), jet::OpenMode::ReadOnly);
        // One consistent state for the whole command, even while other programs write.
        jet::ReadLock lock(*db);
        if (cmd == "tables") return cmdTables(*db);
        if (cmd == "schema") return cmdSchema(*db, argc > 3 ? argv[3] : nullptr);
        if (cmd == "export")
            return withNames ? cmdExportWithNames(*db, bom) : cmdExport(*db, argv[3], bom);
        if (cmd == "check") return cmdCheck(*db);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "sinov-db: %s\n", e.what());
        return 1;
    }
    return 2;
}
