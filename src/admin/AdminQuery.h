// TAdminQuery: the administration window's one query, which its designed tabs share: a tab
// lists rows into a list, and a later press acts on the row the chosen entry was listed from,
// as long as nothing else has used the query since. It runs over the connection the window
// works over at the moment of each statement.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "data/connection.h"
#include "data/query.h"

class QComboBox;

class TAdminQuery : public TADOQuery {
    // Its messages are the administration window's, in that window's translation context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // `connection` gives the connection the window works over at the moment.
    explicit TAdminQuery(std::function<TADOConnection*()> connection);

    // Closes the query and gives it `statement`, over the administrator's connection or else the
    // test window's. Forgets the listing.
    void SetStatement(const QString& statement);
    // Opens the statement set and lists `field` of its rows into `list` (with each row's id as
    // the entry's data when `withIds`), no entry chosen; the query remembers it as the listing.
    void ListInto(QComboBox* list, const QString& field, bool withIds);
    // Lists every topic into `list`.
    void ListTopics(QComboBox* list);
    // Makes current the row that the chosen entry of `list` was listed from, checking that the
    // query still holds that listing; throws when it does not.
    void GoToListedRow(QComboBox* list, const QString& field);
    // Closes the query and leaves its connection, which is about to change; forgets the listing.
    void Disconnect();

private:
    std::function<TADOConnection*()> activeConnection_;
    // The list the open query's rows were last listed into, in order; none after any other use.
    const QComboBox* listed_ = nullptr;
};
