/*
 * Holds the settings of a database connection and, while it is open, the provider that does the
 * work. Open chooses the provider: a server when one is set, otherwise a Jet file whose connection
 * string is first checked property by property. The presence of provider_ is what "open" means, so
 * settings can change only while it is absent, and most calls that need it fail when it is.
 * Queries are listed by plain pointer, so that closing or destroying the connection can close them
 * and clear their link to it.
 */
#include "data/connection.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "data/error.h"
#include "data/jet_provider.h"
#include "data/pg_provider.h"
#include "data/query.h"

namespace {

const QString kProvider = QStringLiteral("Provider");
const QString kMode = QStringLiteral("Mode");
const QString kJetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

// The properties the forms' connection string carries. Those not checked below are passed
// as stored: they tune the Windows provider and change nothing in how the file is read.
const char* const kKnown[] = {
    "Provider",
    "User ID",
    "Data Source",
    "Mode",
    "Persist Security Info",
    "Jet OLEDB:System database",
    "Jet OLEDB:Registry Path",
    "Jet OLEDB:Database Password",
    "Jet OLEDB:Engine Type",
    "Jet OLEDB:Database Locking Mode",
    "Jet OLEDB:Global Partial Bulk Ops",
    "Jet OLEDB:Global Bulk Transactions",
    "Jet OLEDB:New Database Password",
    "Jet OLEDB:Create System Database",
    "Jet OLEDB:Encrypt Database",
    "Jet OLEDB:Don't Copy Locale on Compact",
    "Jet OLEDB:Compact Without Replica Repair",
    "Jet OLEDB:SFP",
};

// A text's position is the number of its TConnectMode, and both directions of the conversion use
// this, so the order must follow the enum.
const char* const kModeText[] = {
    "",
    "Read",
    "Write",
    "ReadWrite",
    "Share Deny Read",
    "Share Deny Write",
    "Share Exclusive",
    "Share Deny None",
};

// Never returns, which is why modeFromText can end with it.
[[noreturn]] void refuse(const QString& why) {
    throw data::Error(QStringLiteral("cannot open the database: %1").arg(why).toStdString());
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A property that is absent or empty counts as False; any text other than "False" does not.
bool isFalse(const std::optional<QString>& v) {
    return !v || v->isEmpty() || sameName(*v, QStringLiteral("False"));
}

// Spaces around the text and letter case are ignored, so " share deny none" is found at position
// 7. An empty text matches position 0.
TConnectMode modeFromText(const QString& text) {
    for (std::size_t i = 0; i < std::size(kModeText); ++i)
        if (sameName(text.trimmed(), QString::fromLatin1(kModeText[i])))
            return static_cast<TConnectMode>(i);
    refuse(QStringLiteral("Mode \"%1\" is not a mode this program knows").arg(text));
}

}  // namespace

TADOConnection::TADOConnection() = default;

// Closing comes first, while the queries can still reach the connection. Clearing their pointers
// then keeps a query that lives longer from using a destroyed object.
TADOConnection::~TADOConnection() {
    Close();
    for (TADOQuery* q : queries_) q->connection_ = nullptr;
}

// `setting` only goes into the message. Each setter calls this before it stores anything, so a
// refused change leaves the old value.
void TADOConnection::requireClosed(const char* setting) const {
    if (provider_)
        throw data::Error(std::string("cannot change ") + setting +
                          " while the connection is open; close it first");
}

void TADOConnection::setConnectionString(const QString& text) {
    requireClosed("ConnectionString");
    // Replaces all properties, including any that setProvider or setMode put there before.
    props_ = data::ConnectionString::parse(text);
}

QString TADOConnection::Provider() const {
    return props_.value(kProvider).value_or(QString());
}

void TADOConnection::setProvider(const QString& provider) {
    requireClosed("Provider");
    props_.set(kProvider, provider);
}

// Throws when the stored text is not a known mode, which also happens in Open since it reads the
// mode here. A missing property is cmUnknown.
TConnectMode TADOConnection::Mode() const {
    auto text = props_.value(kMode);
    return text ? modeFromText(*text) : cmUnknown;
}

void TADOConnection::setMode(TConnectMode mode) {
    requireClosed("Mode");
    props_.set(kMode, QString::fromLatin1(kModeText[mode]));
}

// A name that is not empty makes Open use the server in place of the file. One of spaces alone is
// trimmed to nothing and leaves the file in use.
void TADOConnection::setServer(const QString& server) {
    requireClosed("Server");
    server_ = server.trimmed();
}

// The login is kept apart from the connection string and is used only when a server is set; a
// second call replaces the first.
void TADOConnection::setServerLogin(const QString& user, const QString& password) {
    requireClosed("the server login");
    serverLogin_.emplace(user.toStdString(), password.toStdString());
}

void TADOConnection::setLoginPrompt(bool on) {
    requireClosed("LoginPrompt");
    loginPrompt_ = on;
}

void TADOConnection::setConnected(bool on) {
    if (on)
        Open();
    else
        Close();
}

void TADOConnection::Open() {
    // Opening an open connection does nothing, so callers such as AppendAll can call this without
    // checking.
    if (provider_) return;
    // Refused for a server as well as for a file, as it is checked before the two part.
    if (loginPrompt_)
        refuse(QStringLiteral("LoginPrompt is set, and there is no login dialog; set it to false"));
    if (!server_.isEmpty()) {
        // The file's settings in the connection string do not apply to a server.
        std::optional<pg::Login> login;
        // Without setServerLogin the login stays empty, and the provider receives it that way.
        if (serverLogin_) login = pg::Login{serverLogin_->first, serverLogin_->second};
        provider_ = std::make_unique<data::PgProvider>(server_.toStdString(), login);
        // Returning here skips all the checks below, so even a connection string meant for no file
        // at all does not stop a server from being opened.
        return;
    }
    // An unknown property is refused and not ignored, so a misspelt name cannot silently lose its
    // setting. This runs before the values of the known ones are checked.
    for (const auto& [name, value] : props_.properties())
        if (std::none_of(std::begin(kKnown), std::end(kKnown),
                         [&](const char* k) { return sameName(name, QString::fromLatin1(k)); }))
            refuse(
                QStringLiteral("the connection string property \"%1\" is not supported").arg(name));

    auto provider = props_.value(kProvider);
    if (!provider || !sameName(provider->trimmed(), kJetProvider))
        refuse(QStringLiteral("the provider must be %1, not \"%2\"")
                   .arg(kJetProvider, provider.value_or(QString())));
    // An absent or empty user is accepted as well as Admin, in any letter case.
    auto user = props_.value(QStringLiteral("User ID"));
    if (user && !user->isEmpty() && !sameName(*user, QStringLiteral("Admin")))
        refuse(QStringLiteral("user \"%1\": the file has no user-level security, only Admin")
                   .arg(*user));
    if (!props_.value(QStringLiteral("Jet OLEDB:System database")).value_or(QString()).isEmpty())
        refuse(QStringLiteral(
            "a workgroup information file (Jet OLEDB:System database) is not supported"));
    // The values are never shown: they are passwords.
    for (const char* password : {"Jet OLEDB:Database Password", "Jet OLEDB:New Database Password"})
        if (!props_.value(QString::fromLatin1(password)).value_or(QString()).isEmpty())
            refuse(QStringLiteral("%1 must be empty: database passwords are not supported")
                       .arg(QString::fromLatin1(password)));
    // The engine type may be left out, but if it is given it must be 5, spaces aside.
    auto engine = props_.value(QStringLiteral("Jet OLEDB:Engine Type"));
    if (engine && engine->trimmed() != QStringLiteral("5"))
        refuse(
            QStringLiteral("Jet OLEDB:Engine Type %1 is not 5, the Jet 4.0 format").arg(*engine));
    for (const char* flag : {"Jet OLEDB:Encrypt Database", "Jet OLEDB:Create System Database"})
        if (!isFalse(props_.value(QString::fromLatin1(flag))))
            refuse(QStringLiteral("%1 must be False").arg(QString::fromLatin1(flag)));

    // Applies to a missing Mode and to the modes that allow both reading and writing with others.
    // Only cmRead changes it, and the remaining modes are refused because they ask for a form of
    // locking or access not offered here.
    jet::OpenMode openMode = jet::OpenMode::ReadWriteShared;
    switch (Mode()) {
        case cmUnknown:
        case cmReadWrite:
        case cmShareDenyNone:
            break;
        case cmRead:
            openMode = jet::OpenMode::ReadOnly;
            break;
        default:
            refuse(QStringLiteral("Mode \"%1\" is not supported: the file is always opened shared")
                       .arg(QString::fromLatin1(kModeText[Mode()])));
    }

    QString source = props_.value(QStringLiteral("Data Source")).value_or(QString());
    if (source.isEmpty()) refuse(QStringLiteral("the connection string has no Data Source"));
    // Resolved now, so a later change of the working directory does not move the file.
    std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(source.toStdU16String()));
    // Assigned last, after every check, so a refused Open leaves the connection closed and its
    // settings open to change.
    provider_ = std::make_unique<data::JetProvider>(path, openMode);
}

void TADOConnection::Close() {
    if (!provider_) return;
    // Queries are closed while the provider still exists, and only then is it released. The loop
    // walks queries_ itself, so closing a query must not attach or detach one, which would upset
    // the iteration.
    for (TADOQuery* q : queries_) q->Close();
    provider_.reset();
}

bool TADOConnection::MayChange(const QString& table) {
    return provider().mayChange(table);
}

// The result is the constant 1 and not a count of open transactions. Like the commit and rollback
// below, it throws when the connection is closed.
int TADOConnection::BeginTrans() {
    provider().begin();
    return 1;
}

void TADOConnection::CommitTrans() {
    provider().commit();
}

void TADOConnection::RollbackTrans() {
    provider().rollback();
}

// Answers false on a closed connection, where the calls around it throw, so it can be asked at any
// time.
bool TADOConnection::InTransaction() const {
    return provider_ && provider_->inTransaction();
}

bool TADOConnection::HasTable(const QString& table) {
    return provider().hasTable(table);
}

// On a false result the reason is in `why`; it is up to the caller to turn that into an error.
bool TADOConnection::AddOwnTable(const QString& table, QString& why) {
    return provider().addOwnTable(table, why);
}

// Opens a closed connection first, unlike the other calls that reach the provider, and leaves it
// open afterwards.
void TADOConnection::AppendAll(const std::vector<data::NewRows>& batches) {
    Open();
    provider().insertAll(batches);
}

// The one place where a call on a closed connection is turned into an error, so methods should go
// through it and not use provider_ directly.
data::Provider& TADOConnection::provider() {
    if (!provider_) throw data::Error("the connection is closed");
    return *provider_;
}

// Adding a query twice has no effect. The list does not own its queries, so each must be detached
// before it is destroyed, or Close would call a dead object.
void TADOConnection::attach(TADOQuery* query) {
    if (std::find(queries_.begin(), queries_.end(), query) == queries_.end())
        queries_.push_back(query);
}

// A query that is not in the list is passed over without an error.
void TADOConnection::detach(TADOQuery* query) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}
