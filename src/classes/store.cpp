/*
 * Reads and changes school classes, their members and the accounts behind them through TADOQuery
 * objects on one shared connection. Lists are loaded whole and then sorted, matched and filtered
 * in memory, so name rules such as ignored letter case live here and not in SQL. The methods that
 * change data do their checks first where they can, then write inside InOpenOrNewTransaction, and
 * report a mendable fault by throwing Refused. The class and member tables may be absent: reading
 * treats that as no classes, while adding creates them through needTables. Importing a list goes
 * further, planning each row and hashing all new passwords before it writes.
 */
#include "classes/store.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "classes/names.h"
#include "data/password.h"
#include "data/query.h"
#include "tables/tables.h"

namespace classes {

namespace {

namespace cls = tables::classes;
namespace mem = tables::members;

QString name(const char* n) {
    return QString::fromLatin1(n);
}

// Serves both ways: callers read it with AsInteger or AsString, and assign to it between Append or
// Edit and Post.
TFieldValue field(TADOQuery& query, const char* column) {
    return query.FieldValues[name(column)];
}

// `query` open on `table`'s rows whose `column` equals `value`; a null value matches none,
// which leaves the query ready to append without reading the table.
void openWhere(TADOQuery& query, TADOConnection& connection, const char* table,
               const char* column, const QVariant& value) {
    // One query object is reused for several statements, so it is closed before its connection or
    // text changes.
    query.Close();
    if (query.Connection() != &connection) query.setConnection(&connection);
    // Table and column become part of the SQL text, so they must be names fixed in the code; only
    // the value travels as a parameter. For "users" and "id" the text is SELECT * FROM users WHERE
    // id = :v.
    query.SQL.setText(QStringLiteral("SELECT * FROM %1 WHERE %2 = :v")
                          .arg(QLatin1StringView(table), QLatin1StringView(column)));
    query.Parameters.ParamByName(QStringLiteral("v")).Value = value;
    query.Open();
}

void openAll(TADOQuery& query, TADOConnection& connection, const char* table) {
    query.Close();
    if (query.Connection() != &connection) query.setConnection(&connection);
    query.SQL.setText(QStringLiteral("SELECT * FROM %1").arg(QLatin1StringView(table)));
    query.Open();
}

// Called inside the transaction of each change that may be the first one. A failure is a plain
// runtime_error and not Refused, since a teacher cannot mend it.
void needTables(TADOConnection& connection) {
    for (const char* t : {cls::table, mem::table}) {
        QString why;
        if (!connection.AddOwnTable(name(t), why)) throw std::runtime_error(why.toStdString());
    }
}

// The query must stand on a row of users. The password hash is left out, so an Account never
// carries it.
Account accountAt(TADOQuery& users) {
    return {field(users, "id").AsInteger(), field(users, "login").AsString(),
            field(users, "firstname").AsString(), field(users, "lastname").AsString()};
}

// Each name is compared in both directions, because two false answers from registerOrder mean
// equal names. Only then does the next key count, with the id last, so namesakes keep a fixed
// order.
bool byRegister(const Account& a, const Account& b) {
    if (registerOrder(a.lastName, b.lastName)) return true;
    if (registerOrder(b.lastName, a.lastName)) return false;
    if (registerOrder(a.firstName, b.firstName)) return true;
    if (registerOrder(b.firstName, a.firstName)) return false;
    return a.id < b.id;
}

// Outer spaces and letter case are ignored, so " 7-a" equals "7-A"; spaces inside the text still
// count.
bool sameText(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Hashes on every core: a school's list is a thousand Argon2id hashes.
std::vector<QString> hashAll(const std::vector<QString>& passwords) {
    // Sized in advance, so each thread writes its own element and the vector never moves while
    // they run.
    std::vector<QString> out(passwords.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        try {
            // The atomic increment hands each index to one thread only, so the results keep the
            // order of the passwords whichever thread finishes first.
            for (std::size_t i; (i = next++) < passwords.size();)
                out[i] = data::hashPassword(passwords[i], data::HashCost::Drawn);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // the caller. Only the first is kept, and moving next to the end stops the other
            // threads after the hash they are on.
            const std::lock_guard lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = passwords.size();
        }
    };
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works too, hence one helper fewer: 8 cores and 3 passwords give min(8, 3)
    // - 1 = 2 helpers. An empty list subtracts nothing, as 0 - 1 would wrap to a huge unsigned
    // count.
    const auto helpers = std::min<std::size_t>(cores, passwords.size()) - (passwords.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    // Once all threads are joined, failure and out can be read without the lock.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return out;
}

QString problemsText(const std::vector<bank::Problem>& problems) {
    QStringList lines;
    for (const bank::Problem& p : problems) lines << p.toString();
    return lines.join(u'\n');
}

}  // namespace

QString Account::fullName() const {
    // The outer trim drops the joining space when either name is empty.
    return (lastName.trimmed() + u' ' + firstName.trimmed()).trimmed();
}

// Walks both strings with separate positions, since runs of digits equal in value can differ in
// length. "7-A" comes before "10-A" because the run "7" is shorter than "10", though '7' is
// greater than '1' as a character.
bool registerOrder(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0') x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0') y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            // Runs of equal length without leading zeros order the same as text and as numbers, so
            // no conversion is needed and a long run cannot overflow.
            if (const int c = x.compare(y); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar p = a[i].toCaseFolded(), q = b[j].toCaseFolded();
        if (p != q) return p < q;
        ++i;
        ++j;
    }
    // One string has ended, and the one with nothing left comes first. What remains is compared
    // and not the whole lengths, because "007" and "7" are used up at positions 3 and 1.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Here the names differ at most in letter case or leading zeros. The plain comparison still
    // gives them a fixed order, "07" before "7", and answers false both ways only for identical
    // strings.
    return a < b;
}

std::vector<Class> Store::classes() {
    std::vector<Class> out;
    // Reading must not create the table, so its absence is an empty list.
    if (!connection_.HasTable(name(cls::table))) return out;
    TADOQuery q;
    openAll(q, connection_, cls::table);
    for (q.First(); !q.Eof(); q.Next())
        out.push_back({field(q, cls::id).AsInteger(), field(q, cls::name).AsString()});
    std::sort(out.begin(), out.end(),
              [](const Class& a, const Class& b) { return registerOrder(a.name, b.name); });
    return out;
}

std::optional<Class> Store::find(const QString& wanted) {
    // Compared in memory so that the match follows sameText, the same rule checkName uses to
    // refuse a duplicate.
    for (Class& c : classes())
        if (sameText(c.name, wanted)) return c;
    return std::nullopt;
}

// Expects a name already trimmed, so one made only of spaces arrives here empty. `except` is the
// class being renamed, which may keep its own name or change just its letter case, as from "7-a"
// to "7-A". With nullopt the id comparison holds for every class, so none is skipped.
void Store::checkName(const QString& n, std::optional<qint32> except) {
    if (n.isEmpty()) throw Refused(tr("Sinf nomini yozing"));
    if (n.size() > cls::nameLength)
        throw Refused(tr("Sinf nomi %1 belgidan uzun bo'lmasin").arg(cls::nameLength));
    for (const Class& c : classes())
        if (c.id != except && sameText(c.name, n))
            throw Refused(tr("\"%1\" sinfi bor").arg(c.name));
}

Class Store::add(const QString& typed) {
    const QString n = typed.trimmed();
    // Checked before the transaction, so a refused name does not cause the tables to be added.
    checkName(n, std::nullopt);
    Class made{0, n};
    InOpenOrNewTransaction(connection_, [&] {
        needTables(connection_);
        TADOQuery q;
        // The null value opens the query on no rows, just to append one.
        openWhere(q, connection_, cls::table, cls::id, QVariant::fromValue(nullptr));
        q.Append();
        field(q, cls::name) = n;
        q.Post();
        // The id is known only after Post, when it is read back from the new row.
        made.id = field(q, cls::id).AsInteger();
    });
    return made;
}

void Store::rename(qint32 classId, const QString& typed) {
    const QString n = typed.trimmed();
    checkName(n, classId);
    InOpenOrNewTransaction(connection_, [&] {
        TADOQuery q;
        openWhere(q, connection_, cls::table, cls::id, classId);
        // The class may have been removed since the caller read its id.
        if (q.Eof()) throw Refused(tr("Bu sinf endi yo'q"));
        q.Edit();
        field(q, cls::name) = n;
        q.Post();
    });
}

void Store::remove(qint32 classId) {
    if (!connection_.HasTable(name(cls::table))) return;
    InOpenOrNewTransaction(connection_, [&] {
        TADOQuery q;
        // The member table is checked apart from the class table, as either may be missing.
        if (connection_.HasTable(name(mem::table))) {
            // Members go before their class, so no member row is left naming a class that is gone.
            // Delete itself moves on to the next row, which is why the loop has no Next.
            openWhere(q, connection_, mem::table, mem::classId, classId);
            while (!q.Eof()) q.Delete();
        }
        openWhere(q, connection_, cls::table, cls::id, classId);
        while (!q.Eof()) q.Delete();
    });
}

std::vector<Account> Store::accounts() {
    std::vector<Account> out;
    TADOQuery q;
    // The users table is expected to exist, so unlike the class tables it is not checked for.
    openAll(q, connection_, "users");
    for (q.First(); !q.Eof(); q.Next()) out.push_back(accountAt(q));
    std::sort(out.begin(), out.end(), byRegister);
    return out;
}

// Member rows hold only ids, so the names come from accounts(), and filtering that sorted list
// keeps its order. An id whose account no longer exists is left out without an error.
std::vector<Account> Store::members(qint32 classId) {
    std::vector<Account> out;
    if (!connection_.HasTable(name(mem::table))) return out;
    TADOQuery q;
    openWhere(q, connection_, mem::table, mem::classId, classId);
    QSet<qint32> ids;
    for (q.First(); !q.Eof(); q.Next()) ids.insert(field(q, mem::userId).AsInteger());
    // An empty class needs no reading of the whole users table.
    if (ids.isEmpty()) return out;
    for (Account& a : accounts())
        if (ids.contains(a.id)) out.push_back(std::move(a));
    return out;
}

void Store::addMembers(qint32 classId, const std::vector<qint32>& userIds) {
    // Every id is checked before anything is written, so one unknown account refuses the whole
    // call.
    QSet<qint32> known;
    for (const Account& a : accounts()) known.insert(a.id);
    for (qint32 id : userIds)
        if (!known.contains(id)) throw Refused(tr("Bu o'quvchi endi yo'q"));
    InOpenOrNewTransaction(connection_, [&] {
        needTables(connection_);
        TADOQuery q;
        openWhere(q, connection_, cls::table, cls::id, classId);
        if (q.Eof()) throw Refused(tr("Bu sinf endi yo'q"));
        openWhere(q, connection_, mem::table, mem::classId, classId);
        // Starts with the ids already in the class and grows with each row added, so an id given
        // twice in userIds is stored once.
        QSet<qint32> in;
        for (q.First(); !q.Eof(); q.Next()) in.insert(field(q, mem::userId).AsInteger());
        for (qint32 id : userIds) {
            if (in.contains(id)) continue;
            in.insert(id);
            q.Append();
            field(q, mem::classId) = classId;
            field(q, mem::userId) = id;
            q.Post();
        }
    });
}

void Store::removeMembers(qint32 classId, const std::vector<qint32>& userIds) {
    if (!connection_.HasTable(name(mem::table))) return;
    const QSet<qint32> gone(userIds.begin(), userIds.end());
    InOpenOrNewTransaction(connection_, [&] {
        TADOQuery q;
        openWhere(q, connection_, mem::table, mem::classId, classId);
        q.First();
        // Delete already moves to the next row, so Next is called only for a row that stays;
        // calling it after both would skip the row following each deleted one.
        while (!q.Eof()) {
            if (gone.contains(field(q, mem::userId).AsInteger()))
                q.Delete();
            else
                q.Next();
        }
    });
}

// Works in stages: collect every problem and refuse them together, decide for each student between
// an existing account and a new one, hash the new passwords, then write it all in one transaction.
// Nothing is written before the last stage.
Imported Store::import(qint32 classId, const ClassList& list) {
    std::vector<bank::Problem> problems = list.problems;
    const std::vector<Account> all = accounts();
    QHash<QString, const Account*> byLogin;
    // The pointers here and in the plan lead into `all`, which must stay unchanged until the
    // import ends. Keys are in lower case, so logins match whatever their letter case.
    for (const Account& a : all) byLogin.insert(a.login.toLower(), &a);
    QSet<qint32> inClass;
    for (const Account& a : members(classId)) inClass.insert(a.id);

    // Who each listed student is: an account there already, or one to make.
    struct Planned {
        const ListedStudent* listed;
        const Account* existing;
        QString login;
    };
    std::vector<Planned> plan;
    // Holds the logins of all accounts and, after the first loop, those the list gives. That loop
    // must finish before any login is made up, or an early student could get one that a later row
    // asks for.
    QSet<QString> taken;
    for (const Account& a : all) taken.insert(a.login.toLower());
    for (const ListedStudent& s : list.students) {
        if (s.login.isEmpty()) continue;
        if (const Account* a = byLogin.value(s.login.toLower())) {
            // A login that exists must belong to a student of the same name; otherwise the row
            // would put someone else's account into the class.
            if (!sameText(a->lastName, s.lastName) || !sameText(a->firstName, s.firstName))
                problems.push_back(
                    {s.line, tr("\"%1\" logini boshqa o'quvchiniki: %2").arg(s.login, a->fullName())});
        }
        taken.insert(s.login.toLower());
    }
    if (!problems.empty()) {
        // The list's own problems come first and the login ones were added behind them, so sorting
        // puts the message in the order of the rows.
        std::sort(problems.begin(), problems.end(),
                  [](const bank::Problem& a, const bank::Problem& b) { return a.line < b.line; });
        throw Refused(tr("Ro'yxat saqlanmadi:\n%1").arg(problemsText(problems)));
    }
    for (const ListedStudent& s : list.students) {
        if (!s.login.isEmpty()) {
            // The account pointer is null when no account has this login, and the row then makes
            // one with it.
            plan.push_back({&s, byLogin.value(s.login.toLower()), s.login});
            continue;
        }
        // Without a login a student is matched by name within this class only, since the same name
        // in another class may be a different person. This lets a list be imported again without
        // doubling its students.
        const Account* same = nullptr;
        for (const Account& a : all)
            if (inClass.contains(a.id) && sameText(a.lastName, s.lastName) &&
                sameText(a.firstName, s.firstName))
                same = &a;
        if (same) {
            plan.push_back({&s, same, same->login});
            continue;
        }
        QString base = loginBase(s.firstName, s.lastName);
        if (base.isEmpty()) base = QStringLiteral("oquvchi");
        const QString login = uniqueLogin(base, taken);
        // Recorded at once, so the next new student with the same name is checked against it.
        taken.insert(login.toLower());
        plan.push_back({&s, nullptr, login});
    }

    // Holds one password for each planned row without an account, in plan order. `made` below
    // steps through it in the same way: for rows new, existing, new there are two passwords, and
    // the third row takes index 1.
    std::vector<QString> passwords;
    for (const Planned& p : plan)
        if (!p.existing) passwords.push_back(data::newPassword());
    // Hashing is slow by design, so it is done before this method's transaction begins.
    const std::vector<QString> hashes = hashAll(passwords);

    Imported out;
    InOpenOrNewTransaction(connection_, [&] {
        needTables(connection_);
        TADOQuery cls;
        // The local query hides the namespace alias of the same name, but lookup before :: ignores
        // variables, so cls::table still means the constant.
        openWhere(cls, connection_, cls::table, cls::id, classId);
        if (cls.Eof()) throw Refused(tr("Bu sinf endi yo'q"));
        TADOQuery users, members;
        openWhere(users, connection_, "users", "id", QVariant::fromValue(nullptr));
        openWhere(members, connection_, mem::table, mem::classId, QVariant::fromValue(nullptr));
        std::size_t made = 0;
        for (const Planned& p : plan) {
            Account a;
            if (p.existing) {
                a = *p.existing;
                // Reported as joined even when the account was in the class before.
                out.joined.push_back(a);
            } else {
                users.Append();
                field(users, "login") = p.login;
                field(users, "parol") = hashes[made];
                field(users, "firstname") = p.listed->firstName;
                field(users, "lastname") = p.listed->lastName;
                field(users, "pochta") = QString();
                users.Post();
                a = {field(users, "id").AsInteger(), p.login, p.listed->firstName,
                     p.listed->lastName};
                out.made.push_back({a, passwords[made]});
                ++made;
            }
            // An account that two rows lead to, or one already in the class, gets no second member
            // row.
            if (inClass.contains(a.id)) continue;
            inClass.insert(a.id);
            members.Append();
            field(members, mem::classId) = classId;
            field(members, mem::userId) = a.id;
            members.Post();
        }
    });
    return out;
}

// Ids, passwords, hashes and results share one index, which keeps the order given. Hashing is
// finished before the first row is changed.
std::vector<Issued> Store::newPasswords(const std::vector<qint32>& userIds) {
    std::vector<QString> passwords;
    for (std::size_t i = 0; i < userIds.size(); ++i) passwords.push_back(data::newPassword());
    const std::vector<QString> hashes = hashAll(passwords);
    std::vector<Issued> out;
    InOpenOrNewTransaction(connection_, [&] {
        TADOQuery users;
        for (std::size_t i = 0; i < userIds.size(); ++i) {
            openWhere(users, connection_, "users", "id", userIds[i]);
            // One missing account ends the whole call, and no passwords are returned.
            if (users.Eof()) throw Refused(tr("Bu o'quvchi endi yo'q"));
            users.Edit();
            field(users, "parol") = hashes[i];
            users.Post();
            // The query still stands on the posted row, so the account is read from it without
            // opening it again.
            out.push_back({accountAt(users), passwords[i]});
        }
    });
    return out;
}

}  // namespace classes
