/*
 * Converts field values between the engine's variant and Qt types, and compares held values with
 * search keys. On the way out, textOf() and wholeOf() throw when a value has no such form, while
 * variantOf() picks a Qt type for every value. On the way in, valueFor() is led by the column's
 * type and then by the type of the QVariant. Failures all pass through cannot(), which throws
 * ConversionError with the column's name. Nothing is kept between calls.
 */
#include "data/values.h"

#include <QByteArray>
#include <QDateTime>
#include <cmath>
#include <limits>

#include "data/error.h"
#include "data/text_rule.h"

namespace data {

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

// Callers rely on this never returning: several branches and lambdas below have no return
// statement after it. Messages passed in describe the kind of value, not its content.
[[noreturn]] void cannot(const QString& column, const QString& why) {
    throw ConversionError(QStringLiteral("field %1: %2").arg(column, why).toStdString());
}

// The numbers are positions of the alternatives in jet::Value, so a change to their order there
// must be repeated here. Float and double, 4 and 5, share one wording.
const char* kindName(const jet::Value& v) {
    switch (v.index()) {
        case 0:
            return "no value (null)";
        case 1:
            return "a Yes/No value";
        case 2:
            return "a whole number";
        case 3:
            return "a Currency value";
        case 4:
        case 5:
            return "a number";
        case 6:
            return "a date";
        case 7:
            return "text";
        case 8:
            return "binary data";
        case 9:
            return "a GUID";
        default:
            return "a Decimal value";
    }
}

// Bool is left out on purpose of the rules below: a Yes/No value is refused by text and number
// columns instead of being stored as 0 or 1.
bool isIntegralType(int id) {
    switch (id) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

bool isFloatType(int id) {
    return id == QMetaType::Double || id == QMetaType::Float;
}

constexpr qint64 kEpochJulianDay = 2415019;  // 1899-12-30, day 0 of a Jet date

// The whole part counts days and the fraction is the time of day. 1899-12-31 06:00 is day 1 and
// gives 1.25; 1899-12-29 06:00 is day -1 and gives -1.25, not -0.75.
jet::DateTime daysOf(const QDateTime& dt) {
    double day = static_cast<double>(dt.date().toJulianDay() - kEpochJulianDay);
    double time = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before day 0 Jet keeps the time of day as the fraction's absolute value.
    return jet::DateTime{day >= 0 ? day + time : day - time};
}

}  // namespace

// Not QString::fromUtf16: it decodes, dropping a leading U+FEFF and byte-swapping a text that
// begins with U+FFFE, and a stored text is already UTF-16, to be kept unit for unit.
QString stringOf(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

void appendString(QString& out, std::u16string_view text) {
    out.append(QStringView(text.data(), static_cast<qsizetype>(text.size())));
}

// The branch is chosen at compile time for each alternative, and the last one takes what remains,
// Decimal. Only a null and binary data throw. An alternative added to jet::Value would fall into
// that last branch unless it gets its own.
QString textOf(const jet::Value& v, const QString& column) {
    return std::visit(
        [&](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                cannot(column,
                       QStringLiteral("holds no value (null), which cannot be read as text"));
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, jet::Currency>)
                return fromStd(jet::formatCurrency(x));
            else if constexpr (std::is_same_v<T, float>)
                return fromStd(jet::formatFloat(x));
            else if constexpr (std::is_same_v<T, double>)
                return fromStd(jet::formatDouble(x));
            else if constexpr (std::is_same_v<T, jet::DateTime>)
                return fromStd(jet::formatDateTime(x));
            else if constexpr (std::is_same_v<T, std::u16string>)
                return stringOf(x);
            else if constexpr (std::is_same_v<T, jet::Binary>)
                cannot(column, QStringLiteral("holds binary data, which cannot be read as text"));
            else if constexpr (std::is_same_v<T, jet::Guid>)
                return fromStd(jet::formatGuid(x));
            else
                return fromStd(jet::formatDecimal(x));
        },
        v);
}

// Whole numbers, text, Single and Double are considered. The rest, including a Currency that
// happens to be whole, goes to notWhole().
qint64 wholeOf(const jet::Value& v, const QString& column) {
    auto notWhole = [&]() -> qint64 {
        cannot(column, QStringLiteral("holds %1, which cannot be read as a whole number")
                           .arg(QString::fromLatin1(kindName(v))));
    };
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto s = std::get_if<std::u16string>(&v)) {
        bool ok = false;
        // `ok` turns false for empty text, for text such as "12.5" and for numbers beyond 64 bits.
        qint64 n = QString::fromStdU16String(*s).toLongLong(&ok, 10);
        if (!ok) cannot(column, QStringLiteral("holds text that is not a whole number"));
        return n;
    }
    double d = 0;
    if (auto f = std::get_if<float>(&v))
        d = *f;
    else if (auto dd = std::get_if<double>(&v))
        d = *dd;
    else
        return notWhole();
    // 12.0 passes and 12.5 does not. The limit lies below 2^63, about 9.22e18, so the cast that
    // follows cannot overflow; NaN and infinities are stopped by the first test.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18)
        cannot(column, QStringLiteral("holds a number that is not a whole number"));
    return static_cast<qint64>(d);
}

// Currency, dates, GUIDs and Decimal go through textOf() with an empty column name. That name
// cannot reach a message, because the alternatives for which textOf() throws are handled before.
QVariant variantOf(const jet::Value& v) {
    return std::visit(
        [&](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, bool>)
                return x;
            else if constexpr (std::is_same_v<T, std::int64_t>) {
                // The Qt type depends on the value, not on the column: 2147483647 comes back as an
                // int, 2147483648 as a qint64. Callers that test the type must expect both.
                if (x >= std::numeric_limits<qint32>::min() &&
                    x <= std::numeric_limits<qint32>::max())
                    return static_cast<qint32>(x);
                return static_cast<qint64>(x);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, std::u16string>)
                return stringOf(x);
            else if constexpr (std::is_same_v<T, jet::Binary>)
                return QByteArray(reinterpret_cast<const char*>(x.data()),
                                  static_cast<qsizetype>(x.size()));
            else
                return textOf(v, QString());
        },
        v);
}

// Each case tests the QVariant's own type before converting, since Qt's conversions would
// otherwise turn an unsuitable value into 0 or an empty string without an error.
jet::Value valueFor(const QVariant& value, jet::ColumnType type, const QString& column) {
    // Comes before the switch, so a null is accepted for any column type, even one whose values
    // are refused at the end.
    if (!value.isValid() || value.isNull()) return {};
    const int id = value.typeId();
    auto refuse = [&](const QString& needs) -> jet::Value {
        cannot(column,
               QStringLiteral("a value of type %1 cannot be stored here; the column takes %2")
                   .arg(QString::fromLatin1(value.metaType().name()), needs));
    };
    switch (type) {
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            if (id == QMetaType::QString || isIntegralType(id) || isFloatType(id))
                return value.toString().toStdU16String();
            return refuse(QStringLiteral("text"));
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long: {
            bool ok = false;
            // Unsigned 64-bit numbers are checked on their own, because toLongLong() would turn
            // anything above 9223372036854775807 into a negative number.
            if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
                qulonglong u = value.toULongLong(&ok);
                if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                    cannot(column,
                           QStringLiteral("the number is too large for a whole-number column"));
                return static_cast<std::int64_t>(u);
            }
            if (isIntegralType(id)) return static_cast<std::int64_t>(value.toLongLong());
            if (id == QMetaType::QString) {
                qint64 n = value.toString().toLongLong(&ok, 10);
                if (!ok) cannot(column, QStringLiteral("the text given is not a whole number"));
                return static_cast<std::int64_t>(n);
            }
            if (isFloatType(id)) {
                double d = value.toDouble();
                // The same test as in wholeOf(), so the cast stays within 64 bits.
                if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18)
                    cannot(column, QStringLiteral("the number given is not a whole number"));
                return static_cast<std::int64_t>(d);
            }
            return refuse(QStringLiteral("whole numbers"));
        }
        case jet::ColumnType::Boolean:
            if (id == QMetaType::Bool) return value.toBool();
            // Any integer other than 0 counts as Yes; text such as "True" is refused.
            if (isIntegralType(id)) return value.toLongLong() != 0;
            return refuse(QStringLiteral("Yes/No values"));
        case jet::ColumnType::Single:
        case jet::ColumnType::Double:
        case jet::ColumnType::Currency:
            // Integers skip the route through double, which holds whole numbers exactly only up to
            // 2^53. The number is passed on unscaled: 12 stays 12, not 120000.
            if (isIntegralType(id) && type == jet::ColumnType::Currency)
                return static_cast<std::int64_t>(value.toLongLong());
            if (isIntegralType(id) || isFloatType(id) || id == QMetaType::QString) {
                bool ok = false;
                double d = value.toDouble(&ok);
                if (!ok) cannot(column, QStringLiteral("the text given is not a number"));
                if (type == jet::ColumnType::Currency) {
                    // Currency counts ten-thousandths in 64 bits, so 12.34 becomes 123400. At the
                    // limit, 9.2e14 times 10000 is 9.2e18, still below 2^63. Text can also spell
                    // NaN or infinity, hence the finite test.
                    if (!std::isfinite(d) || std::fabs(d) > 9.2e14)
                        cannot(column,
                               QStringLiteral("the number is outside the range of Currency"));
                    return jet::Currency{std::llround(d * 10000.0)};
                }
                // Single columns get a double too; narrowing is not done here.
                return d;
            }
            return refuse(QStringLiteral("numbers"));
        // A QDate means midnight of that day. Text must be ISO 8601, such as
        // "2024-02-29T08:30:00.250"; anything else gives an invalid QDateTime and is refused
        // before daysOf() computes with it.
        case jet::ColumnType::DateTime: {
            QDateTime dt;
            if (id == QMetaType::QDateTime)
                dt = value.toDateTime();
            else if (id == QMetaType::QDate)
                dt = QDateTime(value.toDate(), QTime(0, 0));
            else if (id == QMetaType::QString)
                dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            else
                return refuse(QStringLiteral("dates"));
            if (!dt.isValid()) cannot(column, QStringLiteral("the text given is not a date"));
            return daysOf(dt);
        }
        case jet::ColumnType::Ole:
            if (id == QMetaType::QByteArray) {
                // Held in a local so that begin() and end() belong to the same array.
                const QByteArray bytes = value.toByteArray();
                return jet::Binary(bytes.begin(), bytes.end());
            }
            return refuse(QStringLiteral("bytes"));
        default:
            return refuse(QString::fromStdString(jet::typeName(type)) +
                          QStringLiteral(" values, which this program does not write"));
    }
}

// Outside text, both sides must hold the same alternative of the variant: a whole number 5 does
// not equal a double 5.0. The key therefore has to be converted for the column first. The null
// test comes first because two nulls would otherwise compare equal.
bool valueMatches(const jet::Value& cell, const jet::Value& key, bool exactText) {
    if (jet::isNull(cell) || jet::isNull(key)) return false;
    auto a = std::get_if<std::u16string>(&cell);
    auto b = std::get_if<std::u16string>(&key);
    if (a && b) return exactText ? *a == *b : jetTextEquals(QStringView(*a), QStringView(*b));
    return cell == key;
}

}  // namespace data
