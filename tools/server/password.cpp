// The passwords sinov-db create asks for the roles it makes: on a terminal without echo and
// twice, from a pipe one line a role.
#include "windows_api.h"
#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "server.h"

namespace sinov {

namespace {

std::string readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string readHidden(const std::string& prompt) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    bool hidden = in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &before);
    if (hidden) SetConsoleMode(in, before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line = readLine();
    if (hidden) {
        SetConsoleMode(in, before);
        std::fputs("\n", stderr);  // the Enter that was not echoed
    }
#else
    termios before{};
    bool hidden = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (hidden) {
        termios quiet = before;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line = readLine();
    if (hidden) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
#endif
    return line;
}

bool inputIsTerminal() {
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
#else
    return ::isatty(STDIN_FILENO);
#endif
}

}  // namespace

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
        std::string first = readHidden("Password for the role " + role + ": ");
        if (!std::cin) throw std::runtime_error("no password for the role " + role);
        if (first.empty()) {
            std::fputs("The password may not be empty.\n", stderr);
            continue;
        }
        if (readHidden("The same password again: ") == first) return first;
        std::fputs("The two passwords differ; once more.\n", stderr);
    }
}

}  // namespace sinov
