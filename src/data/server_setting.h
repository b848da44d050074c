// The installation's choice of a database server instead of database.mdb: `server` in section
// `[database]` of the settings files (key database/server), a PostgreSQL connection URI or
// key=value string. libpq supplies what it leaves out (PGSERVICE and pg_service.conf, .pgpass,
// sslmode...). Empty: the file, as always.
#pragma once

#include <QString>
#include <QStringList>

namespace data {

inline const QString kServerKey = QStringLiteral("database/server");

// The setting from the first of `files` (most important first) that holds it, trimmed; empty
// when none does.
QString serverSetting(const QStringList& files);

// Why `server` cannot be the setting, or empty when it can: text libpq cannot read, or a
// password written into it (the settings files are readable by every user of the computer;
// passwords belong in a .pgpass or service file that only its owner reads).
QString serverSettingProblem(const QString& server);

// Whether a server answers at `server` (it may still refuse a login); for telling refused
// credentials from a server that is down.
bool serverAnswers(const QString& server);

}  // namespace data
