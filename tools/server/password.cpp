// The passwords sinov-db create asks for the roles it makes: on a terminal without echo and
// twice, from a pipe one line a role.
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "server.h"
#include "terminal_input.h"

namespace sinov {

using terminal::askWithoutEcho;
using terminal::inputIsTerminal;
using terminal::readLine;

std::string askPasswordOnTerminal(const std::string& role) {
    if (!inputIsTerminal()) {
        if (!std::cin) throw std::runtime_error("no password for the role " + role);
        std::string line = readLine();
        if (line.empty())
            throw std::runtime_error("no password for the role " + role +
                                     " on standard input (one line for each new role)");
        return line;
    }
    for (;;) {
        std::string first = askWithoutEcho(("Password for the role " + role + ": ").c_str());
        if (!std::cin) throw std::runtime_error("no password for the role " + role);
        if (first.empty()) {
            std::fputs("The password may not be empty.\n", stderr);
            continue;
        }
        if (askWithoutEcho("The same password again: ") == first) return first;
        std::fputs("The two passwords differ; once more.\n", stderr);
    }
}

}  // namespace sinov
