/*
 * Builds one message from the names of the operation and the table and throws it, so control never
 * returns.
 */
#include "data/provider.h"

#include "data/error.h"

namespace data {

void conflict(const char* operation, const QString& table) {
    throw ConflictError(
        QStringLiteral("%1: the row of table %2 was changed by another program since the query "
                       "read it; nothing was written")
            .arg(QString::fromLatin1(operation), table)
            .toStdString());
}

}  // namespace data
