#include "terminal_input.h"

#include "windows_api.h"
#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace sinov::terminal {

namespace {

[[maybe_unused]] std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace

// Best effort: copies made elsewhere (QString) are not reached.
void wipe(std::string& secret) {
#ifdef _WIN32
    SecureZeroMemory(secret.data(), secret.size());
#else
    explicit_bzero(secret.data(), secret.size());
#endif
    secret.clear();
}

std::string readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32
namespace {

// The console's input mode while echo is off, put back on every way out, Ctrl+C included.
HANDLE consoleIn = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
volatile LONG echoOff = 0;

void restoreTerminal() {
    if (InterlockedExchange(&echoOff, 0)) SetConsoleMode(consoleIn, savedMode);
}

BOOL WINAPI onConsoleEvent(DWORD) {
    restoreTerminal();
    return FALSE;  // the default handler ends the program
}

}  // namespace

bool inputIsTerminal() {
    consoleIn = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return consoleIn != INVALID_HANDLE_VALUE && GetConsoleMode(consoleIn, &mode);
}

namespace {

std::string windowsErrorText() {
    return "Windows error " + std::to_string(GetLastError());
}

}  // namespace

// Read as UTF-16 from the console itself, so a password outside the console's code page
// arrives whole; returned as UTF-8.
std::string askWithoutEcho(const char* prompt) {
    if (!GetConsoleMode(consoleIn, &savedMode))
        throw std::runtime_error("cannot read the console's mode: " + windowsErrorText());
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    echoOff = 1;
    if (!SetConsoleMode(consoleIn, (savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                       ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)) {
        echoOff = 0;
        throw std::runtime_error("cannot turn the console's echo off: " + windowsErrorText());
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::wstring wide;
    wchar_t buffer[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(consoleIn, buffer, 256, &got, nullptr) || got == 0) break;
        wide.append(buffer, got);
        if (wide.back() == L'\n') break;
    }
    restoreTerminal();
    std::fputs("\n", stderr);  // the Enter was not echoed either
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) wide.pop_back();
    std::string line;
    const int wlen = static_cast<int>(wide.size());
    const int len =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wlen, nullptr, 0, nullptr, nullptr);
    if (len > 0) {
        line.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wlen, line.data(), len, nullptr, nullptr);
    }
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    SecureZeroMemory(buffer, sizeof buffer);
    return line;
}
#else
namespace {

// The terminal's settings while echo is off, put back on every way out, signals included.
struct termios savedTerminal;
volatile std::sig_atomic_t echoOff = 0;

void restoreTerminal() {
    if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff = 0;
}

extern "C" void onSignal(int sig) {
    restoreTerminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

bool inputIsTerminal() {
    return isatty(STDIN_FILENO);
}

std::string askWithoutEcho(const char* prompt) {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        throw std::runtime_error("cannot read the terminal's settings: " + errnoText(errno));
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, onSignal);
    echoOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        echoOff = 0;
        throw std::runtime_error("cannot turn the terminal's echo off: " + errnoText(errno));
    }
    // Only now: what is typed after the prompt is neither echoed nor flushed away.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line = readLine();
    restoreTerminal();
    return line;
}
#endif

void restore() {
    restoreTerminal();
}

}  // namespace sinov::terminal
