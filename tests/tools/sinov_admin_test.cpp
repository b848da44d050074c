// The administrator's settings as sinov reads them (exam/admin_settings.h) and sinov-admin, which
// writes them, run as a user runs it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/password.h"
#include "data/server_setting.h"
#include "exam/admin_settings.h"
#include "support/admin_settings_support.h"

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace admin_testing;

const QString kUser = QStringLiteral("Ustoz");
const QString kPassword = QStringLiteral("Parol'1: so'z");

// The settings as the dialog reads them, without the dialog.
class AdminSettings : public testing::Test {
protected:
    SettingsFolders Settings;
};

TEST_F(AdminSettings, MissingSettingsRefuseEveryAttemptAndSayWhichOnStderr) {
    const QString hash = HashOf(kPassword);
    using Values = SettingsFolders::Values;
    const struct {
        const char* name;
        Values system, user;
        QString username, password;  // what would match if the missing setting had a default
        QStringList named;           // the settings the line names
    } cases[] = {
        {"no file at all",
         {},
         {},
         QString(),
         QString(),
         {admin_settings::kUsernameKey, admin_settings::kPasswordKey}},
        {"no password",
         {{admin_settings::kUsernameKey, kUser}},
         {},
         kUser,
         QString(),
         {admin_settings::kPasswordKey}},
        {"no user name",
         {{admin_settings::kPasswordKey, hash}},
         {},
         QString(),
         kPassword,
         {admin_settings::kUsernameKey}},
        {"empty user name",
         {{admin_settings::kUsernameKey, QString()}, {admin_settings::kPasswordKey, hash}},
         {},
         QString(),
         kPassword,
         {admin_settings::kUsernameKey}},
        {"empty password",
         {{admin_settings::kUsernameKey, kUser}, {admin_settings::kPasswordKey, QString()}},
         {},
         kUser,
         QString(),
         {admin_settings::kPasswordKey}},
        {"a user's own file without a password, the installation's naming none",
         {},
         {{admin_settings::kUsernameKey, kUser}},
         kUser,
         QString(),
         {admin_settings::kPasswordKey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        if (!c.system.empty()) Settings.Write(Settings.SystemFile(0), c.system);
        if (!c.user.empty()) Settings.Write(Settings.UserFile(), c.user);
        for (const QString& username : {c.username, kUser}) {
            StderrCapture err;
            EXPECT_FALSE(admin_settings::verifyAdministrator(username, c.password));
            const QString line = err.Take();
            EXPECT_EQ(line.count(u'\n'), 1) << line.toStdString();
            EXPECT_TRUE(line.endsWith(u'\n'));
            for (const QString& key : {admin_settings::kUsernameKey, admin_settings::kPasswordKey})
                EXPECT_EQ(line.contains(key), c.named.contains(key)) << line.toStdString();
            // Never a value: neither a setting's nor an entry's.
            for (const QString& secret : {kUser, kPassword, hash})
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
}

// The settings text of a file naming `username` with the stored password `password`.
std::string Ini(const QString& username, const QString& password) {
    return "[admin]\nusername=\"" + username.toStdString() + "\"\npassword=\"" +
           password.toStdString() + "\"\n";
}

// Among the installation's files the first that names an administrator decides, whole; a file
// that cannot be read decides too (nothing is guessed) and is reported with its path.
TEST_F(AdminSettings, TheFileInForceDecidesAndOneThatCannotBeReadIsReported) {
    const QString first = QStringLiteral("birinchi"), second = QStringLiteral("ikkinchi");
    const std::string a = Ini(QStringLiteral("A"), HashOf(first));
    const std::string b = Ini(QStringLiteral("B"), HashOf(second));
    const std::string folder = "a folder, not a file";
    const struct {
        const char* name;
        std::string system0, system1, user;  // file texts; empty: no file
        QString username, password;
        bool accepted;
        const char* said;  // the refusal on stderr says this about the file below; null: none
        int sayer;         // 0, 1: that installation file; 2: the user's
    } cases[] = {
        {"the first installation file wins", a, b, "", "A", first, true, nullptr, 0},
        {"the second is not used then", a, b, "", "B", second, false, nullptr, 0},
        {"the second is used when the first names none", "[boshqa]\nkalit=1\n", b, "", "B", second,
         true, nullptr, 0},
        {"a first holding only a user name is broken", "[admin]\nusername=A\n", b, "", "B", second,
         false, "admin/password", 0},
        {"an installation file that is a folder", folder, b, b, "B", second, false,
         "cannot be read", 0},
        {"a malformed installation file", "[admin\nusername=A\n", b, b, "B", second, false,
         "is not a settings file sinov can read", 0},
        {"a malformed file of the user's own", "", "", "[admin\nusername=B\n", "B", second, false,
         "is not a settings file sinov can read", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFolders folders;
        const QString files[] = {folders.SystemFile(0), folders.SystemFile(1), folders.UserFile()};
        const std::string* texts[] = {&c.system0, &c.system1, &c.user};
        for (int i = 0; i < 3; ++i) {
            if (texts[i]->empty()) continue;
            if (*texts[i] == folder)
                QDir().mkpath(files[i]);
            else
                WriteText(files[i], *texts[i]);
        }
        // Twice: the second reading of an unchanged file must not forget what the first found.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            StderrCapture err;
            EXPECT_EQ(admin_settings::verifyAdministrator(c.username, c.password), c.accepted);
            const QStringList refusals =
                err.Take().split(u'\n').filter(QStringLiteral("sign-in refused"));
            if (!c.said) {
                EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u'\n').toStdString();
                continue;
            }
            ASSERT_EQ(refusals.size(), 1);
            EXPECT_TRUE(refusals[0].contains(QLatin1String(c.said))) << refusals[0].toStdString();
            EXPECT_TRUE(refusals[0].contains(files[c.sayer])) << refusals[0].toStdString();
        }
    }
}

TEST_F(AdminSettings, TheFilesFollowTheXdgVariables) {
    const struct {
        const char* name;
        QByteArray home, dirs;
        QStringList system;
        QString user;
    } cases[] = {
        {"both set",
         "/h",
         "/a:/b",
         {"/a/sinov/sinov.conf", "/b/sinov/sinov.conf"},
         "/h/sinov/sinov.conf"},
        {"relative entries ignored",
         "rel",
         "x:/a:",
         {"/a/sinov/sinov.conf"},
         QDir::homePath() + "/.config/sinov/sinov.conf"},
        {"unset",
         "",
         "",
         {"/etc/xdg/sinov/sinov.conf"},
         QDir::homePath() + "/.config/sinov/sinov.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv home("XDG_CONFIG_HOME", c.home), dirs("XDG_CONFIG_DIRS", c.dirs);
        const admin_settings::Locations where = admin_settings::locations();
        EXPECT_EQ(where.system, c.system);
        EXPECT_EQ(where.user, c.user);
    }
}

// ---------------------------------------------------------------------------------------------
// sinov-admin

class SinovAdmin : public testing::Test {
protected:
    SettingsFolders Settings;
};

TEST_F(SinovAdmin, WritesTheNameAndOnlyTheHashWithTheModeOfItsFile) {
    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        const char* umask;
        bool perUser;
        QString password;
        unsigned mode;
    } cases[] = {
        {"system-wide", {"set", "Ustoz"}, "Parol'1: so'z\n", "022", false, kPassword, 0644},
        {"per user", {"--user", "set", "Ustoz"}, "Parol'1: so'z\n", "022", true, kPassword, 0600},
        {"system-wide, open umask", {"set", "Ustoz"}, "Qw9'\n", "000", false, "Qw9'", 0644},
        {"per user, open umask", {"--user", "set", "Ustoz"}, "Qw9'\n", "000", true, "Qw9'", 0600},
        {"per user, closed umask", {"--user", "set", "Ustoz"}, "Qw9'\n", "077", true, "Qw9'", 0600},
        {"system-wide, closed umask", {"set", "Ustoz"}, "Qw9'\n", "077", false, "Qw9'", 0644},
        {"line ending in CR LF",
         {"--user", "set", "Ustoz"},
         "Qw9' x\r\n",
         "022",
         true,
         "Qw9' x",
         0600},
        {"no line break at the end",
         {"--user", "set", "Ustoz"},
         "oxiri'",
         "022",
         true,
         "oxiri'",
         0600},
        {"only the first line",
         {"--user", "set", "Ustoz"},
         "bir'\nikki\n",
         "022",
         true,
         "bir'",
         0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        const RunResult run = RunSinovAdmin(c.args, c.input, c.umask);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString file = c.perUser ? Settings.UserFile() : Settings.SystemFile(0);
        EXPECT_EQ(FileMode(file), c.mode);
        EXPECT_FALSE(QFile::exists(c.perUser ? Settings.SystemFile(0) : Settings.UserFile()));
        const QString content = ReadText(file);
        EXPECT_FALSE(content.contains(c.password)) << content.toStdString();
        const QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.value(admin_settings::kUsernameKey).toString(), kUser);
        const QString stored = written.value(admin_settings::kPasswordKey).toString();
        EXPECT_TRUE(data::isHashedPassword(stored)) << stored.toStdString();
        EXPECT_TRUE(data::verifyPassword(stored, c.password));
        EXPECT_FALSE(run.out.contains(c.password) || run.err.contains(c.password));
    }
}

TEST_F(SinovAdmin, KeepsTheOtherSettingsOfAnExistingFileAndGivesItItsMode) {
    const struct {
        const char* name;
        bool perUser;
        unsigned before, after;
    } cases[] = {
        {"per user, readable by the group", true, 0640, 0600},
        {"the installation's, readable by its owner only", false, 0600, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        const QString file = c.perUser ? Settings.UserFile() : Settings.SystemFile(0);
        WriteText(file, "[admin]\nusername=Eski\npassword=eski\n\n[boshqa]\nkalit=qiymat\n");
        ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), c.before), 0);
        const QStringList args =
            c.perUser ? QStringList{"--user", "set", "Yangi"} : QStringList{"set", "Yangi"};
        const RunResult run = RunSinovAdmin(args, "yangi\n", "022");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(FileMode(file), c.after);
        const QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.value(QStringLiteral("boshqa/kalit")).toString(),
                  QStringLiteral("qiymat"));
        EXPECT_EQ(written.value(admin_settings::kUsernameKey).toString(), QStringLiteral("Yangi"));
        EXPECT_TRUE(
            admin_settings::verifyAdministrator(QStringLiteral("Yangi"), QStringLiteral("yangi")));
        // Nothing but the file itself is left in its folder.
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("sinov.conf")});
    }
}

// A write that fails, or is cut short by the process dying, leaves the old file byte for byte.
TEST_F(SinovAdmin, AFailedWriteLeavesTheOldFileWhole) {
    // Long enough that the new file cannot be written within a 512-byte file size limit.
    std::string old = "[admin]\nusername=Eski\npassword=eski\n\n[boshqa]\n";
    for (int i = 0; i < 40; ++i) old += "kalit" + std::to_string(i) + "=qiymat qiymat qiymat\n";
    const struct {
        const char* name;
        const char* shell;   // run before sinov-admin
        bool asAnotherUser;  // nobody when run as root (whom permissions bind)
        bool folderReadOnly;
        const char* says;  // on stderr; null when the process dies
    } cases[] = {
        {"the folder takes no new file", "", true, true, "it is left as it was"},
        {"killed while writing the new file (file size limit)", "ulimit -c 0; ulimit -f 1; ", false,
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        const QString file = Settings.SystemFile(0);
        WriteText(file, old);
        const QString folder = QFileInfo(file).absolutePath();
        ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0666), 0);
        if (c.folderReadOnly) {
            ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0555), 0);
        }
        const RunResult run = RunSinovAdmin({"set", "Yangi"}, "yangi\n", "022", c.shell,
                                            c.asAnotherUser && ::geteuid() == 0);
        ::chmod(folder.toLocal8Bit().constData(), 0755);
        EXPECT_NE(run.exitCode, 0);
        if (c.says) {
            EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(file)) << run.err.toStdString();
        }
        EXPECT_EQ(ReadText(file).toStdString(), old);
        EXPECT_TRUE(
            admin_settings::verifyAdministrator(QStringLiteral("Eski"), QStringLiteral("eski")));
    }
}

TEST_F(SinovAdmin, ServerSetsAndClearsTheDatabaseServerBesideTheAdministrator) {
    const QString uri = QStringLiteral("postgresql://sinov.maktab.local/sinov");
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        QString stored;  // the setting afterwards; empty: none
    } steps[] = {
        {"set", {"server", uri}, 0, uri},
        {"a password in it is refused",
         {"server", "postgresql://ustoz:maxfiy@maktab/sinov"},
         1,
         uri},
        {"no URI", {"server"}, 2, uri},
        {"--none with a URI", {"server", "--none", uri}, 2, uri},
        {"cleared", {"server", "--none"}, 0, QString()},
    };
    Settings.Clear();
    ASSERT_EQ(RunSinovAdmin({"set", "Ustoz"}, "Parol'1\n", "022").exitCode, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const RunResult run = RunSinovAdmin(step.args, QByteArray(), "022");
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("maxfiy")));
        EXPECT_EQ(data::serverSetting({Settings.SystemFile(0), Settings.UserFile()}), step.stored);
        EXPECT_FALSE(ReadText(Settings.SystemFile(0)).contains(QStringLiteral("maxfiy")));
        // The administrator's settings stay as they were.
        EXPECT_EQ(QSettings(Settings.SystemFile(0), QSettings::IniFormat)
                      .value(admin_settings::kUsernameKey)
                      .toString(),
                  kUser);
    }
}

TEST_F(SinovAdmin, RefusesWhatItCannotDoAndSaysWhy) {
    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        int exitCode;
        const char* says;
    } cases[] = {
        {"empty password", {"set", "Ustoz"}, "\n", 1, "empty"},
        {"no input at all", {"--user", "set", "Ustoz"}, "", 1, "empty"},
        {"no command", {}, "p\n", 2, "usage"},
        {"unknown command", {"get", "Ustoz"}, "p\n", 2, "unknown command"},
        {"no user name", {"set"}, "p\n", 2, "USERNAME"},
        {"two user names", {"set", "a", "b"}, "p\n", 2, "USERNAME"},
        {"empty user name", {"set", ""}, "p\n", 2, "empty"},
        {"unknown option", {"--system", "set", "a"}, "p\n", 2, "unknown option"},
        {"show with more", {"show", "a"}, "", 2, "show takes nothing more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = RunSinovAdmin(c.args, c.input, "022");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(Settings.UserFile()));
        EXPECT_FALSE(QFile::exists(Settings.SystemFile(0)));
    }
    const RunResult help = RunSinovAdmin({"--help"}, "", "022");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("usage: sinov-admin [--user] set USERNAME")));
    EXPECT_TRUE(help.out.contains(Settings.UserFile()));
    EXPECT_TRUE(help.out.contains(Settings.SystemFile(0)));
    EXPECT_TRUE(help.out.contains(QStringLiteral("sinov-admin show")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("The installation's file wins")));

    Settings.Clear();
    WriteText(Settings.UserFile(), "[admin\nusername=x\n");
    const RunResult malformed = RunSinovAdmin({"--user", "set", "a"}, "p\n", "022");
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_TRUE(malformed.err.contains(
        Settings.UserFile() + " is not a settings file sinov can read; nothing was written"))
        << malformed.err.toStdString();
    EXPECT_EQ(ReadText(Settings.UserFile()), QStringLiteral("[admin\nusername=x\n"));
}

// show names the file in force and the user name, never the hash; --user set warns when the
// installation's file will win over what it writes.
TEST_F(SinovAdmin, ShowsTheFileInForceAndWarnsWhenAUsersOwnWillBeIgnored) {
    using Values = SettingsFolders::Values;
    const Values installation{{admin_settings::kUsernameKey, "A"},
                              {admin_settings::kPasswordKey, HashOf(kPassword)}};
    const Values own{{admin_settings::kUsernameKey, "B"},
                     {admin_settings::kPasswordKey, HashOf(kPassword)}};
    const struct {
        const char* name;
        Values system, user;
        int exitCode;
        QStringList out;  // show's lines, with {system} and {user} standing for the paths
        const char* err;  // show's complaint
    } cases[] = {
        {"the installation's only",
         installation,
         {},
         0,
         {"in force: {system} (the installation's file)", "administrator: A"},
         ""},
        {"a user's own only",
         {},
         own,
         0,
         {"in force: {user} (the per-user file)", "administrator: B"},
         ""},
        {"both",
         installation,
         own,
         0,
         {"in force: {system} (the installation's file)",
          "ignored: {user} (the installation sets the administrator)", "administrator: A"},
         ""},
        {"the installation's without a password",
         {installation[0]},
         own,
         1,
         {"in force: {system} (the installation's file)",
          "ignored: {user} (the installation sets the administrator)"},
         "setting admin/password is missing or empty in {system}"},
        {"neither", {}, {}, 1, {}, "settings admin/username and admin/password are missing"},
    };
    auto paths = [&](QString text) {
        return text.replace(QStringLiteral("{system}"), Settings.SystemFile(0))
            .replace(QStringLiteral("{user}"), Settings.UserFile());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        if (!c.system.empty()) Settings.Write(Settings.SystemFile(0), c.system);
        if (!c.user.empty()) Settings.Write(Settings.UserFile(), c.user);
        const RunResult show = RunSinovAdmin({"show"}, "", "022");
        EXPECT_EQ(show.exitCode, c.exitCode) << show.err.toStdString();
        QStringList expected;
        for (const QString& line : c.out) expected << paths(line);
        EXPECT_EQ(show.out.split(u'\n', Qt::SkipEmptyParts), expected);
        EXPECT_TRUE(show.err.contains(paths(QString::fromUtf8(c.err)))) << show.err.toStdString();
        EXPECT_FALSE(show.out.contains(HashOf(kPassword)) || show.err.contains(HashOf(kPassword)));

        const RunResult set = RunSinovAdmin({"--user", "set", "C"}, "p\n", "022");
        EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
        EXPECT_EQ(set.err.contains(QStringLiteral("warning: ") + Settings.SystemFile(0) +
                                   " sets the administrator and wins"),
                  !c.system.empty())
            << set.err.toStdString();
    }
}

TEST_F(SinovAdmin, AsksTwiceWithoutEchoOnATerminal) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        int exitCode;
    } cases[] = {
        {"the same twice", "Zq7'x: y", "Zq7'x: y", 0},
        {"two different", "Zq7'x: y", "Zq7'x: z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Clear();
        const RunResult run =
            RunSinovAdminOnTerminal({"--user", "set", "Ustoz"}, {c.first, c.second});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("Password again: "))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Zq7")))
            << "echoed: " << run.out.toStdString();
        EXPECT_EQ(QFile::exists(Settings.UserFile()), c.exitCode == 0);
        if (c.exitCode == 0) {
            EXPECT_TRUE(admin_settings::verifyAdministrator(kUser, QString::fromUtf8(c.first)));
        }
    }
}

// The bar of the whole feature: what the command writes, the dialog accepts.
}  // namespace
