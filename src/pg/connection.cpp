/*
 * Runs SQL over one libpq connection and turns its C results and error strings into owned C++
 * values and exceptions. Statements pass through check(), which takes ownership of the raw result
 * at once, so it is freed whether it is returned or an Error is thrown. Transaction sits on top of
 * exec() and keeps a reference, so its Connection must outlive it. The bytea functions at the end
 * need no connection.
 */
#include "connection.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace pg {

namespace {

// libpq ends its messages with a newline, which would otherwise stay in Error texts. A null
// pointer, as PQresultErrorField gives for an absent field, becomes an empty string, so callers
// need only test empty().
std::string trimmed(const char* s) {
    std::string out = s ? s : "";
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

// libpq prints notices ("relation already exists, skipping") to stderr by default; a library
// has no business writing there.
void ignoreNotice(void*, const char*) {}

}  // namespace

Result& Result::operator=(Result&& o) noexcept {
    if (this != &o) {
        // The self-check above matters here: without it, assigning a result to itself would clear
        // the very result it keeps.
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}

Result::~Result() {
    PQclear(r_);
}

int Result::rows() const {
    return r_ ? PQntuples(r_) : 0;
}
int Result::columns() const {
    return r_ ? PQnfields(r_) : 0;
}
std::string Result::columnName(int column) const {
    return PQfname(r_, column);
}

int Result::column(std::string_view name) const {
    // The comparison is exact, case included, and the first of several equal names wins. A
    // default-made Result has no columns, so PQfname is not reached with a null result.
    for (int i = 0, n = columns(); i < n; ++i)
        if (name == PQfname(r_, i)) return i;
    return -1;
}

unsigned Result::columnType(int column) const {
    return PQftype(r_, column);
}
int Result::columnModifier(int column) const {
    return PQfmod(r_, column);
}
bool Result::isNull(int row, int column) const {
    return PQgetisnull(r_, row, column) != 0;
}

std::string_view Result::text(int row, int column) const {
    return {PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column))};
}

std::int64_t Result::affectedRows() const {
    // PQcmdTuples returns decimal text, empty for a statement without a count; from_chars then
    // stores nothing and n stays 0.
    const char* s = r_ ? PQcmdTuples(r_) : "";
    std::int64_t n = 0;
    std::from_chars(s, s + std::char_traits<char>::length(s), n);
    return n;
}

Connection::Connection(const std::string& conninfo, const std::optional<Login>& login) {
    // The first "dbname" is expanded as a whole connection string; the keywords after it
    // override what it says.
    std::vector<const char*> keys{"dbname", "client_encoding", "application_name"};
    // Entries pair with `keys` by index, so both lists must grow together. The pointers are
    // borrowed from the arguments, which outlive the connect call.
    std::vector<const char*> values{conninfo.c_str(), "UTF8", "sinov"};
    if (login) {
        keys.insert(keys.end(), {"user", "password"});
        values.insert(values.end(), {login->user.c_str(), login->password.c_str()});
    }
    // libpq reads the arrays up to a null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!c_) throw Error("cannot connect to the database server: out of memory");
    if (PQstatus(c_) != CONNECTION_OK) {
        std::string message = trimmed(PQerrorMessage(c_));
        // A constructor that throws gets no destructor call, so the handle is freed here, after
        // its message has been copied.
        PQfinish(c_);
        c_ = nullptr;
        throw Error(message);
    }
    PQsetNoticeProcessor(c_, ignoreNotice, nullptr);
}

Connection::~Connection() {
    PQfinish(c_);
}

void Connection::fail(const std::string& what) const {
    std::string message = trimmed(PQerrorMessage(c_));
    throw Error(message.empty() ? what : message);
}

Result Connection::check(pg_result* raw, const std::string& sql) const {
    Result r(raw);
    // No result at all means libpq itself failed, so the only message is the connection's.
    if (!raw) fail("cannot run a statement: " + sql);
    switch (PQresultStatus(raw)) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_EMPTY_QUERY:
            return r;
        default:
            break;
    }
    // The primary field comes first because the full message adds a severity prefix and further
    // lines. The fallbacks serve errors raised by libpq, which carry no server fields.
    std::string primary = trimmed(PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY));
    if (primary.empty()) primary = trimmed(PQresultErrorMessage(raw));
    if (primary.empty()) primary = trimmed(PQerrorMessage(c_));
    throw Error(primary, trimmed(PQresultErrorField(raw, PG_DIAG_SQLSTATE)),
                trimmed(PQresultErrorField(raw, PG_DIAG_MESSAGE_DETAIL)));
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // A null pointer is SQL NULL, while an empty string stays an empty string. The pointers borrow
    // from `params`.
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Null types let the server infer them; null lengths and formats mean NUL-terminated text, and
    // the final 0 asks for text results.
    return check(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0),
                 sql);
}

void Connection::execScript(const std::string& sql) {
    // PQexec runs every statement of the string and returns the last result, or the first
    // error; the whole string runs as one implicit transaction.
    check(PQexec(c_, sql.c_str()), sql);
}

std::string Connection::quoteIdentifier(std::string_view name) const {
    // The returned text already includes the surrounding quotes and is libpq's memory, hence
    // PQfreemem as the deleter.
    std::unique_ptr<char, decltype(&PQfreemem)> q(PQescapeIdentifier(c_, name.data(), name.size()),
                                                  PQfreemem);
    if (!q) fail("cannot quote the name " + std::string(name));
    return q.get();
}

std::string Connection::quoteLiteral(std::string_view text) const {
    std::unique_ptr<char, decltype(&PQfreemem)> q(PQescapeLiteral(c_, text.data(), text.size()),
                                                  PQfreemem);
    if (!q) fail("cannot quote a text value");
    return q.get();
}

std::string Connection::encryptPassword(const std::string& password,
                                        const std::string& role) const {
    // Naming the algorithm spares a query: given null, libpq would ask the server for its
    // password_encryption setting.
    std::unique_ptr<char, decltype(&PQfreemem)> v(
        PQencryptPasswordConn(c_, password.c_str(), role.c_str(), "scram-sha-256"), PQfreemem);
    if (!v) fail("cannot encrypt the password of " + role);
    return v.get();
}

bool Connection::lost() const {
    return PQstatus(c_) == CONNECTION_BAD;
}

void Connection::reconnect() {
    // The handle stays the same, but the session is new: an open transaction, temporary tables and
    // SET values are gone.
    PQreset(c_);
    if (PQstatus(c_) != CONNECTION_OK) throw Error(trimmed(PQerrorMessage(c_)));
}

std::string Connection::user() const {
    return PQuser(c_);
}
std::string Connection::database() const {
    return PQdb(c_);
}

Transaction::Transaction(Connection& c) : c_(c) {
    c_.exec("BEGIN");
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        c_.exec("ROLLBACK");
    } catch (...) {
        // The connection is gone; the server rolls back on its own.
    }
}

void Transaction::commit() {
    c_.exec("COMMIT");
    // Set only after COMMIT succeeds; if exec() throws, the destructor still tries ROLLBACK.
    done_ = true;
}

std::string byteaText(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 + 2 * bytes.size());
    out += "\\x";
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would shift to a negative index; unsigned, it
        // gives 14 and 9, written "e9".
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {

[[noreturn]] void badBytea() {
    throw Error("the server sent a bytea value not in a known form");
}

}  // namespace

std::string byteaBytes(std::string_view text) {
    std::string out;
    // Escape-form text cannot begin this way, since its backslashes precede another backslash or
    // an octal digit.
    if (text.substr(0, 2) == "\\x") {
        if (text.size() % 2 != 0) badBytea();
        auto digit = [&](char c) -> unsigned {
            if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
            if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
            if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
            badBytea();
        };
        // "\x4a4b" has 6 characters, so 6 / 2 - 1 = 2 bytes; the bare prefix gives 0.
        out.reserve(text.size() / 2 - 1);
        for (std::size_t i = 2; i < text.size(); i += 2)
            out += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
        return out;
    }
    // The escape form: a backslash doubled, or three octal digits; any other byte as itself.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            // For example, \351 gives 3 * 64 + 5 * 8 + 1 = 233, the byte 0xE9.
            unsigned v = 0;
            for (std::size_t k = 1; k <= 3; ++k) {
                if (i + k >= text.size() || text[i + k] < '0' || text[i + k] > '7') badBytea();
                v = v * 8 + static_cast<unsigned>(text[i + k] - '0');
            }
            // Three octal digits reach 511, so \400 (256) and above fit no byte.
            if (v > 0xFF) badBytea();
            out += static_cast<char>(v);
            // Moves to the last digit; the loop's own ++i then steps past it.
            i += 3;
        }
    }
    return out;
}

}  // namespace pg
