// TADOConnection: the one connection to the Access file, as ADO's component is set up in the
// forms: ConnectionString, Provider, Mode, LoginPrompt, Connected. It stands in for ADO over
// the Jet 4.0 OLE DB provider and opens the file with our engine (src/jet), shared.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "data/connection_string.h"

namespace data {
class Provider;
}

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

    bool Connected() const { return provider_ != nullptr; }
    void setConnected(bool on);
    // Checks the connection string and opens "Data Source", resolved against the current
    // working directory now. Throws data::Error for settings it does not support, and the
    // engine's error (naming the absolute path) for a missing, foreign or damaged file.
    // Nothing happens when already connected.
    void Open();
    // Closes every query bound to the connection, then the file.
    void Close();

private:
    friend class TADOQuery;
    data::Provider& provider();  // throws data::Error when closed
    void attach(TADOQuery* query);
    void detach(TADOQuery* query);
    void requireClosed(const char* setting) const;

    data::ConnectionString props_;
    bool loginPrompt_ = true;
    std::unique_ptr<data::Provider> provider_;
    std::vector<TADOQuery*> queries_;
};
