// The rows the writer children put into the application's Mytable, and how a reader proves
// that a row it found is whole: every column is derived from the row's tag, so a row mixed
// from two writes or half-written does not parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/table_def.h"
#include "jet/text.h"

namespace writer_rows {

struct Tag {
    std::uint32_t writer = 0;       // which child process wrote it
    std::uint32_t seq = 0;          // the writer's row number, from 0 without gaps
    std::uint32_t write = 0;        // the writer's write (commit) number
    std::uint32_t rowsInWrite = 0;  // how many rows that write inserted
    bool operator==(const Tag&) const = default;
};

// Some questions are long enough to live in long-value pages, so a write touches those too.
inline std::u16string question(const Tag& t) {
    std::size_t len = t.seq % 25 == 0 ? 2600 : 20 + t.seq % 61;
    std::u16string out;
    out.reserve(len);
    for (std::size_t i = 0; out.size() < len; ++i)
        out.push_back(static_cast<char16_t>(u'a' + (t.seq * 7 + t.writer * 3 + i) % 26));
    return out;
}

inline std::u16string number(std::uint64_t v) {
    return jet::fromUtf8(std::to_string(v));
}

inline std::u16string digest(const std::u16string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
    return number(h);
}

// Values in the definition's column order; the AutoNumber id is left to the engine.
inline std::vector<jet::Value> values(const jet::TableDef& def, const Tag& t) {
    std::u16string q = question(t);
    std::vector<jet::Value> out;
    for (const auto& c : def.columns) {
        const std::u16string& n = c.name;
        if (n == u"question")
            out.emplace_back(q);
        else if (n == u"a")
            out.emplace_back(number(t.writer) + u"." + number(t.seq));
        else if (n == u"b")
            out.emplace_back(number(t.write) + u"/" + number(t.rowsInWrite));
        else if (n == u"c")
            out.emplace_back(digest(q));
        else if (n == u"d")
            out.emplace_back(digest(number(t.seq) + u"|" + number(t.write)));
        else if (n == u"answer")
            out.emplace_back(u"a");
        else if (n == u"tema")
            out.emplace_back(u"sharing");
        else
            out.emplace_back();
    }
    return out;
}

inline std::optional<std::uint32_t> parseNumber(const std::u16string& s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
    }
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// The tag of a whole row; nullopt when any column is not what values() writes for it.
inline std::optional<Tag> parse(const jet::TableDef& def, const std::vector<jet::Value>& row) {
    auto text = [&](std::u16string_view name) -> const std::u16string* {
        for (std::size_t i = 0; i < def.columns.size() && i < row.size(); ++i)
            if (def.columns[i].name == name) return std::get_if<std::u16string>(&row[i]);
        return nullptr;
    };
    const std::u16string* a = text(u"a");
    const std::u16string* b = text(u"b");
    if (!a || !b) return std::nullopt;
    auto dot = a->find(u'.'), slash = b->find(u'/');
    if (dot == std::u16string::npos || slash == std::u16string::npos) return std::nullopt;
    auto writer = parseNumber(a->substr(0, dot)), seq = parseNumber(a->substr(dot + 1));
    auto write = parseNumber(b->substr(0, slash)), rows = parseNumber(b->substr(slash + 1));
    if (!writer || !seq || !write || !rows) return std::nullopt;
    Tag t{*writer, *seq, *write, *rows};
    std::vector<jet::Value> stored = row;
    for (std::size_t i = 0; i < def.columns.size() && i < stored.size(); ++i)
        if (def.columns[i].autoNumber()) stored[i] = jet::Value{};
    if (stored != values(def, t)) return std::nullopt;
    return t;
}

// A records row as the flip writer leaves it after its write `write`.
inline std::u16string flipText(std::uint32_t write, std::int64_t userId) {
    // Alternating lengths make rows grow and shrink, so some are moved to other pages.
    std::size_t len = write % 2 ? 200 : 12;
    std::u16string s = number(write) + u":" + number(static_cast<std::uint64_t>(userId));
    while (s.size() < len) s.push_back(static_cast<char16_t>(u'a' + (s.size() + write) % 26));
    return s;
}

inline std::vector<jet::Value> flipValues(const jet::TableDef& def, std::uint32_t write,
                                          std::int64_t userId) {
    std::vector<jet::Value> out;
    for (const auto& c : def.columns) {
        if (c.name == u"user_id")
            out.emplace_back(userId);
        else if (c.name == u"tema")
            out.emplace_back(flipText(write, userId));
        else if (c.name == u"degree")
            out.emplace_back(std::int64_t{write});
        else
            out.emplace_back();
    }
    return out;
}

inline std::vector<jet::Value> rowAt(const jet::RowCursor& cursor) {
    std::vector<jet::Value> v;
    for (const auto& c : cursor.table().columns) v.push_back(cursor.value(c));
    return v;
}

}  // namespace writer_rows
