// Telling a server's connection string from a file's name, without the client library (so
// that programs which only sometimes reach a server need not load it).
#pragma once

#include <string_view>

namespace pg {

// True when `location` names a server rather than a file: a postgresql:// or postgres:// URI,
// or a key=value connection string whose first key is one of libpq's.
bool isServerLocation(std::string_view location);

}  // namespace pg
