/*
 * Decides from the text alone whether a location is a PostgreSQL connection string or a file name.
 * A URI prefix settles it at once; otherwise the word before the first equals sign is looked up in
 * a fixed keyword table.
 */
#include "location.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace pg {

namespace {

// libpq's connection keywords (PostgreSQL 15); the tests compare them with the library's own.
constexpr std::string_view kKeywords[] = {
    "application_name",
    "channel_binding",
    "client_encoding",
    "connect_timeout",
    "dbname",
    "fallback_application_name",
    "gssencmode",
    "gsslib",
    "host",
    "hostaddr",
    "keepalives",
    "keepalives_count",
    "keepalives_idle",
    "keepalives_interval",
    "krbsrvname",
    "options",
    "passfile",
    "password",
    "port",
    "replication",
    "requirepeer",
    "requiressl",
    "service",
    "ssl_max_protocol_version",
    "ssl_min_protocol_version",
    "sslcert",
    "sslcompression",
    "sslcrl",
    "sslcrldir",
    "sslkey",
    "sslmode",
    "sslpassword",
    "sslrootcert",
    "sslsni",
    "target_session_attrs",
    "tcp_user_timeout",
    "user",
};

// The cast is needed because isspace is undefined for negative values, which bytes of a UTF-8 file
// name can be.
bool space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool isServerLocation(std::string_view location) {
    if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return true;
    // key=value form: the first word must be a keyword, so that a file named "a=b.mdb" stays
    // a file.
    std::size_t i = 0;
    while (i < location.size() && space(location[i])) ++i;
    std::size_t start = i;
    while (i < location.size() &&
           (std::isalnum(static_cast<unsigned char>(location[i])) || location[i] == '_'))
        ++i;
    // For " host = db" the key is "host", and the next loop stops at the equals sign; for "my
    // file=1" it stops at "f", so that is a file.
    std::string_view key = location.substr(start, i - start);
    while (i < location.size() && space(location[i])) ++i;
    if (key.empty() || i >= location.size() || location[i] != '=') return false;
    // Matching is exact and case-sensitive, so "Host=x" counts as a file.
    return std::find(std::begin(kKeywords), std::end(kKeywords), key) != std::end(kKeywords);
}

}  // namespace pg
