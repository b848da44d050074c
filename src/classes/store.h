// A school's classes as the database keeps them (sinov_classes, sinov_members), and the
// accounts a class list makes. Every change is one transaction (the caller's, when one is open):
// a class list is stored whole or not at all. The tables are added to a file that has none on the first change; a database
// without them simply has no classes.
//
// Faults a teacher can mend (an empty or taken name, a list's faulty rows) are thrown as
// classes::Refused with a message for the window; what the database throws goes on as it is.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <stdexcept>
#include <vector>

#include "classes/class_list.h"
#include "data/connection.h"

namespace classes {

class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct Class {
    qint32 id = 0;
    QString name;
};

struct Account {
    qint32 id = 0;
    QString login;
    QString firstName;
    QString lastName;
    // "Familiya Ism", as a class register lists a student.
    QString fullName() const;
};

// A new password, shown once on a slip: the database keeps only its hash.
struct Issued {
    Account account;
    QString password;
};

// What importing a list did: accounts made (with their passwords), and accounts the list named
// that were there already (by their login, or by name within the class), now in the class.
struct Imported {
    std::vector<Issued> made;
    std::vector<Account> joined;
};

class Store {
    Q_DECLARE_TR_FUNCTIONS(classes::Store)

public:
    explicit Store(TADOConnection& connection) : connection_(connection) {}

    // The classes, by name (digits in number order, "7-A" before "10-A"); none where the
    // database has no table for them.
    std::vector<Class> classes();
    // The class called `name`, letter case ignored, or none.
    std::optional<Class> find(const QString& name);

    // Refused for an empty name, one of more than 64 characters, or one another class has
    // (letter case ignored). Returns the new class.
    Class add(const QString& name);
    void rename(qint32 classId, const QString& name);
    // The class and who was in it; accounts and results stay.
    void remove(qint32 classId);

    // Every account, by last name then first name.
    std::vector<Account> accounts();
    // The class's students, by last name then first name.
    std::vector<Account> members(qint32 classId);
    // Adds those not in the class yet; unknown accounts are refused.
    void addMembers(qint32 classId, const std::vector<qint32>& userIds);
    void removeMembers(qint32 classId, const std::vector<qint32>& userIds);

    // Stores a class list in the class: an account for each student without one, with a login
    // made from the name (or the list's own) and a new password, and every student in the
    // class. Refused, naming the rows, when the list has faults or names a login another
    // student has.
    Imported import(qint32 classId, const ClassList& list);

    // A new password for each of the accounts, in the order given.
    std::vector<Issued> newPasswords(const std::vector<qint32>& userIds);

private:
    TADOConnection& connection_;
    void checkName(const QString& name, std::optional<qint32> except);
};

// Orders names as a register does: letter case ignored, a run of digits by its number.
bool registerOrder(const QString& a, const QString& b);

}  // namespace classes
