/*
 * Fills the tables of a database with edge values, then grows, shrinks and removes rows over three
 * separate openings, while keeping a map of what the rows should hold afterwards. changeFile runs
 * changeTable on the user tables one by one, and that draws its rows from a single Plan, which
 * knows the limits of the columns and the unique values already used. The plan has to live through
 * all three stages, or it would hand out values that are already in the table. After each write
 * the expected row is recorded under the row's home position, so a caller can compare the result
 * with a fresh reading. The layouts at the end describe tables that put many column types and text
 * indexes to work.
 */
#include "roundtrip.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>

#include "jet/error.h"
#include "jet/general_sort.h"
#include "jet/index.h"
#include "jet/row_writer.h"
#include "jet/text.h"
#include "jet/write.h"

namespace roundtrip {

namespace {

using jet::ColumnType;
using jet::Value;

// Binary mode matters on Windows, where text mode would translate line endings and make the
// comparison in changeFile unreliable.
std::vector<char> bytesOf(const std::filesystem::path& p) {
    std::vector<char> out(std::filesystem::file_size(p));
    std::ifstream(p, std::ios::binary).read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

// `unit` repeated to exactly `n` code units, never ending on half a surrogate pair.
std::u16string repeatTo(std::u16string_view unit, std::size_t n) {
    // `unit` must not be empty unless `n` is 0, or this loop would not end. "ab" repeated to 3
    // gives "aba".
    std::u16string s;
    while (s.size() < n) s += unit;
    s.resize(n);
    // Cutting can split an emoji and leave its high half last. Replacing that half by a dot keeps
    // both the exact length and valid UTF-16.
    if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.back() = u'.';
    return s;
}

// A string over the limit already has enough units, so repeatTo only shortens it and repairs a
// split surrogate pair.
std::u16string cut(std::u16string s, std::size_t limit) {
    if (s.size() <= limit) return s;
    return repeatTo(s, limit);
}

// Because 31 is odd, the bytes run through all 256 values before repeating, so a misplaced chunk
// shows. Seed 1 starts 1, 32, 63; another seed gives other contents for the same length.
jet::Binary pattern(std::size_t n, unsigned seed) {
    jet::Binary b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) % 256);
    return b;
}

// Lines of mixed text, about `bytes` long when stored as UTF-16.
std::u16string memoOf(std::size_t bytes, bool wide) {
    // The wide line has characters that do not fit in one byte, while the other is plain ASCII and
    // can be stored compressed. A request for 3000 bytes gives 1500 code units.
    const std::u16string line = wide ? u"Savol №7: Ўзбекистон пойтахти қаер? 😀 'Тошкент'.\r\n"
                                     : u"Question 7: what's the capital? Answer: 'Tashkent'.\r\n";
    return repeatTo(line, bytes / 2);
}

// 64 bits end near 1.8e19, too small for a precision of 28. In 128 bits there is room up to 10 to
// the 38th.
jet::uint128 pow10(unsigned n) {
    jet::uint128 r = 1;
    while (n--) r *= 10;
    return r;
}

// Zero is never given a minus sign, so an expected value does not depend on how a negative zero
// would read back.
jet::Decimal decimal(bool negative, jet::uint128 magnitude, std::uint8_t scale) {
    jet::Decimal d;
    d.negative = negative && magnitude != 0;
    d.magnitude = magnitude;
    d.scale = scale;
    return d;
}

// Seed 1 gives the bytes 17, 30, 43 and so on, wrapping at 256, so the result is the same in every
// run.
jet::Guid guid(unsigned seed) {
    jet::Guid g;
    for (std::size_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 13);
    return g;
}

// Stored size of a value in the row, counted pessimistically (text as UTF-16).
std::size_t rowBytes(const jet::Column& c, const Value& v) {
    // A Boolean has no bytes among the row's data, and a null takes none either. Text of 10 units
    // counts as 22 bytes plus 2 for its offset, 24 in all.
    if (c.type == ColumnType::Boolean || jet::isNull(v)) return 0;
    if (c.fixed()) return jet::fixedSize(c);
    std::size_t n = 17;
    if (auto s = std::get_if<std::u16string>(&v)) n = 2 * s->size() + 2;
    if (auto b = std::get_if<jet::Binary>(&v)) n = b->size();
    // A long value leaves a 12-byte header in the row, followed by the data only while it is small
    // enough to stay inline. An Ole value of 3000 bytes therefore counts as 14, with its offset
    // entry.
    if (c.type == ColumnType::Memo || c.type == ColumnType::Ole)
        n = 12 + (n <= jet::kMaxInlineLongValue ? n : 0);
    return n + 2;  // and its entry in the offset table
}

// A string standing for a value, to find duplicates; text as an index sees it (its key).
std::string tagOf(const Value& v) {
    // The variant's index keeps types apart, so the number 1 and the value true get different
    // tags. Guid, Decimal and Binary values add nothing after it and share one tag per type;
    // distinct() makes no values of those types.
    std::string tag = std::to_string(v.index()) + ":";
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::u16string>) {
                std::vector<std::uint8_t> key;
                // Strings that differ but sort as equal, such as two that differ only in case,
                // would collide in a unique index. Comparing keys instead of characters catches
                // that.
                jet::appendGeneralTextKey(key, x, true);
                tag.append(key.begin(), key.end());
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>) {
                tag += std::to_string(x);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                tag += jet::formatDouble(x);
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                tag += jet::formatDouble(x.days);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                tag += std::to_string(x.tenThousandths);
            }
        },
        v);
    return tag;
}

// What the script knows about one column: the values it may take.
struct ColumnRole {
    // Points into the plan's own copy of the definition, so it is valid only as long as that Plan.
    const jet::Column* column = nullptr;
    bool unique = false;    // inside a unique index: every row its own value
    bool required = false;  // inside an index that refuses nulls
    bool indexed = false;
};

// Makes rows that the table will accept. The row-making methods all end in finish(), which may use
// up unique values, so asking twice for the same row can give different keys.
class Plan {
public:
    // Keeps its own copy of the definition, which the roles point into.
    Plan(const jet::TableDef& table, const Rows& existing) : def_(table) {
        const jet::TableDef& def = def_;
        for (const auto& c : def.columns) roles_.push_back({&c});
        for (const auto& ri : def.realIndexes)
            for (const auto& ic : ri.columns)
                for (auto& r : roles_) {
                    if (r.column->number != ic.columnNumber) continue;
                    r.indexed = true;
                    // A column in several indexes gathers the demands of them all. In a unique
                    // index over several columns each one is treated as unique by itself, which is
                    // stricter than the index asks but certainly satisfies it.
                    r.unique |= ri.unique();
                    r.required |= ri.required();
                }
        // The values of a row must stand in the order of the definition's columns, as readRows
        // leaves them, because position `i` picks both the value and its role. Nulls are not
        // recorded as taken.
        for (const auto& [at, values] : existing)
            for (std::size_t i = 0; i < values.size(); ++i)
                if (roles_[i].unique && !jet::isNull(values[i])) taken_.insert(tagOf(values[i]));
        for (const auto& r : roles_)
            rowCapacity_ -= r.column->fixed() ? jet::fixedSize(*r.column) : 0;
        // Room for the null mask, the offsets of the variable columns and some fixed overhead:
        // with 10 columns and 4 variable ones that is 1 + 8 + 8 = 17 bytes. What remains is what
        // the variable values may share.
        rowCapacity_ -= def.maxColumns / 8 + 2 * def.varColumns + 8;
    }
    // A copy's roles would still point into the definition of the plan it was copied from.
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    // Rows that together hold every edge value of every column.
    std::size_t edgeRows() const {
        // The longest list decides; shorter lists wrap around in edgeRow.
        std::size_t n = 0;
        for (const auto& r : roles_) n = std::max(n, edges(r).size());
        return n;
    }
    std::vector<Value> edgeRow(std::size_t k) {
        std::vector<Value> row;
        for (const auto& r : roles_) {
            auto list = edges(r);
            // Adding the column number staggers the lists, so nulls and extremes of different
            // columns do not all meet in one row. A Long column numbered 4 gets -1 at k = 0,
            // 123456 at k = 1 and wraps to null at k = 2. No list is longer than edgeRows(), so
            // running k over that range reaches every entry, before finish() replaces some.
            row.push_back(list[(k + r.column->number) % list.size()]);
        }
        return finish(std::move(row));
    }
    // Nulls wherever the table allows them.
    std::vector<Value> emptyRow() { return finish(std::vector<Value>(roles_.size())); }
    // Short values in every column.
    std::vector<Value> smallRow() {
        std::vector<Value> row;
        for (const auto& r : roles_) row.push_back(small(r));
        return finish(std::move(row));
    }
    // The longest values that keep the row within the format's limit.
    std::vector<Value> largeRow() {
        std::vector<Value> row;
        for (const auto& r : roles_) row.push_back(large(r));
        return finish(std::move(row));
    }
    // `values` with the AutoNumbers of `row`, which an update keeps.
    std::vector<Value> withAutoNumbersOf(std::vector<Value> values,
                                         const std::vector<Value>& row) const {
        // `values` and `row` must both have one entry per column, in definition order.
        for (std::size_t i = 0; i < roles_.size(); ++i)
            if (roles_[i].column->autoNumber() || roles_[i].column->guidAutoNumber())
                values[i] = row[i];
        return values;
    }
    // `values` with the indexed columns of `row` as well.
    std::vector<Value> withKeysOf(std::vector<Value> values, const std::vector<Value>& row) const {
        // With its index keys unchanged, a row can be updated even where the engine is unable to
        // compute one of those keys.
        values = withAutoNumbersOf(std::move(values), row);
        for (std::size_t i = 0; i < roles_.size(); ++i)
            if (roles_[i].indexed) values[i] = row[i];
        return values;
    }
    // The values as the table will hold them.
    std::vector<Value> expected(std::vector<Value> values) const {
        for (std::size_t i = 0; i < roles_.size(); ++i) {
            const jet::Column& c = *roles_[i].column;
            // Yes/No columns cannot hold null in Jet, so a null written there reads back as false.
            if (c.type == ColumnType::Boolean && jet::isNull(values[i])) values[i] = false;
        }
        return values;
    }

private:
    // The order of a list matters: small() takes the second entry and large() the last, and the
    // first is null except for Boolean. AutoNumbers offer only null, which leaves the number to
    // the engine.
    std::vector<Value> edges(const ColumnRole& r) const {
        const jet::Column& c = *r.column;
        if (c.autoNumber() || c.guidAutoNumber()) return {Value{}};
        // The column length is in bytes and a UTF-16 unit takes two, so 40 bytes hold 20 units.
        std::size_t limit = c.length / 2;
        switch (c.type) {
            case ColumnType::Boolean:
                return {true, false};
            case ColumnType::Byte:
                return {Value{}, std::int64_t{0}, std::int64_t{255}, std::int64_t{42}};
            case ColumnType::Integer:
                return {Value{}, std::int64_t{-32768}, std::int64_t{32767}, std::int64_t{0},
                        std::int64_t{-1}};
            case ColumnType::Long:
                return {Value{},
                        std::int64_t{std::numeric_limits<std::int32_t>::min()},
                        std::int64_t{std::numeric_limits<std::int32_t>::max()},
                        std::int64_t{0},
                        std::int64_t{-1},
                        std::int64_t{123456}};
            case ColumnType::Currency:
                return {Value{},
                        jet::Currency{0},
                        jet::Currency{1},
                        jet::Currency{-1},
                        jet::Currency{std::numeric_limits<std::int64_t>::max()},
                        jet::Currency{std::numeric_limits<std::int64_t>::min()},
                        jet::Currency{-123456789}};
            case ColumnType::Single:
                return {Value{},
                        0.0f,
                        -1.5f,
                        0.1f,
                        std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min()};
            case ColumnType::Double:
                return {Value{},
                        0.0,
                        -2.5,
                        1.0 / 3,
                        std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::denorm_min(),
                        -1e-300,
                        3.141592653589793};
            // The time with milliseconds is 45296789 ms into its day, 12:34:56.789. The value
            // -497.25 is 1898-08-20 at 06:00, since the fraction counts forward within the day
            // even for negative dates.
            case ColumnType::DateTime:
                // 1899-12-30, noon that day, 2000-01-01 12:00, a time with milliseconds, before
                // 1899 (time of day stored with the sign), the first and last days Access allows.
                return {Value{},
                        jet::DateTime{0},
                        jet::DateTime{0.5},
                        jet::DateTime{36526.5},
                        jet::DateTime{45123.0 + 45296789.0 / 86400000.0},
                        jet::DateTime{-497.25},
                        jet::DateTime{-657434.0},
                        jet::DateTime{2958465.0 + 86399.0 / 86400.0}};
            case ColumnType::Guid:
                return {Value{}, guid(1), jet::Guid{}, guid(7)};
            case ColumnType::Numeric: {
                // The largest magnitude is all nines: a precision of 18 gives eighteen of them,
                // and the scale only places the decimal point.
                jet::uint128 max = pow10(c.precision) - 1;
                return {Value{},
                        decimal(false, 0, c.scale),
                        decimal(false, max, c.scale),
                        decimal(true, max, c.scale),
                        decimal(false, 1, c.scale),
                        decimal(true, 12345, c.scale)};
            }
            // The last two entries fill the column completely, one with Cyrillic that needs two
            // bytes a character and one with ASCII that can be compressed. The others are
            // shortened when the column is narrower than they are.
            case ColumnType::Text:
                return {Value{},
                        std::u16string(),
                        cut(u"O'Brien's \"best\" answer", limit),
                        cut(u"Time: 12:30:45; ratio 3:4", limit),
                        cut(u"Ўзбекистон Республикаси — Тошкент", limit),
                        cut(u"Oʻzbek tili", limit),
                        cut(u"O'zbek", limit),
                        cut(u"Tabiiy fanlar — 5-sinf", limit),
                        cut(u"Математика", limit),
                        cut(u"ўқғҳё ЎҚҒҲЁ", limit),
                        cut(u"Crème brûlée, naïve café; Ñandú!", limit),
                        cut(u"ali", limit),
                        cut(u"ALI ", limit),
                        cut(u"-1", limit),
                        cut(u"Эмодзи 😀🎉 and text", limit),
                        cut(u"line one\r\nline two\nline three", limit),
                        cut(u"  spaces around\ttab  ", limit),
                        repeatTo(u"Қўшиқ 'ab': ", limit),
                        repeatTo(u"plain ASCII that compresses ", limit)};
            // Each Ж takes two bytes, so 32 and 33 of them make 64 and 66 bytes, and 2038 and 2039
            // make 4076 and 4078: one value on either side of each storage limit.
            case ColumnType::Memo:
                // Inline (up to 64 stored bytes), one long-value row (up to 4076), page chains.
                return {Value{},
                        std::u16string(),
                        std::u16string(u"ok"),
                        std::u16string(u"a:b 'c'\r\nd"),
                        repeatTo(u"Ж", 32),
                        repeatTo(u"Ж", 33),
                        memoOf(3000, false),
                        memoOf(3000, true),
                        repeatTo(u"Ж", 2038),
                        repeatTo(u"Ж", 2039),
                        memoOf(30000, true)};
            // Lengths of 64 and 65, then 4076 and 4077, step over the same limits as for Memo, one
            // byte at a time.
            case ColumnType::Ole:
                return {Value{},          jet::Binary{},    jet::Binary{0},
                        pattern(64, 1),   pattern(65, 2),   pattern(3000, 3),
                        pattern(4076, 4), pattern(4077, 5), pattern(30000, 6)};
            case ColumnType::Binary:
                return {Value{}, jet::Binary{}, jet::Binary{0x00, 0x41}, jet::Binary{0xFF},
                        pattern(c.length, 9)};
            default:
                return {Value{}};
        }
    }

    Value small(const ColumnRole& r) const {
        const jet::Column& c = *r.column;
        if (c.autoNumber() || c.guidAutoNumber()) return {};
        switch (c.type) {
            case ColumnType::Text:
                return std::u16string(u"s");
            case ColumnType::Memo:
                return std::u16string(u"m");
            case ColumnType::Ole:
                return jet::Binary{2};
            case ColumnType::Binary:
                return jet::Binary{1};
            default:
                // The second entry is the first that is not null, for example 0 for a Byte and
                // false for a Boolean.
                return edges(r)[1];
        }
    }

    Value large(const ColumnRole& r) const {
        const jet::Column& c = *r.column;
        if (c.autoNumber() || c.guidAutoNumber()) return {};
        std::size_t limit = c.length / 2;
        switch (c.type) {
            case ColumnType::Text:
                return repeatTo(u"Тест ", limit);
            case ColumnType::Memo:
                return repeatTo(u"Ж", 32);  // the most that stays in the row
            case ColumnType::Ole:
                return pattern(jet::kMaxInlineLongValue, 11);
            case ColumnType::Binary:
                return pattern(c.length, 12);
            default:
                // For the fixed-size types the choice does not change the row's length, so the
                // last edge value serves as well as any.
                return edges(r).back();
        }
    }

    // A value that no other row has; text keeps the length `given` has, so large rows stay
    // large.
    Value distinct(const ColumnRole& r, const Value& given) {
        const jet::Column& c = *r.column;
        for (;;) {
            // The counter is shared by the columns and never goes back, so a number that was tried
            // is not tried again.
            long n = next_++;
            Value v;
            switch (c.type) {
                case ColumnType::Byte:
                    // Only 256 values exist. Once they are used up the loop keeps drawing numbers
                    // until the limit below stops it with an error.
                    v = std::int64_t{n % 256};
                    break;
                case ColumnType::Integer:
                    // Runs from 30000 down to -29999, which stays inside 16 bits.
                    v = std::int64_t{30000 - n % 60000};
                    break;
                case ColumnType::Long:
                    v = std::int64_t{1000000000 + n};
                    break;
                case ColumnType::Currency:
                    // The counter sits in the whole units: n = 1 gives 10007 ten-thousandths, or
                    // 1.0007.
                    v = jet::Currency{n * 10000 + 7};
                    break;
                case ColumnType::Single:
                    v = static_cast<float>(n) + 0.5f;
                    break;
                case ColumnType::Double:
                    v = n + 0.25;
                    break;
                case ColumnType::DateTime:
                    v = jet::DateTime{40000.0 + n};
                    break;
                case ColumnType::Text: {
                    // The number goes in front of the given text, so that cutting to the column's
                    // length drops the end of the text before it touches the part that makes the
                    // value distinct.
                    std::u16string text = u"Zq " + jet::fromUtf8(std::to_string(n));
                    if (auto g = std::get_if<std::u16string>(&given)) text += u" " + *g;
                    v = cut(text, c.length / 2);
                    break;
                }
                default:
                    // No distinct values are made for the other types, so a unique column of such
                    // a type gets null.
                    return {};
            }
            // insert reports false when the tag was already there, in the file or from an earlier
            // row, and the loop goes on to the next number.
            if (taken_.insert(tagOf(v)).second) return v;
            if (n > 10'000'000)
                throw jet::Error("no distinct value left for " + jet::toUtf8(c.name));
        }
    }

    // Gives unique and required columns their own values, and trims the row to the format's
    // size limit by replacing its largest other values with short ones.
    std::vector<Value> finish(std::vector<Value> row) {
        for (std::size_t i = 0; i < roles_.size(); ++i) {
            const auto& r = roles_[i];
            // Fixed-length text reads back with its padding: the script fills it instead.
            auto text = std::get_if<std::u16string>(&row[i]);
            // This comes before the unique check on purpose: distinct() then puts its prefix
            // before a full-length text and cuts back to the limit, so the result still fills the
            // column.
            if (text && r.column->fixed() && r.column->type == ColumnType::Text)
                *text = repeatTo(text->empty() ? u"x" : *text, r.column->length / 2u);
            // AutoNumbers are left null even in a unique index, since the engine supplies them.
            if (r.unique && !(r.column->autoNumber() || r.column->guidAutoNumber())) {
                row[i] = distinct(r, row[i]);
            } else if (r.required && jet::isNull(row[i])) {
                row[i] = small(r);
            }
        }
        for (;;) {
            std::size_t total = 0, biggest = 0, at = 0;
            for (std::size_t i = 0; i < roles_.size(); ++i) {
                // Fixed columns count as 0 because the constructor has already taken their size
                // off the capacity.
                std::size_t n = roles_[i].column->fixed() ? 0 : rowBytes(*roles_[i].column, row[i]);
                total += n;
                // A unique value is never picked for shortening: small() returns the same value
                // each time and would break the uniqueness just established.
                if (n > biggest && !roles_[i].unique) biggest = n, at = i;
            }
            // A full Text column of 255 units counts 514 bytes and its replacement "s" only 6, so
            // one turn can free 508. Nothing is replaced once the row fits or no candidate exceeds
            // 8 bytes.
            if (total <= rowCapacity_ || biggest <= 8) break;
            row[at] = small(roles_[at]);
        }
        return row;
    }

    // Must outlive roles_, whose pointers lead into its columns.
    const jet::TableDef def_;
    std::vector<ColumnRole> roles_;
    // Tags from tagOf() of the unique values in the file and of those handed out since. They are
    // not released when a row is removed or changed.
    std::set<std::string> taken_;
    long next_ = 1;
    std::size_t rowCapacity_ = 3600;
};

using RowKey = std::pair<std::uint32_t, unsigned>;
// A pair has the ordering that a map key and std::find need.
RowKey keyOf(jet::RowPointer p) {
    return {p.page, p.row};
}
jet::RowPointer pointerOf(RowKey k) {
    return {k.first, static_cast<std::uint8_t>(k.second)};
}

// Rows whose every index key the engine can compute, so they can be changed.
bool keysComputable(const jet::TableDef& def, const std::vector<Value>& values) {
    for (const auto& ri : def.realIndexes) {
        // The first test looks at the index alone. The second computes the key of this very row,
        // because a usable index can still meet a value whose key is not supported. A table
        // without indexes passes.
        if (!jet::keyComputable(def, ri)) return false;
        try {
            (void)jet::indexKeyOf(def, ri, values);
        } catch (const jet::UnsupportedKeyError&) {
            return false;
        }
    }
    return true;
}

std::vector<RowKey> movedRows(const jet::Database& db, const std::u16string& table) {
    std::vector<RowKey> out;
    jet::RowCursor rows(db, db.table(table));
    while (rows.next())
        if (rows.moved()) out.push_back(keyOf(rows.rowId()));
    return out;
}

}  // namespace

Rows readRows(const jet::Database& db, const std::u16string& table) {
    Rows out;
    auto def = db.table(table);
    jet::RowCursor rows(db, def);
    while (rows.next()) {
        std::vector<Value> v;
        // Reads long values too, so this costs far more than acceptableRows on a table with big
        // memos.
        for (const auto& c : def->columns) v.push_back(rows.value(c));
        out[keyOf(rows.rowId())] = std::move(v);
    }
    return out;
}

std::vector<std::vector<Value>> acceptableRows(const jet::Database& db, const std::u16string& table,
                                               std::size_t n) {
    // Only the values of unique columns matter here; long values are not read.
    auto def = db.table(table);
    // Holds addresses of columns inside `def`, and the search below compares addresses, so both
    // loops must use this same definition.
    std::vector<const jet::Column*> unique;
    for (const auto& ri : def->realIndexes)
        for (const auto& ic : ri.columns)
            if (ri.unique()) unique.push_back(def->columnByNumber(ic.columnNumber));
    Rows existing;
    jet::RowCursor cursor(db, def);
    while (cursor.next()) {
        // Starts with every value null; columns outside a unique index stay that way, and the plan
        // ignores them.
        std::vector<Value> values(def->columns.size());
        for (std::size_t i = 0; i < def->columns.size(); ++i)
            if (std::find(unique.begin(), unique.end(), &def->columns[i]) != unique.end())
                values[i] = cursor.value(def->columns[i]);
        existing[keyOf(cursor.rowId())] = std::move(values);
    }
    // The plan starts afresh on each call and knows only what is in the file. Insert the returned
    // rows before asking again, or the same values may come back.
    Plan plan(*def, existing);
    std::vector<std::vector<Value>> rows;
    while (rows.size() < n) rows.push_back(plan.smallRow());
    return rows;
}

// The three stages each open the file anew and commit once, so a later stage works from what the
// earlier one left on disk. If a write throws midway, stages already committed stay in the file.
Outcome changeTable(const std::filesystem::path& path, const std::u16string& table) {
    Outcome out;
    // In `db = open()` the new opening is made before the old one is released, so both exist for a
    // moment, which the shared mode allows.
    auto open = [&] {
        auto db = jet::Database::open(path, jet::OpenMode::ReadWriteShared);
        db->file().setSync(false);  // scratch files: durability plays no part
        return db;
    };
    std::vector<RowKey> edge, filler, old;

    // 1. Two sets of rows holding every edge value (the first set is kept as written, the
    // second shrinks or goes), then empty rows until they fill a page of their own.
    auto db = open();
    // The definition is fetched again after each opening, so that it belongs to the database now
    // in use.
    auto def = db->table(table);
    out.rows = readRows(*db, table);
    for (const auto& [at, values] : out.rows) old.push_back(at);
    Plan plan(*def, out.rows);
    {
        jet::Write w(*db);
        // In a table whose longest list is that of a Text column, edgeRows() is 19: k from 0 to 18
        // writes the set that stays, and 19 to 37 writes the set remembered in `edge` for later
        // changes.
        for (std::size_t k = 0; k < 2 * plan.edgeRows(); ++k) {
            auto values = plan.edgeRow(k % plan.edgeRows());
            auto at = keyOf(w.insert(*def, values));
            out.rows[at] = plan.expected(std::move(values));
            if (k >= plan.edgeRows()) edge.push_back(at);
        }
        std::set<std::uint32_t> pages;
        // Stops at the first row that lands on a third page. The cap of 5000 bounds the work when
        // the rows do not spread over three pages.
        while (pages.size() < 3 && filler.size() < 5000) {
            auto values = plan.emptyRow();
            auto at = keyOf(w.insert(*def, values));
            out.rows[at] = plan.expected(std::move(values));
            filler.push_back(at);
            pages.insert(at.first);
        }
        w.commit();
    }
    // `edge` holds only the second of two equal sets, hence the doubling.
    out.added = 2 * edge.size() + filler.size();

    // 2. Rows of the second filler page (full, so none can grow in place for long) grow;
    // half of the second set of edge rows shrink.
    db = open();
    def = db->table(table);
    std::uint32_t fullPage = 0;
    // Finds the second page the filler rows reached; the first may be shared with edge rows. If
    // there is no second page, `fullPage` stays 0 and no row grows.
    for (const auto& at : filler)
        if (at.first != filler.front().first) {
            fullPage = at.first;
            break;
        }
    {
        jet::Write w(*db);
        int grown = 0;
        for (const auto& at : filler) {
            // The counter goes up only for rows on the chosen page, so at most eight of them grow.
            if (at.first != fullPage || grown++ >= 8) continue;
            auto values = plan.largeRow();
            w.update(*def, pointerOf(at), values);
            // The update above gets null AutoNumbers and keeps the stored ones, so the expected
            // row takes them from the old record.
            out.rows[at] = plan.expected(plan.withAutoNumbersOf(std::move(values), out.rows[at]));
        }
        // Only the even entries shrink. The odd ones keep their long values for stage 3 to remove.
        for (std::size_t k = 0; k < edge.size(); k += 2) {
            auto values = plan.withAutoNumbersOf(plan.smallRow(), out.rows[edge[k]]);
            w.update(*def, pointerOf(edge[k]), values);
            out.rows[edge[k]] = plan.expected(std::move(values));
        }
        w.commit();
    }
    // Rows that were already moved before this run are left out, so stage 3 exercises moves made
    // here and the count reports only those.
    std::vector<RowKey> moved;
    for (const auto& at : movedRows(*db, table))
        if (std::find(old.begin(), old.end(), at) == old.end()) moved.push_back(at);
    out.moved = moved.size();

    // 3. Moved rows shrink back, grow again and go; rows with long values go; rows that were
    // in the file before change and go.
    db = open();
    def = db->table(table);
    {
        jet::Write w(*db);
        auto change = [&](RowKey at, std::vector<Value> values) {
            // The expected row must be read before it is overwritten, since it is the only record
            // here of the AutoNumbers.
            values = plan.withAutoNumbersOf(std::move(values), out.rows[at]);
            w.update(*def, pointerOf(at), values);
            out.rows[at] = plan.expected(std::move(values));
        };
        auto remove = [&](RowKey at) {
            // The row leaves the file and the expected map together; otherwise the final
            // comparison would look for a row that is gone.
            w.remove(*def, pointerOf(at));
            out.rows.erase(at);
        };
        // A table may yield fewer than three moved rows, or none, so each step has its own check.
        if (moved.size() > 0) change(moved[0], plan.smallRow());
        if (moved.size() > 1) change(moved[1], plan.edgeRow(plan.edgeRows() - 1));
        if (moved.size() > 2) remove(moved[2]);
        // Takes entries 1 and 3 at most, which stage 2 left untouched with their edge values.
        for (std::size_t k = 1; k < edge.size() && k < 5; k += 2) remove(edge[k]);
        // Reaching three pages takes at least three rows, so the first and last filler are
        // different rows, and normally neither is on the page whose rows grew.
        remove(filler.front());
        remove(filler.back());
        std::vector<RowKey> changeable, keyless;
        // Sorted by the values the rows hold now, because removing or re-keying a row needs its
        // old keys to find the index entries.
        for (const auto& at : old)
            (keysComputable(*def, out.rows[at]) ? changeable : keyless).push_back(at);
        if (changeable.size() > 0) change(changeable[0], plan.smallRow());
        if (changeable.size() > 1) remove(changeable[1]);
        // A row whose keys the engine does not compute still changes where no index does.
        if (keyless.size() > 0)
            change(keyless[0], plan.withKeysOf(plan.smallRow(), out.rows[keyless[0]]));
        // Ranges from 0 to 3: five computable rows and two others give 2 + 1 = 3.
        out.oldRowsChanged =
            std::min<std::size_t>(changeable.size(), 2) + std::min<std::size_t>(keyless.size(), 1);
        w.commit();
    }
    return out;
}

FileOutcome changeFile(const std::filesystem::path& path) {
    FileOutcome out;
    std::vector<std::u16string> tables;
    {
        auto db = jet::Database::open(path, jet::OpenMode::ReadOnly);
        // The names are collected and the database is closed before the first change, so this
        // reader is not open while tables are written.
        tables = db->tableNames();
    }
    for (const auto& t : tables) {
        // Taken anew for each table, since the tables before it may have changed the file.
        auto before = bytesOf(path);
        try {
            // The right side is evaluated first, so a table that throws leaves no empty entry in
            // `written`.
            out.written[t] = changeTable(path, t);
        } catch (const jet::Error& e) {
            // A refusal counts as clean only if not one byte differs. An error after a committed
            // stage, or after a partial write, is thrown on and ends the whole run.
            if (bytesOf(path) != before)
                throw jet::Error("table " + jet::toUtf8(t) +
                                 " was changed, then a write failed: " + e.what());
            out.refused[t] = e.what();
        }
    }
    return out;
}

// One column of each type the plan has edge values for, with indexes over many of them.
jet::TableLayout everyTypeTable() {
    using T = ColumnType;
    // A length is passed only for the Text and Binary columns; the others keep 0.
    auto col = [](const char16_t* name, T type, std::uint16_t length = 0) {
        jet::ColumnLayout c;
        c.name = name;
        c.type = type;
        c.length = length;
        return c;
    };
    jet::TableLayout t;
    t.name = u"EveryType";
    t.columns = {
        col(u"Id", T::Long),         col(u"YesNo", T::Boolean),  col(u"Byte", T::Byte),
        col(u"Integer", T::Integer), col(u"Long", T::Long),      col(u"Currency", T::Currency),
        col(u"Single", T::Single),   col(u"Double", T::Double),  col(u"When", T::DateTime),
        col(u"Code", T::Text, 20),   col(u"Text", T::Text, 255), col(u"Memo", T::Memo),
        col(u"Ole", T::Ole),         col(u"Uid", T::Guid),       col(u"RowGuid", T::Guid),
        col(u"Decimal", T::Numeric), col(u"Wide", T::Numeric),   col(u"Binary", T::Binary, 16)};
    // The settings below go by position, so a column inserted in the list above shifts them: 0 is
    // Id, 14 RowGuid, 15 Decimal and 16 Wide.
    t.columns[0].autoNumber = true;
    t.columns[14].autoNumber = true;
    t.columns[15].precision = 18;
    t.columns[15].scale = 4;
    // The largest value here is 28 nines, beyond 64 bits, while the 18 digits of the column before
    // still fit.
    t.columns[16].precision = 28;
    t.columns[16].scale = 0;
    auto index = [](const char16_t* name, std::vector<jet::IndexColumnLayout> cols) {
        jet::IndexLayout i;
        i.name = name;
        i.columns = std::move(cols);
        return i;
    };
    t.indexes = {index(u"PrimaryKey", {{u"Id"}}),
                 index(u"Code", {{u"Code"}}),
                 index(u"LongWhen", {{u"Long"}, {u"When", false}}),
                 index(u"Money", {{u"Currency", false}}),
                 index(u"Numbers", {{u"Byte"}, {u"Integer"}, {u"Single"}, {u"Double"}}),
                 index(u"Flag", {{u"YesNo"}})};
    t.indexes[0].primaryKey = true;
    // Position 1 is the index on Code. Being unique, it makes the plan give each new row its own
    // text there.
    t.indexes[1].unique = true;
    t.indexes[1].ignoreNulls = true;
    return t;
}

// The primary key is text and there is no AutoNumber, so each inserted row has to bring its own
// distinct Tema, and Login is unique as well.
jet::TableLayout textKeysTable() {
    auto col = [](const char16_t* name, std::uint16_t length) {
        jet::ColumnLayout c;
        c.name = name;
        c.length = length;
        return c;
    };
    auto number = [](const char16_t* name) {
        jet::ColumnLayout c;
        c.name = name;
        c.type = ColumnType::Long;
        return c;
    };
    jet::TableLayout t;
    t.name = u"TextKeys";
    t.columns = {col(u"Tema", 100), col(u"Familiya", 50), col(u"Sinf", 20), col(u"Fan", 60),
                 col(u"Login", 30), number(u"Ball"),      col(u"Izoh", 255)};
    auto index = [](const char16_t* name, std::vector<jet::IndexColumnLayout> cols) {
        jet::IndexLayout i;
        i.name = name;
        i.columns = std::move(cols);
        return i;
    };
    // SinfFan mixes two text columns with a number, so its keys join parts of different kinds, the
    // second part with the opposite flag.
    t.indexes = {index(u"PrimaryKey", {{u"Tema"}}), index(u"Familiya", {{u"Familiya", false}}),
                 index(u"SinfFan", {{u"Sinf"}, {u"Fan", false}, {u"Ball"}}),
                 index(u"Login", {{u"Login"}})};
    t.indexes[0].primaryKey = true;
    // Position 3 is the index on Login; reordering the list above would move these flags to
    // another index.
    t.indexes[3].unique = true;
    t.indexes[3].ignoreNulls = true;
    return t;
}

}  // namespace roundtrip
