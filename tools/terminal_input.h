// A secret typed at a terminal: read without echo, the terminal's settings put back on every way
// out (Ctrl+C and other signals included), and overwritten when done. On Windows the console is
// read as UTF-16, so a password outside its code page arrives whole (returned as UTF-8).
#pragma once

#include <string>

namespace sinov::terminal {

// Whether standard input is a terminal (a console on Windows).
bool inputIsTerminal();
// One line of standard input, a CR before its end dropped; empty at its end.
std::string readLine();
// Shows `prompt` on standard error and reads one line without echo. Throws std::runtime_error
// when echo cannot be turned off.
std::string askWithoutEcho(const char* prompt);
// Puts the terminal's settings back where echo is still off (after an error).
void restore();
// Overwrites a secret before its memory is given back.
void wipe(std::string& secret);

}  // namespace sinov::terminal
