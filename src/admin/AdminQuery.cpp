#include "admin/AdminQuery.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <stdexcept>

namespace {

// Clears `list` and adds `field` of each row of `query` from the current one on (with the row's
// id as the entry's data when `withIds`). No entry is chosen afterwards, even when a row cannot
// be read, and filling reports no change of choice.
void fillList(QComboBox* list, TADOQuery& query, const QString& field, bool withIds) {
    const QSignalBlocker quiet(list);
    struct NoChoice {
        QComboBox* list;
        ~NoChoice() { list->setCurrentIndex(-1); }  // Qt chooses the first entry added
    } noChoice{list};
    list->clear();
    while (!query.Eof()) {
        if (withIds) {
            const qint32 id = query.FieldValues[QStringLiteral("id")].AsInteger();
            list->addItem(query.FieldValues[field].AsString(), id);
        } else {
            list->addItem(query.FieldValues[field].AsString());
        }
        query.Next();
    }
}

}  // namespace

TAdminQuery::TAdminQuery(std::function<TADOConnection*()> connection)
    : activeConnection_(std::move(connection)) {
    setCursorType(ctStatic);
    setFiltered(true);  // with no filter expression: no row is hidden
    SQL.setText(QStringLiteral("SELECT Tema From Tema"));  // never run: see SetStatement
}

void TAdminQuery::SetStatement(const QString& statement) {
    listed_ = nullptr;
    TADOConnection* connection = activeConnection_();
    if (Connection() != connection) setConnection(connection);
    Close();
    SQL.setText(statement);
}

void TAdminQuery::ListInto(QComboBox* list, const QString& field, bool withIds) {
    Open();
    listed_ = list;
    fillList(list, *this, field, withIds);
}

void TAdminQuery::ListTopics(QComboBox* list) {
    SetStatement(QStringLiteral("SELECT * FROM tema"));
    ListInto(list, QStringLiteral("tema"), false);
}

void TAdminQuery::GoToListedRow(QComboBox* list, const QString& field) {
    // By place in the listing, not by value: two entries that differ only in letter case, or
    // not at all, are each their own row.
    const int chosen = list->currentIndex();
    if (listed_ == list) {
        First();
        for (int i = 0; i < chosen && !Eof(); ++i) Next();
        if (!Eof() && FieldValues[field].AsString() == list->itemText(chosen)) return;
    }
    throw std::runtime_error(
        tr("The list no longer matches what was read from the database: click the tab's header "
           "to list it again, then choose again")
            .toStdString());
}

void TAdminQuery::Disconnect() {
    setConnection(nullptr);
    listed_ = nullptr;
}
