/*
 * Equality and hash keys must ignore case alike, so change both together.
 */
#include "data/text_rule.h"

namespace data {

bool jetTextEquals(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString jetTextKey(QStringView text) {
    return text.toString().toCaseFolded();
}

}  // namespace data
