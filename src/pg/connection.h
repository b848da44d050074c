// A thin C++ face on libpq: one connection, statements with text parameters bound by the
// server (never spliced into the SQL), results read as text, failures as exceptions carrying
// the server's own message.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "location.h"

struct pg_conn;
struct pg_result;

namespace pg {

class Error : public std::runtime_error {
public:
    // `sqlState` is the five-character SQLSTATE when the server sent one, empty otherwise
    // (a connection that could not be made or was lost).
    Error(const std::string& message, std::string sqlState = {}, std::string detail = {})
        : std::runtime_error(message), sqlState_(std::move(sqlState)), detail_(std::move(detail)) {}
    const std::string& sqlState() const { return sqlState_; }
    const std::string& detail() const { return detail_; }

private:
    std::string sqlState_;
    std::string detail_;
};

// A text parameter; nullopt is SQL NULL.
using Param = std::optional<std::string>;

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r) : r_(r) {}
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result();

    int rows() const;
    int columns() const;
    std::string columnName(int column) const;
    int column(std::string_view name) const;  // -1 when the result has no such column
    unsigned columnType(int column) const;    // the type's OID
    int columnModifier(int column) const;     // e.g. varchar(n) gives n + 4; -1 when none
    bool isNull(int row, int column) const;
    // Valid while this result lives; empty for NULL.
    std::string_view text(int row, int column) const;
    // Rows touched by INSERT, UPDATE, DELETE, COPY...; 0 for other statements.
    std::int64_t affectedRows() const;

private:
    pg_result* r_ = nullptr;
};

struct Login {
    std::string user;
    std::string password;
};

class Connection {
public:
    // `conninfo` is a postgresql:// URI or a key=value string, with libpq's usual sources for
    // what it leaves out (PG* variables, the service file, .pgpass). `login`, when given, takes
    // the place of any user and password these name.
    explicit Connection(const std::string& conninfo, const std::optional<Login>& login = {});
    Connection(Connection&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection();

    Result exec(const std::string& sql, const std::vector<Param>& params = {});
    // Several statements in one string, no parameters (schema scripts).
    void execScript(const std::string& sql);

    std::string quoteIdentifier(std::string_view name) const;
    std::string quoteLiteral(std::string_view text) const;
    // The password as the server stores it (SCRAM verifier computed here), so the clear text
    // never crosses the wire or lands in the server's log.
    std::string encryptPassword(const std::string& password, const std::string& role) const;

    std::string user() const;
    std::string database() const;
    // Whether libpq found the connection broken (the server restarted or went away); the
    // statement that found it has failed with an Error.
    bool lost() const;
    // Connects again with the settings it was first made with. Throws the server's message
    // when it still cannot.
    void reconnect();
    pg_conn* handle() const { return c_; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    Result check(pg_result* r, const std::string& sql) const;
    pg_conn* c_ = nullptr;
};

// Bytes as a bytea parameter in the server's text form: "\x" and two hex digits a byte, so
// every byte (NUL among them) crosses as text.
std::string byteaText(std::string_view bytes);
// The bytes of a bytea as the server writes it as text: the hex form, or the escape form a
// server set to bytea_output = escape sends. Throws Error for anything else.
std::string byteaBytes(std::string_view text);

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace pg
