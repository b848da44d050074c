// The administrator's settings in scratch folders, and sinov-admin run as a user runs it: the
// helpers of the tests of the settings, of sinov-admin and of the administrator's sign-in.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/password.h"
#include "support/fixtures.h"

namespace admin_testing {

// An environment variable set (or, when empty, unset) for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (wasSet_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray previous_;
};

inline void WriteText(const QString& file, const std::string& text) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    std::ofstream(file.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

inline QString ReadText(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline unsigned FileMode(const QString& file) {
    struct stat st {};
    return ::stat(file.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777u : ~0u;
}

// XDG_CONFIG_HOME and XDG_CONFIG_DIRS pointed into a scratch folder for the object's lifetime:
// one per-user folder and two system-wide ones.
class SettingsFolders {
public:
    using Values = std::vector<std::pair<QString, QString>>;

    SettingsFolders()
        : home_("XDG_CONFIG_HOME", Folder("home")),
          dirs_("XDG_CONFIG_DIRS", Folder("etc1") + ':' + Folder("etc2")) {}

    QString UserFile() const { return Folder("home") + "/sinov/sinov.conf"; }
    QString SystemFile(int i) const {
        return Folder(i == 0 ? "etc1" : "etc2") + "/sinov/sinov.conf";
    }

    void Write(const QString& file, const Values& values) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::remove(file);
        QSettings settings(file, QSettings::IniFormat);
        for (const auto& [key, value] : values) settings.setValue(key, value);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    // No settings file any more.
    void Clear() const {
        for (const char* folder : {"home", "etc1", "etc2"})
            std::filesystem::remove_all(dir_ / folder);
    }

private:
    QByteArray Folder(const char* name) const {
        return QByteArray::fromStdString((dir_ / name).string());
    }

    testing_support::TempDir dir_;
    ScopedEnv home_;
    ScopedEnv dirs_;
};

// The hashed form of a password, made once per password (hashing is slow on purpose).
inline const QString& HashOf(const QString& password) {
    static std::map<QString, QString> hashes;
    auto it = hashes.find(password);
    if (it == hashes.end()) it = hashes.emplace(password, data::hashPassword(password)).first;
    return it->second;
}

// What is written to the stderr descriptor (C stdio and Qt alike) until Take().
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { Take(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QString Take() {
        if (!file_) return text_;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::rewind(file_);
        std::string bytes;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) bytes.append(buf, n);
        std::fclose(file_);
        file_ = nullptr;
        text_ = QString::fromStdString(bytes);
        return text_;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    QString text_;
};


inline std::filesystem::path SinovAdminPath() {
#ifdef SINOV_ADMIN_PATH
    return SINOV_ADMIN_PATH;
#else
    if (const char* path = std::getenv("SINOV_ADMIN"); path && *path) return path;
    // The build tree: tests/forms/forms_tests beside tools/sinov-admin.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() /
           "../../tools/sinov-admin";
#endif
}

struct RunResult {
    int exitCode = -1;
    QString out, err;
};

// Runs sinov-admin with `input` on a standard input that is not a terminal, under `umask`,
// after the shell commands `before`; as the user nobody with `asNobody` (for a test run as root,
// whom permissions do not bind).
inline RunResult RunSinovAdmin(const QStringList& args, const QByteArray& input, const char* umask,
                               const char* before = "", bool asNobody = false) {
    const auto tool = SinovAdminPath();
    EXPECT_TRUE(std::filesystem::exists(tool)) << tool << " not built";
    QProcess p;
    if (asNobody)
        p.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("umask %1; %2exec \"$0\" \"$@\"").arg(umask, before),
                        QString::fromStdString(tool.string())} +
                args);
    p.waitForStarted(-1);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs sinov-admin on a terminal of its own, typing each of `lines` once its prompt shows; `out`
// is all the terminal showed.
inline RunResult RunSinovAdminOnTerminal(const QStringList& args,
                                         const std::vector<std::string>& lines) {
    const std::string tool = SinovAdminPath().string();
    std::vector<std::string> words{tool};
    for (const QString& a : args) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return {};
    }
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const char* const prompts[] = {"Password: ", "Password again: "};
    std::string shown;
    std::size_t answered = 0, searchFrom = 0;
    char buf[256];
    for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) {
        shown.append(buf, static_cast<std::size_t>(n));
        if (answered < lines.size() && answered < 2) {
            const auto at = shown.find(prompts[answered], searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + std::strlen(prompts[answered]);
                const std::string line = lines[answered] + "\n";
                EXPECT_EQ(::write(terminal, line.data(), line.size()),
                          static_cast<ssize_t>(line.size()));
                ++answered;
            }
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromStdString(shown), QString()};
}

}  // namespace admin_testing
