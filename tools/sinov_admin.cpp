// sinov-admin: sets the administrator's user name and password in the installation's settings
// (src/exam/admin_settings.h says where sinov looks and which file wins), the password only in
// its hashed form, and shows which setting is in force.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QSettings>
#include <QString>

#include "data/password.h"
#include "data/server_setting.h"
#include "exam/admin_settings.h"
#include "terminal_input.h"
#include "utf8_arguments.h"

namespace {

using sinov::terminal::askWithoutEcho;
using sinov::terminal::inputIsTerminal;
using sinov::terminal::readLine;
using sinov::terminal::wipe;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

#ifdef _WIN32
constexpr const char* kUserFileAccess = "(in your profile, yours alone)";
constexpr const char* kSystemFileAccess = "(from an administrator's command prompt)";
#define SINOV_PASSWORD_FILE "%%APPDATA%%\\postgresql\\pgpass.conf"
#else
#define SINOV_PASSWORD_FILE "~/.pgpass"
constexpr const char* kUserFileAccess = "(mode 0600)";
constexpr const char* kSystemFileAccess = "(mode 0644)";
#endif

void printHelp() {
    const admin_settings::Locations where = admin_settings::locations();
    const std::string user = admin_settings::shown(where.user).toStdString();
    const std::string system = admin_settings::shown(where.system.first()).toStdString();
    std::printf(
        "usage: sinov-admin [--user] set USERNAME\n"
        "       sinov-admin [--user] server URI | server --none\n"
        "       sinov-admin show\n"
        "\n"
        "Sets the user name and password that open sinov's administration window.\n"
        "The password is asked for twice without echo, or read as one line from standard\n"
        "input when that is not a terminal; only its salted hash is written.\n"
        "\n"
        "  set USERNAME   store USERNAME as admin/username and the hashed password as\n"
        "                 admin/password, keeping anything else the file holds; the file\n"
        "                 is replaced whole (a new file renamed over the old one)\n"
        "  server URI     make sinov open the PostgreSQL server URI (a postgresql:// URI\n"
        "                 or key=value string) instead of database.mdb: [database] server;\n"
        "                 a password belongs in " SINOV_PASSWORD_FILE
        "\n"
        "                 or pg_service.conf, not here\n"
        "  server --none  clear it: sinov opens database.mdb again\n"
        "  --user         write the per-user file %s\n"
        "                 %s instead of the installation's file\n"
        "                 %s %s\n"
        "  show           print which file is in force and the administrator's user name\n"
        "  --help         show this text\n"
        "\n"
        "The installation's file wins: when it names an administrator, sinov uses it alone\n"
        "and ignores the per-user file for the administrator. The per-user file counts only\n"
        "where the installation names none (a single-user or demo set-up). When the file in\n"
        "force lacks the user name or the password, every administrator sign-in is refused.\n"
        "Exit status: 0 done, 1 error, 2 wrong usage.\n",
        user.c_str(), kUserFileAccess, system.c_str(), kSystemFileAccess);
}

[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr,
                 "sinov-admin: %s\nusage: sinov-admin [--user] set USERNAME | show (see --help)\n",
                 why.c_str());
    std::exit(kExitUsage);
}

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[maybe_unused]] std::string errnoText(int error) {
    return std::strerror(error);
}

std::string readPassword() {
    if (!inputIsTerminal()) return readLine();
    std::string first = askWithoutEcho("Password: ");
    if (first.empty()) return first;
    std::string second = askWithoutEcho("Password again: ");
    const bool same = first == second;
    wipe(second);
    if (!same) {
        wipe(first);
        throw Failure("the two passwords differ; nothing was written");
    }
    return first;
}

std::filesystem::path pathOf(const QString& file) {
#ifdef _WIN32
    return file.toStdWString();
#else
    return QFile::encodeName(file).toStdString();
#endif
}

std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Folders and files made here get `mode`. On Windows they take their access from the folder
// they are made in instead: the installer makes the installation's folder and file as an
// administrator, and %APPDATA% is the user's own.
#ifdef _WIN32
using FileMode = int;
#else
using FileMode = mode_t;
#endif

void setMode([[maybe_unused]] const std::filesystem::path& path, [[maybe_unused]] FileMode mode) {
#ifndef _WIN32
    if (::chmod(path.c_str(), mode) != 0)
        throw Failure("cannot set the mode of " + utf8(path) + ": " + errnoText(errno));
#endif
}

// Makes `folder` with `mode` when it is missing.
void makeFolder(const std::filesystem::path& folder, FileMode mode) {
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return;
    if (!std::filesystem::create_directories(folder, ec) && ec)
        throw Failure("cannot create " + utf8(folder) + ": " + ec.message());
    setMode(folder, mode);
}

// A new file is made with exactly `mode` from the start, whatever the caller's umask.
void setCreationMask([[maybe_unused]] FileMode mode) {
#ifndef _WIN32
    ::umask(~mode & 0777);
#endif
}

// Changes `file` with `change`, keeping its other settings, and leaves it with mode 0600 (per
// user) or 0644 (the installation's, readable by all: it holds only the password's hash).
// QSettings writes the whole new file beside the old one, flushes it to disk and renames it
// over the old one; with atomic writing required it never falls back to writing in place, so a
// failed or interrupted write leaves the old file as it was.
void storeSettings(const QString& file, bool perUser,
                   const std::function<void(QSettings&)>& change) {
    const FileMode mode = perUser ? 0600 : 0644;
    const std::filesystem::path path = pathOf(file);
    makeFolder(path.parent_path(), perUser ? 0700 : 0755);
    setCreationMask(mode);
    // The caller has made sure that the file, if there is one, reads as settings.
    QSettings settings(file, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    change(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Failure(
            "cannot write " + file.toStdString() + "; it is left as it was (is its " +
            "folder writable?" +
            (perUser ? ")" : " Run as root for the installation's file, or use --user.)"));
    // The new file took the mode of the one it replaced.
    setMode(path, mode);
}

void setAdministrator(const QString& file, bool perUser, const QString& username,
                      const QString& hash) {
    storeSettings(file, perUser, [&](QSettings& settings) {
        settings.setValue(admin_settings::kUsernameKey, username);
        settings.setValue(admin_settings::kPasswordKey, hash);
    });
}

// A command-line word as text: the arguments are UTF-8 on Windows (read wide, whatever the
// code page), the locale's encoding elsewhere.
QString argumentText(const std::string& word) {
#ifdef _WIN32
    return QString::fromUtf8(word);
#else
    return QString::fromLocal8Bit(word);
#endif
}

// Tells which file is in force and the administrator's user name (never the password's hash).
int show() {
    const admin_settings::Administrator admin = admin_settings::lookup();
    if (!admin.file.isEmpty()) {
        const bool installation =
            admin.source == admin_settings::Administrator::Source::Installation;
        std::printf("in force: %s (%s)\n",
                    admin_settings::shown(admin.file).toLocal8Bit().constData(),
                    installation ? "the installation's file" : "the per-user file");
    }
    if (!admin.ignoredUserFile.isEmpty())
        std::printf("ignored: %s (the installation sets the administrator)\n",
                    admin_settings::shown(admin.ignoredUserFile).toLocal8Bit().constData());
    if (!admin.problem.isEmpty()) {
        std::fprintf(stderr, "sinov-admin: every administrator sign-in is refused: %s\n",
                     admin.problem.toLocal8Bit().constData());
        return kExitError;
    }
    std::printf("administrator: %s\n", admin.username.toLocal8Bit().constData());
    return 0;
}

// sinov-admin server URI | server --none: the [database] server setting, in the same files as
// the administrator's.
int setServer(const std::vector<std::string>& words, bool none, bool perUser) {
    if (none ? words.size() != 1 : words.size() != 2)
        usageError("server takes exactly one URI, or --none");
    const QString server = none ? QString() : argumentText(words[1]).trimmed();
    if (!none) {
        const QString problem = data::serverSettingProblem(server);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "sinov-admin: refused: %s; nothing was written\n",
                         problem.toLocal8Bit().constData());
            return kExitError;
        }
    }
    const admin_settings::Locations where = admin_settings::locations();
    const QString file = perUser ? where.user : where.system.first();
    try {
        const admin_settings::FileSettings existing = admin_settings::readFile(file);
        if (!existing.error.isEmpty())
            throw Failure(existing.error.toStdString() + "; nothing was written");
        storeSettings(file, perUser, [&](QSettings& settings) {
            if (none)
                settings.remove(data::kServerKey);
            else
                settings.setValue(data::kServerKey, server);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sinov-admin: %s\n", e.what());
        return kExitError;
    }
    if (none)
        std::printf("sinov-admin: no server set in %s; sinov opens database.mdb\n",
                    admin_settings::shown(file).toLocal8Bit().constData());
    else
        std::printf("sinov-admin: server set in %s\n",
                    admin_settings::shown(file).toLocal8Bit().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    useUtf8Arguments(argc, argv);
#endif
    bool perUser = false;
    bool noServer = false;
    bool optionsEnd = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            printHelp();
            return 0;
        }
        if (!optionsEnd && arg == "--user")
            perUser = true;
        else if (!optionsEnd && arg == "--none")
            noServer = true;
        else if (!optionsEnd && arg == "--")
            optionsEnd = true;
        else if (!optionsEnd && arg.size() > 1 && arg[0] == '-')
            usageError("unknown option " + arg);
        else
            words.push_back(arg);
    }
    if (words.empty()) usageError("no command given");
    if (words[0] == "server") return setServer(words, noServer, perUser);
    if (noServer) usageError("--none belongs to the server command");
    if (words[0] == "show") {
        if (words.size() != 1 || perUser) usageError("show takes nothing more");
        return show();
    }
    if (words[0] != "set") usageError("unknown command " + words[0]);
    if (words.size() != 2) usageError("set takes exactly one USERNAME");
    const QString username = argumentText(words[1]);
    if (username.isEmpty()) usageError("the user name is empty");
    for (QChar c : username)
        if (c.category() == QChar::Other_Control)
            usageError("the user name holds a control character");

    const admin_settings::Locations where = admin_settings::locations();
    const QString file = perUser ? where.user : where.system.first();
    if (perUser) {
        const admin_settings::Administrator admin = admin_settings::lookup(where);
        if (admin.source == admin_settings::Administrator::Source::Installation)
            std::fprintf(stderr,
                         "sinov-admin: warning: %s sets the administrator and wins; sinov will "
                         "ignore the administrator set in %s\n",
                         admin_settings::shown(admin.file).toLocal8Bit().constData(),
                         admin_settings::shown(file).toLocal8Bit().constData());
    }
    try {
        // Before the password is asked for: a file sinov cannot read is not written over.
        const admin_settings::FileSettings existing = admin_settings::readFile(file);
        if (!existing.error.isEmpty())
            throw Failure(existing.error.toStdString() + "; nothing was written");
        std::string password = readPassword();
        if (password.empty()) throw Failure("refused: the password is empty; nothing was written");
        QString entered = QString::fromUtf8(password);
        wipe(password);
        const QString hash = data::hashPassword(entered);
        entered.fill(u'\0');
        setAdministrator(file, perUser, username, hash);
    } catch (const std::exception& e) {
        sinov::terminal::restore();
        std::fprintf(stderr, "sinov-admin: %s\n", e.what());
        return kExitError;
    }
    std::printf("sinov-admin: administrator %s set in %s\n", username.toLocal8Bit().constData(),
                admin_settings::shown(file).toLocal8Bit().constData());
    return 0;
}
