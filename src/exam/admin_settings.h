// The administrator's credentials: settings in INI form, keys admin/username and admin/password,
// the password in the stored password form (data/password.h). There is no built-in default.
//
// The installation's settings come first: when a system-wide file names an administrator (holds
// either key), that file alone decides, and a user's own file is ignored for the administrator;
// otherwise a student who can write their home folder could choose the administrator's password.
// A user's own file counts only where the installation names none (a single-user or demo set-up).
// Both keys are taken from the one file in force; with either missing or empty, or with a file
// that cannot be read, nobody signs in and standard error says why.
//
// Header-only, so that sinov-admin, which links no more than the data layer, shares this one
// definition of the files and keys with the windows.
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdio>
#include <utility>

#include "data/password.h"

namespace admin_settings {

inline const QString kUsernameKey = QStringLiteral("admin/username");
inline const QString kPasswordKey = QStringLiteral("admin/password");

namespace detail {

// A relative path in these variables is ignored (the XDG rule, kept on Windows too).
inline QString absoluteOrEmpty(const QString& path) {
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

inline QString inConfigDir(const QString& dir) {
    return dir + QStringLiteral("/sinov/sinov.conf");
}

}  // namespace detail

// Where the settings files are on this platform.
struct Locations {
    QStringList system;  // the installation's, most important first; sinov-admin writes the first
    QString user;
};

// Windows: %PROGRAMDATA%\sinov\sinov.conf and %APPDATA%\sinov\sinov.conf. Elsewhere the XDG
// places: sinov/sinov.conf in each $XDG_CONFIG_DIRS entry (/etc/xdg when unset) and in
// $XDG_CONFIG_HOME (~/.config when unset). Tests point these variables at scratch folders.
inline Locations locations() {
    Locations where;
#ifdef Q_OS_WIN
    QString programData = detail::absoluteOrEmpty(qEnvironmentVariable("PROGRAMDATA"));
    if (programData.isEmpty()) programData = QStringLiteral("C:/ProgramData");
    where.system << detail::inConfigDir(programData);
    QString appData = detail::absoluteOrEmpty(qEnvironmentVariable("APPDATA"));
    if (appData.isEmpty()) appData = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    where.user = detail::inConfigDir(appData);
#else
    const QStringList dirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QString path = detail::absoluteOrEmpty(dir);
        if (!path.isEmpty()) where.system << detail::inConfigDir(path);
    }
    if (where.system.isEmpty()) where.system << detail::inConfigDir(QStringLiteral("/etc/xdg"));
    QString home = detail::absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.config");
    where.user = detail::inConfigDir(home);
#endif
    return where;
}

// A path as the user's platform writes it, for messages.
inline QString shown(const QString& file) {
    return QDir::toNativeSeparators(file);
}

// What one settings file says about the administrator.
struct FileSettings {
    QString error;  // why the file cannot be used ("... cannot be read"); empty when it can
    bool hasUsername = false, hasPassword = false;
    QString username, password;
    // Whether the file decides the administrator: it names one, or it cannot be read and so
    // might (nothing is guessed).
    bool decides() const { return !error.isEmpty() || hasUsername || hasPassword; }
};

inline FileSettings readFile(const QString& file) {
    FileSettings read;
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) return read;
    QFile bytes(file);
    if (!info.isFile() || !bytes.open(QIODevice::ReadOnly)) {
        read.error = shown(file) + QStringLiteral(" cannot be read");
        return read;
    }
    // QSettings reports a malformed file only to the object that first loads it; later ones
    // share that load and report no error. So what a file says is kept per content.
    const QByteArray content =
        QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256);
    static QMutex mutex;
    static QHash<QString, std::pair<QByteArray, FileSettings>> seen;
    const QMutexLocker lock(&mutex);
    if (const auto it = seen.constFind(file); it != seen.cend() && it->first == content)
        return it->second;
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError) {
        read.error = shown(file) + QStringLiteral(" cannot be read");
    } else if (settings.status() == QSettings::FormatError) {
        read.error = shown(file) + QStringLiteral(" is not a settings file sinov can read");
    } else {
        auto text = [&](const QString& key) {
            const QVariant v = settings.value(key);
            // An unquoted value with commas (a hand-written hash) reads back as a list.
            if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(u',');
            return v.toString();
        };
        read.hasUsername = settings.contains(kUsernameKey);
        read.hasPassword = settings.contains(kPasswordKey);
        read.username = text(kUsernameKey);
        read.password = text(kPasswordKey);
    }
    seen.insert(file, {content, read});
    return read;
}

// Every settings file, most important first: the installation's, then the user's own. A
// setting other than the administrator's comes from the first file that holds it.
inline QStringList settingsFiles(const Locations& where = locations()) {
    return where.system + QStringList{where.user};
}

// The administrator as the settings define it, and where from.
struct Administrator {
    enum class Source { None, Installation, User };
    Source source = Source::None;
    QString file;  // the file in force; empty when no file names an administrator
    QString username;
    QString password;  // the stored form
    // Why nobody signs in (never a value); empty when both settings are there.
    QString problem;
    // A user's own file that names an administrator while the installation's file wins.
    QString ignoredUserFile;
};

inline Administrator lookup(const Locations& where = locations()) {
    Administrator admin;
    FileSettings inForce;
    for (const QString& file : where.system) {
        inForce = readFile(file);
        if (inForce.decides()) {
            admin.source = Administrator::Source::Installation;
            admin.file = file;
            break;
        }
    }
    const FileSettings user = readFile(where.user);
    if (admin.source == Administrator::Source::Installation) {
        if (user.decides()) admin.ignoredUserFile = where.user;
    } else if (user.decides()) {
        admin.source = Administrator::Source::User;
        admin.file = where.user;
        inForce = user;
    }
    if (!inForce.error.isEmpty()) {
        admin.problem = inForce.error;
        return admin;
    }
    admin.username = inForce.username;
    admin.password = inForce.password;
    QStringList missing;
    if (admin.username.isEmpty()) missing << kUsernameKey;
    if (admin.password.isEmpty()) missing << kPasswordKey;
    if (!missing.isEmpty()) {
        QStringList looked;
        if (admin.file.isEmpty()) {
            for (const QString& file : where.system + QStringList{where.user})
                looked << shown(file);
        } else {
            looked << shown(admin.file);
        }
        admin.problem =
            QStringLiteral("%1 %2 %3 missing or empty in %4 (set with sinov-admin)")
                .arg(missing.size() == 1 ? QStringLiteral("setting") : QStringLiteral("settings"),
                     missing.join(QStringLiteral(" and ")),
                     missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                     looked.join(QStringLiteral(", ")));
    }
    return admin;
}

namespace detail {

inline void writeLine(std::FILE* log, const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), log);
    std::fflush(log);
}

}  // namespace detail

// Whether the entries sign the administrator in: the user name must equal the setting exactly
// (letter case and blanks count), then the password must verify against the stored form. Lines
// on `log` (never a value): each refusal for want of a usable setting, and once per process and
// file that a user's own file is ignored.
inline bool verifyAdministrator(const QString& username, const QString& password,
                                std::FILE* log = stderr) {
    const Administrator admin = lookup();
    if (!admin.ignoredUserFile.isEmpty()) {
        static QMutex mutex;
        static QSet<QString> told;
        const QMutexLocker lock(&mutex);
        if (!told.contains(admin.ignoredUserFile)) {
            told.insert(admin.ignoredUserFile);
            detail::writeLine(log,
                              QStringLiteral("sinov: the administrator setting in %1 "
                                             "ignored: the installation sets the administrator")
                                  .arg(shown(admin.ignoredUserFile)));
        }
    }
    if (!admin.problem.isEmpty()) {
        detail::writeLine(log,
                          QStringLiteral("sinov: administrator sign-in refused: ") + admin.problem);
        return false;
    }
    if (username != admin.username) return false;
    return data::verifyPassword(admin.password, password);
}

}  // namespace admin_settings
