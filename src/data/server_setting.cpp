/*
 * Fetches the PostgreSQL connection text from the settings files, lets libpq's own parser judge
 * it, and pings the server it names.
 */
#include "data/server_setting.h"

#include <QSettings>

#include <libpq-fe.h>

namespace data {

namespace {
// Where libpq looks for a user's passwords on this system.
#ifdef _WIN32
constexpr const char* kPasswordFile = "%APPDATA%\\postgresql\\pgpass.conf";
#else
constexpr const char* kPasswordFile = "~/.pgpass";
#endif
}  // namespace

QString serverSetting(const QStringList& files) {
    for (const QString& file : files) {
        const QSettings settings(file, QSettings::IniFormat);
        // The first file with the key decides, even if its value is blank: later files are then
        // not consulted and the result is empty.
        if (!settings.contains(kServerKey)) continue;
        const QVariant v = settings.value(kServerKey);
        // A key=value string with commas in it reads back as a list.
        if (v.metaType().id() == QMetaType::QStringList)
            return v.toStringList().join(u',').trimmed();
        return v.toString().trimmed();
    }
    return QString();
}

QString serverSettingProblem(const QString& server) {
    if (server.trimmed().isEmpty()) return QStringLiteral("the server setting is empty");
    const QByteArray text = server.trimmed().toUtf8();
    char* error = nullptr;
    // Fills in values only for options written in the text itself, so a password that comes from a
    // service file or .pgpass is not reported below.
    PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
    if (!options) {
        // The message belongs to libpq and may be null when memory ran out, so it is copied before
        // it is freed.
        QString why = error ? QString::fromUtf8(error).trimmed()
                            : QStringLiteral("not a connection string libpq can read");
        PQfreemem(error);
        return why;
    }
    QString problem;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            problem = QStringLiteral(
                          "the setting holds a password, and every user of the computer can "
                          "read it; give the password in the server user's %1 or in a "
                          "pg_service.conf service instead")
                          .arg(QString::fromLatin1(kPasswordFile));
    PQconninfoFree(options);
    return problem;
}

bool serverAnswers(const QString& server) {
    const QByteArray text = server.trimmed().toUtf8();
    // With the last argument of PQpingParams at 1, libpq expands `dbname` as a whole connection
    // string or URI. Both arrays must end in a null.
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {text.constData(), nullptr};
    return PQpingParams(keys, values, 1) == PQPING_OK;
}

}  // namespace data
