// Values crossing between the engine (jet::Value) and the forms (QString, QVariant).
//
// Reading a field as text: text as stored; whole numbers, Single and Double as their decimal
// text; Currency and Decimal exactly ("12.3400"); Yes/No as "True" or "False"; GUIDs in
// braces; dates and times in one format, ISO 8601 "YYYY-MM-DDTHH:MM:SS" with ".mmm" added when
// the value has milliseconds (the engine's jet::formatDateTime).
// Reading a field as a whole number: whole-number columns; text that is a decimal integer;
// Single and Double when integral. A null, binary data or anything out of range is a
// ConversionError naming the column; the message never holds the value.
#pragma once

#include <QString>
#include <QVariant>
#include <string_view>

#include "jet/table_def.h"
#include "jet/value.h"

namespace data {

QString textOf(const jet::Value& value, const QString& column);
qint64 wholeOf(const jet::Value& value, const QString& column);

// Held text as a QString, copied once, every unit as stored (a leading U+FEFF included).
QString stringOf(std::u16string_view text);
// The same text appended to `out`.
void appendString(QString& out, std::u16string_view text);

// The value as a QVariant: null → invalid QVariant; text → QString; whole numbers → int
// (qint32); Yes/No → bool; Single, Double → double; Currency, Decimal, dates, GUIDs → their
// text form as above; binary → QByteArray.
QVariant variantOf(const jet::Value& value);

// The value to store in a column of `type` for a QVariant given by a form: an invalid or null
// QVariant is null; text columns take strings and numbers (as decimal text); whole-number
// columns take integers, integral doubles and strings that are decimal integers; Yes/No,
// Single, Double, Currency and Date/Time take their natural Qt types (dates as QDateTime,
// QDate or text in the format above), OLE Object a QByteArray. Throws ConversionError naming the column otherwise.
// Ranges and text lengths are left to the engine, which names the column too.
jet::Value valueFor(const QVariant& value, jet::ColumnType type, const QString& column);

// Whether a held value equals a key already converted for its column: text by the Jet rule
// (text_rule.h), or exactly when `exactText`; a null never equals anything.
bool valueMatches(const jet::Value& cell, const jet::Value& key, bool exactText);

}  // namespace data
