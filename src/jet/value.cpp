/*
 * Turns stored column values into text and converts day counts to calendar fields and back.
 * Currency and decimals are handled as integer digits with the point inserted afterwards, so they
 * never pass through floating point. Dates go from formatDateTime through toCivil to
 * civilFromDays; parseDateTime works the opposite way and calls civilFromDays to reject impossible
 * dates. The functions share no state.
 */
#include "value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Digits come out lowest first and are reversed at the end. Zero returns early because the loop
// would leave the string empty.
std::string u128ToString(uint128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v > 0) {
        s.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return std::string(s.rbegin(), s.rend());
}

std::string withScale(bool negative, std::string digits, unsigned scale) {
    if (scale > 0) {
        // Pads so that a digit stands before the point: 5 with scale 4 becomes 00005, then 0.0005.
        if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    // Zero gets no minus sign, whatever the flag says.
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Counting from 1 March of year 0 puts the leap day at the end of a counted year. For z = 0
    // this gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1 January 1970.
    z += 719468;
    // Integer division truncates towards zero, so negative days are shifted first to round down;
    // doe then stays within 0..146096.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t yy = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the counted year that began the March before, so their calendar
    // year is one higher.
    y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kEpochTo1970 = 25569;  // 1899-12-30 .. 1970-01-01

}  // namespace

std::string formatCurrency(Currency c) {
    bool neg = c.tenThousandths < 0;
    // Adding 1 before negating keeps the lowest int64 value from overflowing; the 1 is added back
    // in 128 bits.
    uint128 mag = neg ? static_cast<uint128>(-(c.tenThousandths + 1)) + 1
                      : static_cast<uint128>(c.tenThousandths);
    return withScale(neg, u128ToString(mag), 4);
}

std::string formatDecimal(const Decimal& d) {
    return withScale(d.negative, u128ToString(d.magnitude), d.scale);
}

std::string formatGuid(const Guid& g) {
    // The first three fields are little-endian in memory, the rest as stored.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char* hex = "0123456789ABCDEF";
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        std::uint8_t b = g.bytes[static_cast<std::size_t>(order[i])];
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    s.push_back('}');
    return s;
}

CivilTime toCivil(DateTime dt) {
    CivilTime c{};
    double v = dt.days;
    // NaN and infinities also become day 0, 1899-12-30 at midnight, which keeps the conversion to
    // int64 in range.
    if (!std::isfinite(v) || std::fabs(v) > 3e6) v = 0;  // far outside years 100..9999
    // Truncation and the absolute fraction read -1.25 as day -1 at 06:00, not day -2 at 18:00.
    double dayPart = std::trunc(v);
    double frac = std::fabs(v - dayPart);
    auto days = static_cast<std::int64_t>(dayPart);
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {  // rounding carried into the next calendar day
        ms -= 86400000;
        days += 1;
    }
    civilFromDays(days - kEpochTo1970, c.year, c.month, c.day);
    c.hour = static_cast<int>(ms / 3600000);
    c.minute = static_cast<int>(ms / 60000 % 60);
    c.second = static_cast<int>(ms / 1000 % 60);
    c.millisecond = static_cast<int>(ms % 1000);
    return c;
}

std::optional<DateTime> parseDateTime(std::string_view t) {
    // Accepts exactly n decimal digits, without sign or blank, and fails when the text ends too
    // soon.
    auto number = [&](std::size_t at, std::size_t n, int& out) {
        if (at + n > t.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (t.size() < 19 || !number(0, 4, y) || t[4] != '-' || !number(5, 2, mo) || t[7] != '-' ||
        !number(8, 2, d) || (t[10] != 'T' && t[10] != ' ') || !number(11, 2, h) || t[13] != ':' ||
        !number(14, 2, mi) || t[16] != ':' || !number(17, 2, s))
        return std::nullopt;
    double fraction = 0;
    if (t.size() > 19) {
        // Twenty characters mean a point without digits, which is refused. For ".25" digits is 2
        // and f is 25, giving 0.25.
        const std::size_t digits = t.size() - 20;
        int f = 0;
        if (t[19] != '.' || digits < 1 || digits > 6 || !number(20, digits, f)) return std::nullopt;
        fraction = f / std::pow(10.0, static_cast<double>(digits));
    }
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // Days from 1970-01-01 of the civil date (the inverse of civilFromDays).
    const int yy = y - (mo <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2003-02-01, era is 5, yoe 2 and doy 337, so days is 37653.
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468 + kEpochTo1970;
    int cy, cm, cd;
    // Only the lower bound of d was tested above; a day past the month's end comes back as a date
    // in the next month.
    civilFromDays(days - kEpochTo1970, cy, cm, cd);
    if (cd != d || cm != mo) return std::nullopt;  // 31 April and the like
    const double ms = std::round((h * 3600.0 + mi * 60.0 + s + fraction) * 1000.0);
    const double time = ms / 86400000.0;
    // Before day 0 the time of day is stored as the fraction's absolute value.
    return DateTime{days >= 0 ? static_cast<double>(days) + time
                              : static_cast<double>(days) - time};
}

std::string formatDateTime(DateTime d) {
    CivilTime c = toCivil(d);
    std::string s;
    s.reserve(23);
    auto digits = [&](int v, int n) {
        char buf[8];
        for (int i = n - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
        s.append(buf, static_cast<std::size_t>(n));
    };
    digits(c.year, 4);
    s.push_back('-');
    digits(c.month, 2);
    s.push_back('-');
    digits(c.day, 2);
    s.push_back('T');
    digits(c.hour, 2);
    s.push_back(':');
    digits(c.minute, 2);
    s.push_back(':');
    digits(c.second, 2);
    if (c.millisecond != 0) {
        s.push_back('.');
        digits(c.millisecond, 3);
    }
    return s;
}

std::string formatDouble(double d) {
    char buf[64];
    // to_chars writes no terminating zero, so r.ptr gives the length.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string formatFloat(float f) {
    char buf[64];
    // The float overload matters: 0.1f prints as 0.1, but widened to double it would print as
    // 0.10000000149011612.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

}  // namespace jet
