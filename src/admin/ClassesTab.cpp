/*
 * Manages school classes in three columns: the classes, the chosen class's students, and the
 * accounts that can join it. Nearly every action starts from Chosen, works through a short-lived
 * classes::Store on the current connection, and ends by rereading the lists from the database.
 * ListClasses refills the first column and ShowMembers the other two, along with the buttons'
 * state. Importing a list and renewing passwords both end in SaveSlips, which keeps offering to
 * write the new passwords to a PDF until they are saved or the user gives them up.
 */
#include "admin/ClassesTab.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <stdexcept>

#include "admin/controls.h"
#include "app/dialogs.h"
#include "app/handler.h"
#include "bank/bank.h"
#include "classes/class_list.h"
#ifdef SINOV_SLIPS
#include "classes/slips.h"
#endif

namespace {

const QString kStyle = QStringLiteral(R"(
QTableWidget, QListWidget {
    background-color: #2a2e36; color: #f2f3f5; gridline-color: #434956;
    border: 1px solid #434956; border-radius: 4px; outline: none;
    selection-background-color: #3b82f6; selection-color: #ffffff;
}
QListWidget::item { padding: 3px 4px; }
QHeaderView::section { background-color: #15171b; color: #9aa1ad; border: none; padding: 4px; }
QTableCornerButton::section { background-color: #15171b; border: none; }
QLabel { color: #9aa1ad; }
QPushButton:disabled { background-color: #3a3f4a; color: #7d8390; }
)");

// Holds the database id in each item: a class's in the class list, an account's in the other two
// lists. Handlers act on these ids and not on the shown names, which may repeat.
constexpr int kIdRole = Qt::UserRole;
constexpr int kSearchRole = Qt::UserRole + 1;  // what the search looks in, in lower case

// Puts one problem on each line, for a single message box.
QString joinedProblems(const std::vector<bank::Problem>& problems) {
    QStringList lines;
    for (const bank::Problem& p : problems) lines << p.toString();
    return lines.join(u'\n');
}

#ifdef SINOV_SLIPS
// A class's name as a file's: the characters Windows refuses in a name replaced.
QString fileNameOf(const QString& name) {
    // "7/A" becomes "7_A", and control characters are replaced in the same way. A name that is
    // blank after trimming gives "sinf", so the suggested file always has a name.
    QString out = name.trimmed();
    for (QChar& c : out)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = u'_';
    return out.isEmpty() ? QStringLiteral("sinf") : out;
}
#endif

}  // namespace

// Places itself in `page` through a layout without margins, so that it fills the whole tab. The
// signals are connected after all the controls exist, because the handlers touch controls of every
// column.
TClassesTab::TClassesTab(TTabItem* page, std::function<TADOConnection*()> connection)
    : QWidget(page), connection_(std::move(connection)) {
    setStyleSheet(kStyle);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(20, 10, 20, 10);
    columns->setSpacing(16);
    // Each button gets its caption as its accessible name too, so a screen reader announces the
    // same words.
    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setMinimumHeight(30);
        b->setAccessibleName(text);
        return b;
    };

    // The classes.
    auto* left = new QVBoxLayout;
    auto* classesLabel = new QLabel(tr("Sinflar"), this);
    ClassList = new QListWidget(this);
    ClassList->setAccessibleName(tr("Sinflar"));
    classesLabel->setBuddy(ClassList);
    NameEdit = new QLineEdit(this);
    NameEdit->setMinimumHeight(30);
    NameEdit->setAccessibleName(tr("Sinf nomi"));
    NameEdit->setPlaceholderText(tr("sinf nomi, masalan 7-A"));
    AddClassButton = button(tr("Yangi sinf"));
    RenameButton = button(tr("Nomini o'zgartirish"));
    DeleteButton = button(tr("O'chirish"));
    left->addWidget(classesLabel);
    left->addWidget(ClassList, 1);
    left->addWidget(NameEdit);
    left->addWidget(AddClassButton);
    left->addWidget(RenameButton);
    left->addWidget(DeleteButton);
    columns->addLayout(left, 2);

    // The chosen class's students.
    auto* middle = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    MembersLabel = new QLabel(this);
    ImportButton = button(tr("Ro'yxatdan yuklash"));
    ImportButton->setToolTip(tr("Excel (.xlsx) yoki CSV: familiya, ism va (ixtiyoriy) login"));
    heading->addWidget(MembersLabel, 1);
    heading->addWidget(ImportButton);
    Members = new QTableWidget(0, 3, this);
    Members->setAccessibleName(tr("Sinf o'quvchilari"));
    MembersLabel->setBuddy(Members);
    Members->setHorizontalHeaderLabels({tr("Familiya"), tr("Ism"), tr("Login")});
    Members->verticalHeader()->hide();
    Members->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Members->setSelectionBehavior(QAbstractItemView::SelectRows);
    Members->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Otherwise Tab would move from cell to cell inside the table, and the keyboard order set
    // below would stop there.
    Members->setTabKeyNavigation(false);
    Members->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Members->setWordWrap(false);
    auto* memberButtons = new QHBoxLayout;
    RemoveButton = button(tr("Olib tashlash"));
    PasswordsButton = button(tr("Parolni yangilash"));
    memberButtons->addWidget(RemoveButton);
    memberButtons->addWidget(PasswordsButton);
    memberButtons->addStretch(1);
    middle->addLayout(heading);
    middle->addWidget(Members, 1);
    middle->addLayout(memberButtons);
    columns->addLayout(middle, 5);

    // Accounts to add.
    auto* right = new QVBoxLayout;
    auto* accountsLabel = new QLabel(tr("Ro'yxatdan o'tganlar"), this);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setMinimumHeight(30);
    SearchEdit->setAccessibleName(tr("Ism yoki login bo'yicha qidirish"));
    SearchEdit->setPlaceholderText(tr("ism yoki login bo'yicha qidirish"));
    SearchEdit->setClearButtonEnabled(true);
    accountsLabel->setBuddy(SearchEdit);
    Accounts = new QListWidget(this);
    Accounts->setAccessibleName(tr("Ro'yxatdan o'tganlar"));
    // A click adds an account to the choice or takes it off, without Ctrl.
    Accounts->setSelectionMode(QAbstractItemView::MultiSelection);
    AddMembersButton = button(tr("O'quvchi qo'shish"));
    right->addWidget(accountsLabel);
    right->addWidget(SearchEdit);
    right->addWidget(Accounts, 1);
    right->addWidget(AddMembersButton);
    columns->addLayout(right, 3);

    // Tab goes down each column in turn, as the eye reads them.
    QWidget* const order[] = {ClassList,       NameEdit,     AddClassButton, RenameButton,
                              DeleteButton,    ImportButton, Members,        RemoveButton,
                              PasswordsButton, SearchEdit,   Accounts,       AddMembersButton};
    // setTabOrder links two widgets at a time, so each is tied to the one before it, starting from
    // the second.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    ChooseListFile = [this] {
        return QFileDialog::getOpenFileName(
            this, tr("Sinf ro'yxati"), QString(),
            tr("Sinf ro'yxati (*.xlsx *.csv *.txt);;Barcha fayllar (*)"));
    };
    ChooseSlipsFile = [this](const QString& suggested) {
        QString path = QFileDialog::getSaveFileName(this, tr("Kirish varaqalarini saqlash"),
                                                    suggested, tr("PDF (*.pdf)"));
        // "7-A" becomes "7-A.pdf", and a name that has a suffix is kept. An empty path must stay
        // empty, because SaveSlips reads it as a cancelled dialog.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
        return path;
    };
    // Returns true only for a click on "Ha"; closing the box counts as a refusal. "Yo'q" is the
    // default button, so pressing Enter by habit neither deletes a class nor replaces passwords.
    Confirm = [](const QString& question) {
        QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question);
        // The question contains class names and file paths typed by people, so it is shown as it
        // is and never taken for rich text.
        box.setTextFormat(Qt::PlainText);
        QPushButton* yes = box.addButton(tr("Ha"), QMessageBox::YesRole);
        box.setDefaultButton(box.addButton(tr("Yo'q"), QMessageBox::NoRole));
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);  // as the message boxes are
        box.exec();
        return box.clickedButton() == yes;
    };

    fmx::connect(page, &TTabItem::Click, this, &TClassesTab::TabClick);
    fmx::connect(ClassList, &QListWidget::currentRowChanged, this, &TClassesTab::ClassListChange);
    fmx::connect(AddClassButton, &QPushButton::clicked, this, &TClassesTab::AddClassClick);
    fmx::connect(RenameButton, &QPushButton::clicked, this, &TClassesTab::RenameClick);
    fmx::connect(DeleteButton, &QPushButton::clicked, this, &TClassesTab::DeleteClick);
    fmx::connect(ImportButton, &QPushButton::clicked, this, &TClassesTab::ImportClick);
    fmx::connect(RemoveButton, &QPushButton::clicked, this, &TClassesTab::RemoveClick);
    fmx::connect(PasswordsButton, &QPushButton::clicked, this, &TClassesTab::PasswordsClick);
    fmx::connect(SearchEdit, &QLineEdit::textChanged, this, &TClassesTab::SearchChange);
    fmx::connect(AddMembersButton, &QPushButton::clicked, this, &TClassesTab::AddMembersClick);
    // With the class list still empty this does not ask for a connection; it only sets the hint
    // text and disables the buttons that need a class.
    ShowMembers();
}

TClassesTab::~TClassesTab() = default;

// The current item of a list can be one that is not selected, for instance after a Ctrl+click
// takes the selection off, so both are required. The result is a copy of the id and name and stays
// usable after the list is cleared.
std::optional<classes::Class> TClassesTab::Chosen() const {
    const QListWidgetItem* item = ClassList->currentItem();
    if (!item || !item->isSelected()) return std::nullopt;
    return classes::Class{item->data(kIdRole).toInt(), item->text()};
}

// Rereads the classes when the tab is opened and finds the earlier choice by its id, so it
// survives a class renamed elsewhere. If that class is gone, nothing is selected.
void TClassesTab::TabClick() {
    const std::optional<classes::Class> chosen = Chosen();
    ListClasses(chosen ? std::optional(chosen->id) : std::nullopt);
}

// Refills the class list, selects the class with this `id` if it is still there, and shows its
// students. An empty `id` equals no class's, so nothing is selected.
void TClassesTab::ListClasses(std::optional<qint32> id) {
    {
        // Each change of the current row would otherwise run ClassListChange and its queries in
        // the middle of refilling. As a result the name field is not updated here, and callers
        // that need it changed do so themselves.
        const QSignalBlocker quiet(ClassList);
        ClassList->clear();
        for (const classes::Class& c : classes::Store(*connection_()).classes()) {
            auto* item = new QListWidgetItem(c.name, ClassList);
            // The id is set before the item can become current, because Chosen reads it from
            // there.
            item->setData(kIdRole, c.id);
            if (c.id == id) ClassList->setCurrentItem(item);
        }
    }
    ShowMembers();
}

void TClassesTab::ClassListChange() {
    const std::optional<classes::Class> chosen = Chosen();
    // The chosen name is put in the field, so that renaming starts from the present name.
    NameEdit->setText(chosen ? chosen->name : QString());
    ShowMembers();
}

// Redraws the students and the accounts of the chosen class from the database, which also drops
// any selection in both lists. With no class chosen both stay empty, and the label tells what to
// do first.
void TClassesTab::ShowMembers() {
    const std::optional<classes::Class> chosen = Chosen();
    Members->setRowCount(0);
    Accounts->clear();
    if (chosen) {
        classes::Store store(*connection_());
        const std::vector<classes::Account> members = store.members(chosen->id);
        // Ids of those already in the class; the loop over all accounts below leaves them out, so
        // nobody is offered twice.
        QSet<qint32> in;
        Members->setRowCount(int(members.size()));
        for (int row = 0; row < int(members.size()); ++row) {
            const classes::Account& a = members[std::size_t(row)];
            in.insert(a.id);
            const QString cells[] = {a.lastName, a.firstName, a.login};
            for (int column = 0; column < 3; ++column) {
                auto* item = new QTableWidgetItem(cells[column]);
                // The id goes into all three cells of the row, though ChosenMembers reads only the
                // first.
                item->setData(kIdRole, a.id);
                Members->setItem(row, column, item);
            }
        }
        MembersLabel->setText(
            tr("\"%1\" sinfi: %2 ta o'quvchi").arg(chosen->name).arg(members.size()));
        for (const classes::Account& a : store.accounts()) {
            if (in.contains(a.id)) continue;
            auto* item =
                new QListWidgetItem(a.fullName() + QStringLiteral(" — ") + a.login, Accounts);
            item->setData(kIdRole, a.id);
            // The name is kept in both orders, so either way of typing it finds the account. The
            // parts are joined by line breaks, which simplified() removes from the search text, so
            // no match can run from one part into the next.
            item->setData(kSearchRole,
                          QStringList{a.fullName(), a.firstName + u' ' + a.lastName, a.login}
                              .join(u'\n')
                              .toCaseFolded());
        }
        // New items start visible, so the text still in the search field is applied to them again.
        SearchChange();
    } else {
        MembersLabel->setText(ClassList->count()
                                  ? tr("Sinfni tanlang")
                                  : tr("Sinf yo'q: nomini yozib, \"Yangi sinf\"ni bosing"));
    }
    EnableButtons();
}

// Only the choice of a class counts here, not that of students or accounts: the handlers
// themselves answer an empty choice with a message. Creating a class stays possible at any time.
void TClassesTab::EnableButtons() {
    const bool chosen = Chosen().has_value();
    for (QPushButton* b : {RenameButton, DeleteButton, ImportButton, RemoveButton, PasswordsButton,
                           AddMembersButton})
        b->setEnabled(chosen);
    SearchEdit->setEnabled(chosen);
}

// Hides accounts that do not contain the typed text, ignoring case and extra spaces: "  ALI   V "
// is searched for as "ali v". An empty text is contained in every key, so clearing the field shows
// all accounts again. Hidden items keep their selection.
void TClassesTab::SearchChange() {
    const QString wanted = SearchEdit->text().simplified().toCaseFolded();
    for (int i = 0; i < Accounts->count(); ++i) {
        QListWidgetItem* item = Accounts->item(i);
        item->setHidden(!item->data(kSearchRole).toString().contains(wanted));
    }
}

// Selection goes by whole rows, so the first cell answers for its row. The ids come in the table's
// order, and the list is empty when nothing is selected.
std::vector<qint32> TClassesTab::ChosenMembers() const {
    std::vector<qint32> ids;
    for (int row = 0; row < Members->rowCount(); ++row)
        if (Members->item(row, 0)->isSelected())
            ids.push_back(Members->item(row, 0)->data(kIdRole).toInt());
    return ids;
}

// Creates a class from the name field and selects it. When the store refuses, its reason is shown,
// and the list and the typed text stay as they were, ready to be corrected.
void TClassesTab::AddClassClick() {
    try {
        const classes::Class made = classes::Store(*connection_()).add(NameEdit->text());
        ListClasses(made.id);
        // ListClasses leaves the field alone, so it is set here to the name the store returned.
        NameEdit->setText(made.name);
    } catch (const classes::Refused& refused) {
        fmx::ShowMessage(refused.message());
    }
}

// Uses the chosen class's id and the text now in the field, then lists the classes again with the
// same one selected, wherever its new name places it.
void TClassesTab::RenameClick() {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen) return;
    try {
        classes::Store(*connection_()).rename(chosen->id, NameEdit->text());
        ListClasses(chosen->id);
        NameEdit->setText(NameEdit->text().trimmed());
    } catch (const classes::Refused& refused) {
        fmx::ShowMessage(refused.message());
    }
}

// Asks first, then removes the class and leaves none chosen. The name field is cleared by hand,
// because ListClasses does not touch it and the deleted name would otherwise remain.
void TClassesTab::DeleteClick() {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen) return;
    if (!Confirm(tr("\"%1\" sinfi o'chirilsinmi? Faqat sinf va uning ro'yxati o'chiriladi: "
                    "o'quvchilarning hisoblari va natijalari qoladi.")
                     .arg(chosen->name)))
        return;
    classes::Store(*connection_()).remove(chosen->id);
    ListClasses(std::nullopt);
    NameEdit->clear();
}

// Adds the accounts selected at the right to the chosen class. With nothing visible selected it
// only explains what to do.
void TClassesTab::AddMembersClick() {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen) return;
    // What the search hides is not added, even if it was chosen before.
    std::vector<qint32> ids;
    for (int i = 0; i < Accounts->count(); ++i)
        if (Accounts->item(i)->isSelected() && !Accounts->item(i)->isHidden())
            ids.push_back(Accounts->item(i)->data(kIdRole).toInt());
    if (ids.empty()) {
        fmx::ShowMessage(tr("Sinfga qo'shiladigan o'quvchilarni o'ngdagi ro'yxatda tanlang"));
        return;
    }
    try {
        classes::Store(*connection_()).addMembers(chosen->id, ids);
    } catch (const classes::Refused& refused) {
        fmx::ShowMessage(refused.message());
    }
    // Runs after a refusal as well, so the lists show what the database holds whichever way it
    // went.
    ShowMembers();
}

// Takes the selected students out of the class without asking, unlike deleting a class.
// ShowMembers then rereads both lists, and an account no longer among the members is offered at
// the right again.
void TClassesTab::RemoveClick() {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen) return;
    const std::vector<qint32> ids = ChosenMembers();
    if (ids.empty()) {
        fmx::ShowMessage(tr("Sinfdan olib tashlanadigan o'quvchilarni jadvalda tanlang"));
        return;
    }
    classes::Store(*connection_()).removeMembers(chosen->id, ids);
    ShowMembers();
}

namespace {

// Without the PDF writer nothing could show a new password: none is made.
bool slipsPrint() {
#ifdef SINOV_SLIPS
    return true;
#else
    // A free function has no tr() of its own, so the translation context is named here.
    fmx::ShowMessage(QCoreApplication::translate(
        "TAdmin",
        "Bu dasturda kirish varaqalarini chop etib bo'lmaydi, parollarni ko'rsatadigan joy yo'q: "
        "ro'yxatdan yuklash va parolni yangilash ishlamaydi. Dasturning yangi versiyasini "
        "o'rnating"));
    return false;
#endif
}

}  // namespace

// Both conditions are checked before the dialog opens, so nobody picks a file that could not be
// used. ImportFile checks them again and so can also be called without this click.
void TClassesTab::ImportClick() {
    if (!Chosen() || !slipsPrint()) return;
    const QString path = ChooseListFile();
    if (!path.isEmpty()) ImportFile(path);
}

// Goes through the file in stages: opening, splitting into rows, reading the students, and only
// then writing to the database. A failure at any stage shows its message and returns, so nothing
// is stored from a file with even one problem.
void TClassesTab::ImportFile(const QString& path) {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen || !slipsPrint()) return;
    const QString file = QFileInfo(path).fileName();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        fmx::ShowMessage(tr("%1 faylini ochib bo'lmadi: %2").arg(path, in.errorString()));
        return;
    }
    bank::Rows rows;
    try {
        // bank::Error means that the file could not be read as rows at all; single bad rows come
        // back in `rows.problems` instead.
        rows = bank::readRows(in.readAll());
    } catch (const bank::Error& e) {
        fmx::ShowMessage(tr("%1: %2").arg(file, QString::fromUtf8(e.what())));
        return;
    }
    const classes::ClassList list = classes::readClassList(rows.rows);
    // Problems found while splitting the rows come first, then those found in the student list,
    // and they are counted and shown together, so the user can correct them all at once.
    std::vector<bank::Problem> problems = rows.problems;
    problems.insert(problems.end(), list.problems.begin(), list.problems.end());
    if (!problems.empty()) {
        fmx::ShowMessage(tr("%1 faylida %2 ta xato, hech narsa saqlanmadi:\n%3")
                             .arg(file)
                             .arg(problems.size())
                             .arg(joinedProblems(problems)));
        return;
    }
    if (list.students.empty()) {
        fmx::ShowMessage(tr("%1 faylida o'quvchi yo'q").arg(file));
        return;
    }
    // Declared before the try block because the counts and the new passwords are needed after it.
    classes::Imported imported;
    try {
        imported = classes::Store(*connection_()).import(chosen->id, list);
    } catch (const classes::Refused& refused) {
        fmx::ShowMessage(refused.message());
        return;
    }
    // The class is redrawn before any dialog about the slips, so the imported students are in the
    // table even if the slips are never saved.
    ShowMembers();
    // With 20 accounts made and 5 that existed, the message tells of 25 students loaded, 20 new
    // accounts and 5 that were there before.
    QString done = tr("\"%1\" sinfiga %2 ta o'quvchi yuklandi: %3 ta yangi hisob yaratildi")
                       .arg(chosen->name)
                       .arg(imported.made.size() + imported.joined.size())
                       .arg(imported.made.size());
    if (!imported.joined.empty())
        done += tr(", %1 tasining hisobi bor edi").arg(imported.joined.size());
    done += u'.';
    // Students who had an account get no new password here, so without new accounts there are no
    // slips to write.
    if (imported.made.empty()) {
        fmx::ShowMessage(done);
        return;
    }
    SaveSlips(chosen->name, imported.made, done);
}

// Gives new passwords to the selected students, after a warning that the old ones stop working.
// The question comes before newPasswords, because from that call on the only way forward is to
// save the slips or issue passwords again.
void TClassesTab::PasswordsClick() {
    const std::optional<classes::Class> chosen = Chosen();
    if (!chosen || !slipsPrint()) return;
    const std::vector<qint32> ids = ChosenMembers();
    if (ids.empty()) {
        fmx::ShowMessage(tr("Yangi parol beriladigan o'quvchilarni jadvalda tanlang"));
        return;
    }
    if (!Confirm(tr("%1 ta o'quvchiga yangi parol berilsinmi? Eski parollari ishlamay qoladi, "
                    "yangilari faqat saqlanadigan kirish varaqalarida bo'ladi.")
                     .arg(ids.size())))
        return;
    std::vector<classes::Issued> issued;
    try {
        issued = classes::Store(*connection_()).newPasswords(ids);
    } catch (const classes::Refused& refused) {
        fmx::ShowMessage(refused.message());
        // The table is reread only after a refusal. Success changes just the passwords, which the
        // table does not show, so the selection is kept.
        ShowMembers();
        return;
    }
    SaveSlips(chosen->name, issued, tr("%1 ta o'quvchiga yangi parol berildi.").arg(issued.size()));
}

// Offers to save the slips until they are written or the user declines. By now the passwords have
// already been issued, so a cancelled dialog or a failed write must not end the matter silently.
// `done` tells what was achieved and opens each message.
void TClassesTab::SaveSlips(const QString& title, const std::vector<classes::Issued>& issued,
                            const QString& done) {
#ifdef SINOV_SLIPS
    std::vector<classes::Slip> slips;
    for (const classes::Issued& i : issued)
        slips.push_back({i.account.fullName(), i.account.login, i.password});
    const QString suggested = fileNameOf(title) + QStringLiteral(".pdf");
    // Used in both questions below, so the user learns what is at stake after a cancelled dialog
    // and after a failed write alike.
    const QString unwritten =
        tr("Parollar hali hech qayerda yozilmagan: varaqalar saqlanmasa, "
           "ular yo'qoladi.");
    // Each round ends in one of three ways: a written file returns, a "Ha" opens the file dialog
    // again with the same suggested name, and a "Yo'q" leaves the loop.
    for (;;) {
        const QString path = ChooseSlipsFile(suggested);
        QString question;
        if (path.isEmpty()) {
            question = tr("%1\n\nKirish varaqalari saqlanmadi. %2 Varaqalarni saqlaysizmi?")
                           .arg(done, unwritten);
        } else {
            // A failed write, such as to a folder that cannot be written, becomes a question with
            // the reason in it, and the user can choose another place. `slips` is untouched, so
            // the next attempt writes the same passwords.
            try {
                classes::writeSlips(path, title, slips);
                fmx::ShowMessage(
                    tr("%1\n\nLogin va parollar %2 faylida. Parollar faqat shu faylda bor, "
                       "boshqa hech qayerda saqlanmaydi: varaqalarni chop etib, o'quvchilarga "
                       "tarqating.")
                        .arg(done, QDir::toNativeSeparators(path)));
                return;
            } catch (const std::runtime_error& e) {
                question = tr("%1\n\n%2\n%3 Varaqalarni boshqa joyga saqlaysizmi?")
                               .arg(done, QString::fromUtf8(e.what()), unwritten);
            }
        }
        if (!Confirm(question)) break;
    }
    // Reached only when the user has declined to save. The accounts remain but their passwords are
    // known to nobody, so the message names the way out: select the students and renew their
    // passwords.
    fmx::ShowMessage(tr("%1\n\nKirish varaqalari saqlanmadi, parollar yo'qoldi. O'quvchilarni "
                        "jadvalda tanlab, \"Parolni yangilash\" bilan ularga yangi parollar "
                        "bering.")
                         .arg(done));
#else
    (void)title;
    (void)issued;
    (void)done;
#endif
}
