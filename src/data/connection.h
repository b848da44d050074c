// TADOConnection: the one connection to the database, as ADO's component is set up in the
// forms: ConnectionString, Provider, Mode, LoginPrompt, Connected. It stands in for ADO over
// the Jet 4.0 OLE DB provider and opens the file with our engine (src/jet), shared; or, when
// the installation names a server (Server), that PostgreSQL server instead.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/connection_string.h"

namespace data {
class Provider;
struct NewRows;
}  // namespace data

class TADOQuery;

// ADO's connect modes; the stored text of each is the connection string's Mode value.
enum TConnectMode {
    cmUnknown,
    cmRead,
    cmWrite,
    cmReadWrite,
    cmShareDenyRead,
    cmShareDenyWrite,
    cmShareExclusive,
    cmShareDenyNone,
};

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();  // closes; queries bound to it lose their connection
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    // The settings may change only while the connection is closed.
    QString ConnectionString() const { return props_.toString(); }
    void setConnectionString(const QString& text);  // throws data::Error on malformed text
    // The connection string's Provider property.
    QString Provider() const;
    void setProvider(const QString& provider);
    // The connection string's Mode property: cmShareDenyNone (also cmUnknown, cmReadWrite)
    // opens the file for reading and writing, shared; cmRead opens it read-only; the
    // exclusive and deny modes are refused when opening.
    TConnectMode Mode() const;
    void setMode(TConnectMode mode);
    // No login dialog exists here: opening refuses LoginPrompt true (ADO's default).
    bool LoginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool on);

    // The PostgreSQL server to open instead of the connection string's Data Source: a
    // postgresql:// URI or key=value string (server_setting.h); empty for the file.
    QString Server() const { return server_; }
    void setServer(const QString& server);
    // On a server, connect as this role with this password instead of whom the setting names
    // (the administrator signing in). The password stays in memory with the settings, never
    // shown or written anywhere.
    void setServerLogin(const QString& user, const QString& password);

    bool Connected() const { return provider_ != nullptr; }
    void setConnected(bool on);
    // Checks the connection string and opens "Data Source", resolved against the current
    // working directory now. Throws data::Error for settings it does not support, and the
    // engine's error (naming the absolute path) for a missing, foreign or damaged file.
    // With a Server, connects to it instead and throws the server's own message (pg::Error)
    // when it is down or refuses. Nothing happens when already connected.
    void Open();
    // Closes every query bound to the connection, then the file.
    void Close();
    // Adds the rows of every batch (provider.h) in one write: all of them, or on any error
    // none. Opens the connection if needed. Open queries do not see the rows until reopened.
    void AppendAll(const std::vector<data::NewRows>& batches);
    // Whether rows of `table` may be added, changed and deleted over this connection: on the
    // file always, on a server as its rights say. Needs an open connection.
    bool MayChange(const QString& table);

    // ADO's transactions: the rows posted and deleted between BeginTrans and CommitTrans reach
    // the database together, and none of them after RollbackTrans. Not nested: BeginTrans
    // returns 1, the level, and refuses a second one. On the file the transaction holds the
    // file's write lock, so other computers wait for it: keep it short. Closing the
    // connection rolls it back.
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;
    // Whether the database has the table (letter case ignored). Needs an open connection.
    bool HasTable(const QString& table);
    // Adds one of sinov's own tables (data/own_tables.h) when it is missing, within the open
    // transaction if any. False, with `why`, when this connection cannot: a read-only file, or
    // a server whose owner has not added it.
    bool AddOwnTable(const QString& table, QString& why);

private:
    friend class TADOQuery;
    data::Provider& provider();  // throws data::Error when closed
    void attach(TADOQuery* query);
    void detach(TADOQuery* query);
    void requireClosed(const char* setting) const;

    data::ConnectionString props_;
    QString server_;
    std::optional<std::pair<std::string, std::string>> serverLogin_;
    bool loginPrompt_ = true;
    std::unique_ptr<data::Provider> provider_;
    std::vector<TADOQuery*> queries_;
};

// Runs `work` in one transaction of `connection`: committed when it returns, rolled back when it
// throws, and the error goes on (a failed rollback does not hide it).
template <typename Work>
void InTransaction(TADOConnection& connection, Work&& work) {
    connection.BeginTrans();
    try {
        work();
        connection.CommitTrans();
    } catch (...) {
        if (connection.InTransaction()) {
            try {
                connection.RollbackTrans();
            } catch (...) {
            }
        }
        throw;
    }
}

// As InTransaction, but within the caller's transaction when one is open: then the caller's
// commit or rollback decides for `work` too.
template <typename Work>
void InOpenOrNewTransaction(TADOConnection& connection, Work&& work) {
    if (connection.InTransaction())
        work();
    else
        InTransaction(connection, std::forward<Work>(work));
}
