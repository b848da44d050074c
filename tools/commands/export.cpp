// sinov-db export FILE TABLE [--with-names] [--bom]: a table as CSV on standard output, text
// and whole numbers straight from the rows' bytes, a large table formatted by two threads. The
// pictures table shows each picture's size ("34567 bytes") in place of its bytes.
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_commands.h"
#include "jet/text.h"
#include "output.h"
#include "tables/tables.h"

namespace sinov {

namespace {

using report::csv::kHighs;
using report::csv::kOnes;
using report::csv::needsQuotes;
using report::csv::quoteInPlace;
using report::csv::word;

// Some byte is below '0' (NUL, controls, space, punctuation) or not ASCII: only then is each
// of the word's bytes looked at.
constexpr bool mayNotBePlain(std::uint64_t w) {
    return ((w - kOnes * '0') | w) & kHighs;
}

// Bytes that may stand in a CSV field as they are: ASCII other than NUL and the four that
// need quoting.
constexpr std::array<bool, 256> kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 1; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (char c : {',', '"', '\r', '\n'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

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

// A long value's size as its header states it, without reading its pages.
void csvSize(Out& out, const jet::RowView& row, const jet::Column& c) {
    if (row.isNull(c)) return;
    const jet::Bytes b = row.raw(c);
    if (b.size() < 12) return csvValue(out, row.value(c));  // reports the damage
    out.put(std::to_string(jet::le32(b.data()) & 0x3FFFFFFF) + " bytes");
}

// `sizes`: the columns written as their size (see exportTable), by column; empty for none.
void formatRows(jet::RowCursor& rows, Out& out, const std::vector<bool>& sizes) {
    const auto& columns = rows.table().columns;
    while (rows.next()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out.put(',');
            if (!sizes.empty() && sizes[i])
                csvSize(out, rows.row(), columns[i]);
            else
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
void exportRows(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& def, Out& out,
                const std::vector<bool>& sizes) {
    constexpr std::size_t kRunPages = 16;
    constexpr std::size_t kAhead = 8;
    std::vector<std::uint32_t> pages = jet::RowCursor::pagesOf(db, *def);
    const std::size_t runs = (pages.size() + kRunPages - 1) / kRunPages;
    if (runs < 4 || std::thread::hardware_concurrency() < 2) {
        jet::RowCursor rows(db, def, std::move(pages));
        formatRows(rows, out, sizes);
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
        auto part = std::make_unique<Out>(Out::Use::Held, kRunPages * jet::kPageSize);
        std::exception_ptr error;
        try {
            auto first = pages.begin() + static_cast<std::ptrdiff_t>(k * kRunPages);
            auto last = pages.begin() +
                        static_cast<std::ptrdiff_t>(std::min(pages.size(), (k + 1) * kRunPages));
            jet::RowCursor rows(db, def, std::vector<std::uint32_t>(first, last));
            formatRows(rows, *part, sizes);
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

int exportTable(const jet::Database& db, const std::string& table, bool bom) {
    auto def = db.table(jet::fromUtf8(table));
    Out out;
    if (bom) out.put(kUtf8Bom);
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
        if (i) out.put(',');
        csvField(out, jet::toUtf8(def->columns[i].name), true);
    }
    out.put("\r\n");
    // The pictures are megabytes of bytes no reader of the text wants.
    std::vector<bool> sizes;
    if (jet::equalsIgnoreCase(def->name, jet::fromUtf8(tables::pictures::table)))
        for (const jet::Column& c : def->columns) sizes.push_back(c.type == jet::ColumnType::Ole);
    exportRows(db, def, out, sizes);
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
int exportWithNames(const jet::Database& db, bool bom) {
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
    if (bom) out.put(kUtf8Bom);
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

}  // namespace

int exportCommand(const CommandLine& line) {
    ReadingFile file(line.where());
    return line.withNames ? exportWithNames(*file.db, line.bom)
                          : exportTable(*file.db, line.operands[1], line.bom);
}

}  // namespace sinov
