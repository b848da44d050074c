// sinov-db's `classes` commands: the classes listed and added, a class list read with the
// question bank's readers and stored by classes::Store, and the passwords it makes printed on
// login slips. A new password exists only on its slip, so the store's write is taken back when
// the slips cannot be written after it: an account nobody can sign in to is never left behind.
#include "classes_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "bank/bank.h"
#include "classes/class_list.h"
#include "classes/store.h"
#include "data/connection.h"
#include "data/query.h"
#include "open_location.h"
#include "tables/tables.h"
#ifdef SINOV_CLASSES_SLIPS
#include <QGuiApplication>

#include "classes/slips.h"
#endif

namespace {

const char* kUsage =
    "usage: sinov-db classes FILE|SERVER list [CLASS]\n"
    "       sinov-db classes FILE|SERVER add CLASS\n"
    "       sinov-db classes FILE|SERVER import CLASS LIST [--encoding E] [--slips OUT.pdf]\n"
    "       sinov-db classes FILE|SERVER passwords CLASS [LOGIN...] --slips OUT.pdf\n"
    "LIST is an .xlsx (its first sheet) or CSV file: last name, first name and, if chosen, a\n"
    "login, one student a row. New passwords are printed on the login slips alone, so --slips\n"
    "is needed whenever accounts are made. Encodings: utf-8, utf-16, cp1251, cp1252, cp1254.\n";

QString tr(const char* text) {
    return QCoreApplication::translate("classes", text);
}

void say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void print(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
}

struct Options {
    std::vector<QString> args;  // FILE or SERVER, the subcommand, its operands
    QString slips;
    bank::Encoding encoding = bank::Encoding::Auto;
};

int noClass(const QString& name) {
    say(tr("\"%1\" degan sinf yo'q").arg(name));
    return 1;
}

// Why the slips could not be written at `path`, found before anything is stored (a missing or
// read-only folder, a read-only file), or nothing. The same check as the slips' own writing.
std::optional<QString> cannotWrite(const QString& path) {
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
    probe.cancelWriting();
    return std::nullopt;
}

bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// How many accounts importing `list` would make, as the store decides it: a student whose
// login is taken is that account, one without a login is the class's student of that name if
// there is one. Counted first, so that a missing --slips is refused before anything is stored.
int accountsToMake(classes::Store& store, const classes::ClassList& list,
                   const std::vector<classes::Account>& inClass) {
    QSet<QString> logins;
    for (const classes::Account& a : store.accounts()) logins.insert(a.login.toLower());
    int made = 0;
    for (const classes::ListedStudent& s : list.students) {
        if (!s.login.isEmpty()) {
            made += !logins.contains(s.login.toLower());
            continue;
        }
        made += std::none_of(inClass.begin(), inClass.end(), [&](const classes::Account& a) {
            return sameName(a.lastName, s.lastName) && sameName(a.firstName, s.firstName);
        });
    }
    return made;
}

QString slipsNeeded(int accounts) {
#ifdef SINOV_CLASSES_SLIPS
    return tr("%1 ta yangi hisob ochiladi, ularning parollari faqat login varaqalarida bo'ladi: "
              "--slips VARAQALAR.pdf bilan qayta bering. Hech narsa saqlanmadi")
        .arg(accounts);
#else
    return tr("%1 ta yangi hisob ochiladi, lekin bu sinov-db login varaqalarini yoza olmaydi "
              "(uning Qt'ida PDF yozuvchisi yo'q). Hech narsa saqlanmadi")
        .arg(accounts);
#endif
}

void openWhere(TADOQuery& query, const char* table, const char* column, const QVariant& value) {
    query.Close();
    query.SQL.setText(QStringLiteral("SELECT * FROM %1 WHERE %2 = :v")
                          .arg(QLatin1StringView(table), QLatin1StringView(column)));
    query.Parameters.ParamByName(QStringLiteral("v")).Value = value;
    query.Open();
}

// Takes back what an import stored: the accounts it made, the students it put in the class,
// and the class itself where this command added it. One write, as the import was.
void undoImport(TADOConnection& connection, const classes::Class& target, bool classAdded,
                const classes::Imported& imported, const std::vector<classes::Account>& before) {
    namespace mem = tables::members;
    QSet<qint32> added, were;
    for (const classes::Account& a : before) were.insert(a.id);
    for (const classes::Issued& i : imported.made) added.insert(i.account.id);
    for (const classes::Account& a : imported.joined)
        if (!were.contains(a.id)) added.insert(a.id);
    InTransaction(connection, [&] {
        TADOQuery q;
        q.setConnection(&connection);
        openWhere(q, mem::table, mem::classId, target.id);
        while (!q.Eof()) {
            if (classAdded || added.contains(q.FieldValues[QLatin1String(mem::userId)].AsInteger()))
                q.Delete();
            else
                q.Next();
        }
        if (classAdded) {
            openWhere(q, tables::classes::table, tables::classes::id, target.id);
            while (!q.Eof()) q.Delete();
        }
        for (const classes::Issued& i : imported.made) {
            openWhere(q, "users", "id", i.account.id);
            while (!q.Eof()) q.Delete();
        }
    });
}

#ifdef SINOV_CLASSES_SLIPS
void writeSlips(const QString& path, const QString& className,
                const std::vector<classes::Issued>& issued) {
    std::vector<classes::Slip> slips;
    for (const classes::Issued& i : issued)
        slips.push_back({i.account.fullName(), i.account.login, i.password});
    classes::writeSlips(path, tr("%1 sinf").arg(className), slips);
    // Qt's save file takes a full disk's short write for success (Qt 6.4): the slips count as
    // written only when the file ends as a whole PDF does.
    QFile written(path);
    const bool whole = written.open(QIODevice::ReadOnly) &&
                       written.seek(std::max<qint64>(0, written.size() - 64)) &&
                       written.readAll().trimmed().endsWith("%%EOF");
    written.close();
    if (!whole) {
        QFile::remove(path);
        throw std::runtime_error(tr("Varaqalar \"%1\" fayliga to'liq yozilmadi (disk to'lganmi?)")
                                     .arg(path)
                                     .toStdString());
    }
}
#else
void writeSlips(const QString&, const QString&, const std::vector<classes::Issued>&) {
    throw std::logic_error("no slips in this build");
}
#endif

// The command that gives the students of `className` new passwords on slips at `slips`, for
// a message that must tell the teacher how to mend things.
QString passwordsCommand(const Options& o, const QString& className) {
    return QStringLiteral("sinov-db classes \"%1\" passwords \"%2\" --slips \"%3\"")
        .arg(o.args[0], className, o.slips);
}

int listClasses(classes::Store& store, const Options& o) {
    if (o.args.size() == 2) {
        for (const classes::Class& c : store.classes())
            print(QStringLiteral("%1\t%2").arg(c.name).arg(store.members(c.id).size()));
        return 0;
    }
    const std::optional<classes::Class> c = store.find(o.args[2]);
    if (!c) return noClass(o.args[2]);
    for (const classes::Account& a : store.members(c->id)) print(a.fullName() + u'\t' + a.login);
    return 0;
}

int addClass(classes::Store& store, const Options& o) {
    const classes::Class c = store.add(o.args[2]);
    say(tr("\"%1\" sinfi qo'shildi").arg(c.name));
    return 0;
}

int importList(TADOConnection& connection, const Options& o) {
    const QString& path = o.args[3];
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return 1;
    }
    bank::Rows rows;
    try {
        rows = bank::readRows(file.readAll(), o.encoding);
    } catch (const bank::Error& e) {
        say(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
        return 1;
    }
    const classes::ClassList list = classes::readClassList(rows.rows);
    std::vector<bank::Problem> problems = rows.problems;
    problems.insert(problems.end(), list.problems.begin(), list.problems.end());
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const bank::Problem& a, const bank::Problem& b) { return a.line < b.line; });
    for (const bank::Problem& p : problems) say(QStringLiteral("%1: %2").arg(path, p.toString()));
    if (!problems.empty()) {
        say(tr("Hech narsa saqlanmadi: ro'yxatda %1 ta xato bor").arg(problems.size()));
        return 1;
    }
    if (list.students.empty()) {
        say(QStringLiteral("%1: %2").arg(path, tr("ro'yxatda o'quvchi yo'q")));
        return 1;
    }

    sinov::openLocation(connection, o.args[0]);
    classes::Store store(connection);
    // "7-a" is the class "7-A" when there is one; a name no class has adds the class.
    const std::optional<classes::Class> known = store.find(o.args[2]);
    const std::vector<classes::Account> before =
        known ? store.members(known->id) : std::vector<classes::Account>();
    if (const int made = accountsToMake(store, list, before); made > 0 && o.slips.isEmpty()) {
        say(slipsNeeded(made));
        return 2;
    }
    if (!o.slips.isEmpty()) {
        if (const auto why = cannotWrite(o.slips)) {
            say(tr("Varaqalar \"%1\" fayliga yozilmaydi: %2. Hech narsa saqlanmadi")
                    .arg(o.slips, *why));
            return 1;
        }
    }

    const classes::Class target = known ? *known : store.add(o.args[2]);
    classes::Imported imported;
    const auto dropAdded = [&] {
        if (known) return;
        try {
            store.remove(target.id);
        } catch (const std::exception&) {
            // An empty class left behind; the fault that matters is the one going on.
        }
    };
    try {
        imported = store.import(target.id, list);
    } catch (const classes::Refused& refused) {
        dropAdded();
        // The faults the store finds are the list's rows: named with the file as above.
        static const QRegularExpression row(QStringLiteral("^\\d+-"));
        for (const QString& line : refused.message().split(u'\n'))
            say(row.match(line).hasMatch() ? QStringLiteral("%1: %2").arg(path, line) : line);
        return 1;
    } catch (...) {
        dropAdded();
        throw;
    }

    if (!imported.made.empty()) {
        try {
            if (o.slips.isEmpty())
                throw std::runtime_error(slipsNeeded(int(imported.made.size())).toStdString());
            writeSlips(o.slips, target.name, imported.made);
        } catch (const std::exception& e) {
            say(QString::fromUtf8(e.what()));
            try {
                undoImport(connection, target, !known, imported, before);
            } catch (const std::exception& undo) {
                say(QString::fromUtf8(undo.what()));
                say(tr("DIQQAT: %1 ta yangi hisob saqlandi, lekin ularning parollari hech qayerda "
                       "yozilmadi. Ularga yangi parol bering: %2")
                        .arg(imported.made.size())
                        .arg(passwordsCommand(o, target.name)));
                return 1;
            }
            say(tr("Hech narsa saqlanmadi"));
            return o.slips.isEmpty() ? 2 : 1;
        }
    }
    if (!known) say(tr("Yangi \"%1\" sinfi qo'shildi").arg(target.name));
    say(tr("\"%1\" sinfi: %2 ta yangi hisob ochildi, %3 ta o'quvchining hisobi avvaldan bor edi")
            .arg(target.name)
            .arg(imported.made.size())
            .arg(imported.joined.size()));
    if (!imported.made.empty())
        say(tr("Login varaqalari: %1").arg(o.slips));
    else if (!o.slips.isEmpty())
        say(tr("Yangi parol yo'q: %1 yozilmadi").arg(o.slips));
    return 0;
}

int givePasswords(TADOConnection& connection, const Options& o) {
    sinov::openLocation(connection, o.args[0]);
    classes::Store store(connection);
    const std::optional<classes::Class> c = store.find(o.args[2]);
    if (!c) return noClass(o.args[2]);
    const std::vector<classes::Account> members = store.members(c->id);
    std::vector<qint32> ids;
    if (o.args.size() == 3) {
        for (const classes::Account& a : members) ids.push_back(a.id);
    } else {
        bool unknown = false;
        for (std::size_t i = 3; i < o.args.size(); ++i) {
            const auto a = std::find_if(members.begin(), members.end(), [&](const auto& m) {
                return m.login.compare(o.args[i], Qt::CaseInsensitive) == 0;
            });
            if (a == members.end()) {
                say(tr("\"%1\" sinfida \"%2\" loginli o'quvchi yo'q").arg(c->name, o.args[i]));
                unknown = true;
            } else if (std::find(ids.begin(), ids.end(), a->id) == ids.end()) {
                ids.push_back(a->id);
            }
        }
        if (unknown) return 1;
    }
    if (ids.empty()) {
        say(tr("\"%1\" sinfida o'quvchi yo'q").arg(c->name));
        return 1;
    }
    if (const auto why = cannotWrite(o.slips)) {
        say(tr("Varaqalar \"%1\" fayliga yozilmaydi: %2. Hech narsa o'zgarmadi")
                .arg(o.slips, *why));
        return 1;
    }

    // The passwords as they were, put back should the slips fail.
    QHash<qint32, QVariant> old;
    {
        TADOQuery q;
        q.setConnection(&connection);
        for (qint32 id : ids) {
            openWhere(q, "users", "id", id);
            if (!q.Eof()) old.insert(id, q.FieldValues[QStringLiteral("parol")].AsVariant());
        }
    }
    const std::vector<classes::Issued> issued = store.newPasswords(ids);
    try {
        writeSlips(o.slips, c->name, issued);
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
        try {
            InTransaction(connection, [&] {
                TADOQuery q;
                q.setConnection(&connection);
                for (auto it = old.cbegin(); it != old.cend(); ++it) {
                    openWhere(q, "users", "id", it.key());
                    if (q.Eof()) continue;
                    q.Edit();
                    q.FieldValues[QStringLiteral("parol")] = it.value();
                    q.Post();
                }
            });
        } catch (const std::exception& undo) {
            say(QString::fromUtf8(undo.what()));
            say(tr("DIQQAT: %1 ta o'quvchining paroli o'zgardi, lekin yangilari hech qayerda "
                   "yozilmadi. Ularga qaytadan parol bering: %2")
                    .arg(issued.size())
                    .arg(passwordsCommand(o, c->name)));
            return 1;
        }
        say(tr("Parollar o'zgarmadi"));
        return 1;
    }
    say(tr("\"%1\" sinfidagi %2 ta o'quvchiga yangi parol berildi; login varaqalari: %3")
            .arg(c->name)
            .arg(issued.size())
            .arg(o.slips));
    return 0;
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

namespace sinov {

int classesCommand(int argc, char** argv) {
    Options o;
    // argv: sinov-db classes FILE SUBCOMMAND ..., as sinov-db was called.
    int i = 1;
    if (i < argc && !std::strcmp(argv[i], "classes")) ++i;
    for (; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        if (arg == u"--slips" || arg == u"--encoding") {
            if (i + 1 >= argc) return usage();
            const QString value = QString::fromUtf8(argv[++i]);
            if (arg == u"--slips") {
                if (value.isEmpty() || !o.slips.isEmpty()) return usage();
                o.slips = value;
            } else if (const auto e = bank::encodingFromName(value)) {
                o.encoding = *e;
            } else {
                say(QStringLiteral("sinov-db: unknown --encoding %1").arg(value));
                return usage();
            }
        } else if (arg == u"--help" || arg == u"-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.startsWith(u"--")) {
            say(QStringLiteral("sinov-db: unknown option %1").arg(arg));
            return usage();
        } else {
            o.args.push_back(arg);
        }
    }
    const std::size_t n = o.args.size();
    const QString sub = n >= 2 ? o.args[1] : QString();
    const bool list = sub == u"list" && (n == 2 || n == 3), add = sub == u"add" && n == 3,
               import = sub == u"import" && n == 4, passwords = sub == u"passwords" && n >= 3;
    const bool writesSlips = import || passwords;
    if (!(list || add || import || passwords) || (!writesSlips && !o.slips.isEmpty()) ||
        (!import && o.encoding != bank::Encoding::Auto))
        return usage();
    if (passwords && o.slips.isEmpty()) {
        say(tr("Yangi parollar faqat login varaqalarida bo'ladi: --slips VARAQALAR.pdf bering"));
        return 2;
    }
#ifndef SINOV_CLASSES_SLIPS
    if (!o.slips.isEmpty()) {
        say(tr("Bu sinov-db login varaqalarini yoza olmaydi: uning Qt'ida PDF yozuvchisi yo'q"));
        return 1;
    }
#endif

    // Qt's own notes (no XDG_RUNTIME_DIR, the platform's) are not the teacher's business: what
    // goes wrong here is an exception with a message.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) say(text);
    });
    // The slips are drawn with Qt Gui; no window is shown, so no display is needed.
#ifdef SINOV_CLASSES_SLIPS
    std::optional<QGuiApplication> gui;
#endif
    std::optional<QCoreApplication> core;
    if (!QCoreApplication::instance()) {
#ifdef SINOV_CLASSES_SLIPS
        if (!o.slips.isEmpty()) {
#ifndef _WIN32
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
            gui.emplace(argc, argv);
        }
#endif
        if (!QCoreApplication::instance()) core.emplace(argc, argv);
    }
    try {
        TADOConnection connection;
        if (import) return importList(connection, o);
        if (passwords) return givePasswords(connection, o);
        sinov::openLocation(connection, o.args[0]);
        classes::Store store(connection);
        return list ? listClasses(store, o) : addClass(store, o);
    } catch (const classes::Refused& refused) {
        std::fflush(stdout);
        say(refused.message());
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        say(QStringLiteral("sinov-db: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

}  // namespace sinov
