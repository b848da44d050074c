// The administration window's "Sinflar" tab: a school's classes ("7-A") and who is in them.
// Left, the classes, made, renamed and deleted by the name typed below them; in the middle, the
// chosen class's students; right, every registered account not in it, found by name or login,
// to add. A class list (.xlsx or CSV) makes the accounts its students lack and puts them all in
// the class; their passwords, and new ones given to chosen students, exist only on the login
// slips saved as PDF.
//
// Deleting a class takes away the class and its membership alone: accounts and results stay.
// A build without the slips' PDF writer (SINOV_SLIPS unset) makes no account or password, as
// nothing could show them.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "classes/store.h"
#include "data/connection.h"

class TTabItem;

class TClassesTab : public QWidget {
    // Its texts are the administration window's, looked up in that window's context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // Builds the tab's controls into `page`; `connection` gives the connection the window works
    // over at the moment of each operation.
    TClassesTab(TTabItem* page, std::function<TADOConnection*()> connection);
    ~TClassesTab() override;

    QListWidget* ClassList;         // the classes; the chosen one's students in Members
    QLineEdit* NameEdit;            // a new class's name, or the chosen one's new name
    QPushButton* AddClassButton;    // "Yangi sinf"
    QPushButton* RenameButton;      // "Nomini o'zgartirish"
    QPushButton* DeleteButton;      // "O'chirish"
    QLabel* MembersLabel;           // the chosen class and how many are in it
    QTableWidget* Members;          // Familiya, Ism, Login
    QPushButton* RemoveButton;      // "Olib tashlash"
    QPushButton* PasswordsButton;   // "Parolni yangilash"
    QPushButton* ImportButton;      // "Ro'yxatdan yuklash"
    QLineEdit* SearchEdit;          // narrows Accounts to a name or login
    QListWidget* Accounts;          // registered accounts not in the chosen class
    QPushButton* AddMembersButton;  // "O'quvchi qo'shish"

    // Where the boxes that ask go; replaced by tests, which never show one. The file choosers
    // return the chosen path, or an empty text when the teacher cancels; Confirm whether the
    // teacher said yes.
    std::function<QString()> ChooseListFile;
    std::function<QString(const QString& suggested)> ChooseSlipsFile;
    std::function<bool(const QString& question)> Confirm;

    // The tab's header was pressed: the classes and accounts read again, the choice kept.
    void TabClick();
    // Another class chosen: its name in NameEdit, its students and the accounts to add shown.
    void ClassListChange();
    void AddClassClick();
    void RenameClick();
    void DeleteClick();
    void AddMembersClick();  // the accounts chosen in Accounts, among those the search shows
    void RemoveClick();      // the students chosen in Members
    void SearchChange();
    void ImportClick();
    // Reads the class list at `path` into the chosen class, then saves its new slips.
    void ImportFile(const QString& path);
    void PasswordsClick();

private:
    std::optional<classes::Class> Chosen() const;
    // Lists the classes again, choosing `id` (or none).
    void ListClasses(std::optional<qint32> id);
    void ShowMembers();
    void EnableButtons();
    std::vector<qint32> ChosenMembers() const;
    // Asks where to save the slips of `issued` until they are written or the teacher gives
    // up; `done` says what was stored. The passwords live in this call alone.
    void SaveSlips(const QString& title, const std::vector<classes::Issued>& issued,
                   const QString& done);

    std::function<TADOConnection*()> connection_;
};
