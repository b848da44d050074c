// The one rule for comparing text values inside the database layer, as Jet does: letter case
// is ignored. Used by WHERE, by the join of two text columns and by Locate with
// loCaseInsensitive. Case is folded per code point with Unicode simple case folding (Qt's
// QChar::toCaseFolded), so "Тема" equals "тема" and "O‘ZBEK" equals "o‘zbek"; accents are
// significant and nothing is trimmed. Names of tables and columns follow the engine's own
// rule instead (jet::equalsIgnoreCase).
#pragma once

#include <QString>
#include <QStringView>

namespace data {

bool jetTextEquals(QStringView a, QStringView b);

// A form of `text` that is equal for two texts exactly when jetTextEquals holds; hash keys.
QString jetTextKey(QStringView text);

}  // namespace data
