// The administrator's credentials: installation settings in INI form, keys admin/username and
// admin/password, looked up the XDG way: $XDG_CONFIG_HOME/sinov/sinov.conf (~/.config when
// unset), then sinov/sinov.conf in each $XDG_CONFIG_DIRS entry (/etc/xdg when unset); for each
// key the first file that holds it wins. The password is kept in the stored password form
// (data/password.h). There is no built-in default: with a setting missing or empty nobody
// signs in.
//
// Header-only so that the sign-in dialog and sinov-admin (Qt Core only) share one definition of
// the files and keys without another library.
#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdio>

#include "data/password.h"

namespace admin_settings {

inline const QString kUsernameKey = QStringLiteral("admin/username");
inline const QString kPasswordKey = QStringLiteral("admin/password");

namespace detail {

// The XDG rule: a relative path in these variables is to be ignored.
inline QString absoluteOrEmpty(const QString& path) {
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

inline QString inConfigDir(const QString& dir) {
    return dir + QStringLiteral("/sinov/sinov.conf");
}

}  // namespace detail

// The per-user file.
inline QString userFile() {
    QString home = detail::absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.config");
    return detail::inConfigDir(home);
}

// The system-wide files, most important first; sinov-admin writes the first.
inline QStringList systemFiles() {
    QStringList files;
    const QStringList dirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QString path = detail::absoluteOrEmpty(dir);
        if (!path.isEmpty()) files << detail::inConfigDir(path);
    }
    if (files.isEmpty()) files << detail::inConfigDir(QStringLiteral("/etc/xdg"));
    return files;
}

// Every file looked in, most important first.
inline QStringList lookupFiles() {
    return QStringList{userFile()} + systemFiles();
}

// The setting `key` from the first file that holds it; empty when none does.
inline QString value(const QString& key) {
    for (const QString& file : lookupFiles()) {
        const QSettings settings(file, QSettings::IniFormat);
        if (!settings.contains(key)) continue;
        const QVariant v = settings.value(key);
        // An unquoted value with commas (a hand-written hash) reads back as a list.
        if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(u',');
        return v.toString();
    }
    return QString();
}

// Whether the entries sign the administrator in: the user name must equal the setting exactly
// (letter case and blanks count), then the password must verify against the stored form. With a
// setting missing or empty every attempt fails and one line on `log` names the setting (never a
// value).
inline bool verifyAdministrator(const QString& username, const QString& password,
                                std::FILE* log = stderr) {
    const QString expectedUsername = value(kUsernameKey);
    const QString storedPassword = value(kPasswordKey);
    QStringList missing;
    if (expectedUsername.isEmpty()) missing << kUsernameKey;
    if (storedPassword.isEmpty()) missing << kPasswordKey;
    if (!missing.isEmpty()) {
        const QString line =
            QStringLiteral(
                "sinov: administrator sign-in refused: %1 %2 %3 missing or empty in %4 "
                "(set with sinov-admin)\n")
                .arg(missing.size() == 1 ? QStringLiteral("setting") : QStringLiteral("settings"),
                     missing.join(QStringLiteral(" and ")),
                     missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                     lookupFiles().join(QStringLiteral(", ")));
        std::fputs(line.toLocal8Bit().constData(), log);
        std::fflush(log);
        return false;
    }
    if (username != expectedUsername) return false;
    return data::verifyPassword(storedPassword, password);
}

}  // namespace admin_settings
