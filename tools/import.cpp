/*
 * Turns CSV text into typed column values and appends them to a table in a single write. The
 * header is first matched to table columns, giving a target index for each CSV field; each later
 * record is then parsed field by field through parseField and inserted. The parsers report a bad
 * value as std::invalid_argument without knowing where it stood, and importCsv adds the line and
 * column. Commit comes after the last record, so an error on the way leaves the table as it was.
 */
#include "import.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "csv.h"
#include "jet/error.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "jet/write.h"

namespace sinov {

namespace {

[[noreturn]] void bad(const std::string& why) {
    throw std::invalid_argument(why);
}

// The number must fill the whole text: "12x", " 12" and "+12" are refused, as is a value that
// overflows 64 bits.
std::int64_t parseWhole(const std::string& s) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) bad("\"" + s + "\" is not a whole number");
    return v;
}

// An exact decimal "-12.345" as sign, digits and scale.
jet::Decimal parseDecimal(const std::string& s, unsigned maxScale) {
    // "-12.345" becomes negative, magnitude 12345, scale 3. ".5" and "5." are accepted, a lone
    // sign or point is not.
    jet::Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') bad("\"" + s + "\" is not a number");
        // Tested before multiplying, so that magnitude * 10 plus a digit cannot wrap around 128
        // bits.
        if (d.magnitude > (~jet::uint128{0}) / 10 - 10) bad("\"" + s + "\" has too many digits");
        d.magnitude = d.magnitude * 10 + static_cast<unsigned>(c - '0');
        digits = true;
        if (point) ++d.scale;
    }
    if (!digits) bad("\"" + s + "\" is not a number");
    // Trailing zeros count as places: "1.50000" has scale 5 and is refused where 4 are allowed.
    if (d.scale > maxScale)
        bad("\"" + s + "\" has more than " + std::to_string(maxScale) + " decimal places");
    return d;
}

double parseReal(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        bad("\"" + s + "\" is not a number");
    return v;
}

// Reads exactly n digits starting at `at`. Returns -1 if the text is too short or holds anything
// else, so callers can detect both with a range check.
int digitsAt(const std::string& s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

jet::DateTime parseDate(const std::string& s) {
    auto fail = [&] {
        bad("\"" + s + "\" is not a date (write YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
    };
    int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    // The length is tested before s[4] and s[7] are read. A -1 from digitsAt fails the range
    // checks.
    if (y < 100 || m < 1 || m > 12 || d < 1 || s.size() < 10 || s[4] != '-' || s[7] != '-') fail();
    // February is listed with 29 days; the leap test below refuses the 29th in other years, so
    // 1900-02-29 fails and 2000-02-29 passes.
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > days[m - 1] || (m == 2 && d == 29 && !leap)) fail();
    int hh = 0, mm = 0, ss = 0, ms = 0;
    if (s.size() > 10) {
        // With a time, only 16, 19 or 23 characters can pass: minutes, seconds, or exactly three
        // digits of milliseconds. `at` records where the parsed part ends and must equal the
        // length.
        if ((s[10] != 'T' && s[10] != ' ') || s.size() < 16 || s[13] != ':') fail();
        hh = digitsAt(s, 11, 2);
        mm = digitsAt(s, 14, 2);
        std::size_t at = 16;
        if (s.size() > 16) {
            if (s[16] != ':') fail();
            ss = digitsAt(s, 17, 2);
            at = 19;
            if (s.size() > 19) {
                if (s[19] != '.' || s.size() != 23) fail();
                ms = digitsAt(s, 20, 3);
                at = 23;
            }
        }
        if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || ms < 0 || at != s.size())
            fail();
    }
    // Days from the civil date, counted from 1899-12-30.
    int yy = y - (m <= 2);
    std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    std::int64_t yoe = yy - era * 400;
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before (yy). 1 March gives 0.
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 comes out as 25569 and 2000-03-01 as 36586; 1899-12-30 is day 0.
    std::int64_t day = era * 146097 + doe - 719468 + 25569;
    // The time as a fraction of a day: 06:00 is 0.25, so 1899-12-29T06:00 (day -1) is returned as
    // -1.25.
    double time = (hh * 3600000.0 + mm * 60000.0 + ss * 1000.0 + ms) / 86400000.0;
    // Before 1899-12-30 the time of day still counts forward but is stored with the sign.
    return {day < 0 ? static_cast<double>(day) - time : static_cast<double>(day) + time};
}

// Two digits make a byte, in either case: "4aFF" gives 0x4A, 0xFF. Empty text gives empty binary.
jet::Binary parseHex(const std::string& s) {
    if (s.size() % 2) bad("binary data must be an even number of hexadecimal digits");
    jet::Binary out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int v = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            char c = s[k];
            int x = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (x < 0) bad("\"" + s + "\" is not hexadecimal");
            v = v * 16 + x;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

jet::Guid parseGuid(const std::string& s) {
    std::string hex;
    for (char c : s)
        if (c != '{' && c != '}' && c != '-') hex.push_back(c);
    // Checked before parseHex so that b has exactly the 16 bytes the loop below reads.
    if (hex.size() != 32 || s.size() != 38 || s.front() != '{' || s.back() != '}')
        bad("\"" + s + "\" is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    jet::Binary b = parseHex(hex);
    // The first three groups are written high byte first but stored low byte first:
    // {01020304-0506-0708-...} is stored as 04 03 02 01 06 05 08 07, and the last eight bytes keep
    // their order.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    jet::Guid g;
    for (int i = 0; i < 16; ++i)
        g.bytes[static_cast<std::size_t>(order[i])] = b[static_cast<std::size_t>(i)];
    return g;
}

}  // namespace

jet::Value parseField(const jet::Column& c, const std::string& text, bool quoted) {
    using T = jet::ColumnType;
    // Only an unquoted empty field is no value. A quoted one goes on to the column's parser: empty
    // text for Text and Memo, an error for a number or date.
    if (text.empty() && !quoted) return {};
    switch (c.type) {
        case T::Text:
        case T::Memo: {
            std::u16string s = jet::fromUtf8(text);
            // A U+FFFD in the decoded text that the input bytes do not contain themselves must
            // come from decoding, so it marks broken UTF-8.
            if (s.find(u'\uFFFD') != std::u16string::npos &&
                text.find("\xEF\xBF\xBD") == std::string::npos)
                bad("the text is not valid UTF-8");
            return s;
        }
        case T::Boolean: {
            std::string l;
            for (char ch : text)
                l.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            if (l == "true" || l == "yes" || l == "1" || l == "-1") return true;
            if (l == "false" || l == "no" || l == "0") return false;
            bad("\"" + text + "\" is not Yes/No (write true or false)");
        }
        case T::Byte:
        case T::Integer:
        case T::Long:
            return parseWhole(text);
        case T::Currency: {
            // Currency is a whole number of ten-thousandths: "12.5" is magnitude 125 at scale 1,
            // multiplied by 10 three times to 125000.
            jet::Decimal d = parseDecimal(text, 4);
            jet::uint128 v = d.magnitude;
            for (unsigned i = d.scale; i < 4; ++i) v *= 10;
            if (v > static_cast<jet::uint128>(INT64_MAX))
                bad("\"" + text + "\" is outside the range of Currency");
            auto n = static_cast<std::int64_t>(v);
            return jet::Currency{d.negative ? -n : n};
        }
        case T::Single:
        case T::Double:
            return parseReal(text);
        case T::DateTime:
            return parseDate(text);
        case T::Numeric:
            return parseDecimal(text, 28);
        case T::Guid:
            return parseGuid(text);
        default:
            return parseHex(text);
    }
}

std::size_t importCsv(jet::Database& db, const std::u16string& table, std::istream& in) {
    auto def = db.table(table);
    CsvReader csv(in);
    auto header = csv.next();
    if (!header) throw jet::Error("the CSV file is empty; it needs a header naming the columns");
    std::vector<int> target;  // column index for each CSV field
    for (std::size_t i = 0; i < header->size(); ++i) {
        std::u16string name = jet::fromUtf8((*header)[i].text);
        if (i == 0 && name.size() && name[0] == 0xFEFF) name.erase(0, 1);  // byte order mark
        // Names match without regard to case, and the CSV may list columns in its own order: for a
        // table (A, B), the header "b,a" gives target {1, 0}.
        int found = -1;
        for (std::size_t k = 0; k < def->columns.size(); ++k)
            if (jet::equalsIgnoreCase(def->columns[k].name, name)) found = static_cast<int>(k);
        std::string where = "line 1, column " + std::to_string(i + 1) + ": ";
        if (found < 0)
            throw jet::Error(where + "table " + jet::toUtf8(def->name) + " has no column " +
                             jet::toUtf8(name));
        for (int t : target)
            if (t == found)
                throw jet::Error(where + "column " + jet::toUtf8(name) + " is named twice");
        const jet::Column& col = def->columns[static_cast<std::size_t>(found)];
        if (col.autoNumber() || col.guidAutoNumber())
            throw jet::Error(where + "column " + jet::toUtf8(col.name) +
                             " is an AutoNumber, which the database assigns; leave it out");
        target.push_back(found);
    }
    // Started only once the header has been accepted; everything inserted below depends on the
    // commit at the end.
    jet::Write w(db);
    std::size_t rows = 0;
    for (;;) {
        std::optional<std::vector<CsvField>> record;
        try {
            record = csv.next();
        } catch (const std::runtime_error& e) {
            throw jet::Error(e.what());
        }
        if (!record) break;
        std::string line = "line " + std::to_string(csv.line());
        // A blank line is skipped, but a line holding just "" is a record with one empty text.
        if (record->size() == 1 && (*record)[0].text.empty() && !(*record)[0].quoted) continue;
        if (record->size() != target.size())
            throw jet::Error(line + ": " + std::to_string(record->size()) +
                             " fields, but the header names " + std::to_string(target.size()) +
                             " columns");
        // One slot per table column, filled through target; columns the header does not name keep
        // the empty Value, the same as an unquoted empty field.
        std::vector<jet::Value> values(def->columns.size());
        for (std::size_t i = 0; i < record->size(); ++i) {
            const jet::Column& col = def->columns[static_cast<std::size_t>(target[i])];
            try {
                values[static_cast<std::size_t>(target[i])] =
                    parseField(col, (*record)[i].text, (*record)[i].quoted);
            } catch (const std::invalid_argument& e) {
                throw jet::Error(line + ", column " + std::to_string(i + 1) + " (" +
                                 jet::toUtf8(col.name) + "): " + e.what());
            }
        }
        try {
            w.insert(*def, values);
        } catch (const jet::Error& e) {
            throw jet::Error(line + ": " + e.what());
        }
        ++rows;
    }
    w.commit();
    return rows;
}

std::size_t withCsvInput(const char* path, const std::function<std::size_t(std::istream&)>& read) {
    if (!path) return read(std::cin);
    // Binary mode leaves line ends as they are in the file; CsvReader accepts both LF and CR LF.
    std::ifstream in(jet::os::fromUtf8(path), std::ios::binary);
    if (!in) throw std::runtime_error(std::string(path) + ": cannot open");
    return read(in);
}

}  // namespace sinov
