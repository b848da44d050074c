// Errors raised by the data-access layer. The engine's own errors (jet::Error: the file, its
// format, a value a column refuses) pass through unchanged; these cover what this layer
// decides: a statement it does not run, an operation the query's state does not allow, a
// value that cannot be converted, a row another program changed. All of them carry a message
// a person can act on, and none of them ever holds a parameter or field value.
#pragma once

#include <stdexcept>
#include <string>

namespace data {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A statement outside the small set this layer runs; the message quotes it.
class StatementError : public Error {
public:
    using Error::Error;
};

// A field or parameter value that cannot become the type asked for (a null read as text, a
// text that is not a whole number...); the message names the column.
class ConversionError : public Error {
public:
    using Error::Error;
};

// An edit or delete refused because the row in the file is no longer the row the query read.
class ConflictError : public Error {
public:
    using Error::Error;
};

}  // namespace data
