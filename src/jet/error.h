// Errors raised by the storage engine. Every message names the file and says what is wrong
// in words a person can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace jet {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file is not in a form this engine reads (other version, encrypted, password...).
class UnsupportedError : public Error {
public:
    using Error::Error;
};

// The file claims to be Jet 4 but a structure in it is inconsistent.
class CorruptError : public Error {
public:
    using Error::Error;
};

}  // namespace jet
