// One column value as read from a row, in the exact form the file stores it: currency and
// decimals stay exact, dates stay the stored day count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

__extension__ typedef unsigned __int128 uint128;  // exact Decimal magnitudes

struct Currency {
    std::int64_t tenThousandths = 0;  // value × 10 000
    friend bool operator==(const Currency&, const Currency&) = default;
};

struct DateTime {
    double days = 0;  // days since 1899-12-30; fraction is the time of day
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Guid {
    std::array<std::uint8_t, 16> bytes{};  // as stored (Windows GUID memory layout)
    friend bool operator==(const Guid&, const Guid&) = default;
};

struct Decimal {
    bool negative = false;
    uint128 magnitude = 0;
    std::uint8_t scale = 0;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

using Binary = std::vector<std::uint8_t>;

// monostate is null; bool Yes/No; int64 for Byte, Integer and Long Integer.
using Value = std::variant<std::monostate, bool, std::int64_t, Currency, float, double, DateTime,
                           std::u16string, Binary, Guid, Decimal>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// Text forms used by exports and messages.
std::string formatCurrency(Currency c);       // "-12.3400"
std::string formatDecimal(const Decimal& d);  // "-97.0097"
std::string formatGuid(const Guid& g);        // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string formatDateTime(DateTime d);       // "2003-02-01T13:45:12" (+ ".mmm" if any)
std::string formatDouble(double d);           // shortest round-trip
std::string formatFloat(float f);

struct CivilTime {
    int year, month, day, hour, minute, second, millisecond;
};
// Splits a stored date into calendar fields, rounded to the millisecond. Days before
// 1899-12-30 keep the time of day as the fraction's absolute value, as Jet stores them.
CivilTime toCivil(DateTime d);
// Reads what formatDateTime writes, also with a space for the "T" and with 1 to 6 digits of a
// fraction of a second (as PostgreSQL writes a timestamp); rounded to the millisecond.
// nullopt for anything else, or for a date outside years 100..9999.
std::optional<DateTime> parseDateTime(std::string_view text);

}  // namespace jet
