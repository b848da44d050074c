/*
 * Opens a connection on either a server location or a Jet database file, with the login prompt off
 * in both cases.
 */
#include "open_location.h"

#include <QFileInfo>
#include <stdexcept>

#include "pg/location.h"

namespace sinov {

void openLocation(TADOConnection& connection, const QString& where) {
    connection.setLoginPrompt(false);
    if (pg::isServerLocation(where.toStdString())) {
        connection.setServer(where);
    } else {
        // The path stands between double quotes in the connection string, so a quote inside it
        // would end it early.
        if (where.contains(u'"'))
            throw std::runtime_error(
                "a database file's name with a double quote in it cannot be opened");
        connection.setConnectionString(
            QStringLiteral(
                "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Mode=Share Deny None")
                .arg(QFileInfo(where).absoluteFilePath()));
    }
    connection.Open();
}

}  // namespace sinov
