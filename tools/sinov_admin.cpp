// sinov-admin: sets the administrator's user name and password in the installation's settings
// (src/admin/admin_settings.h says where sinov looks), the password only in its hashed form.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QSettings>
#include <QString>

#include "admin/admin_settings.h"
#include "data/password.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

void printHelp() {
    const std::string user = admin_settings::userFile().toStdString();
    const std::string system = admin_settings::systemFiles().first().toStdString();
    std::printf(
        "usage: sinov-admin [--user] set USERNAME\n"
        "\n"
        "Sets the user name and password that open sinov's administration window.\n"
        "The password is asked for twice without echo, or read as one line from standard\n"
        "input when that is not a terminal; only its salted hash is written.\n"
        "\n"
        "  set USERNAME   store USERNAME as admin/username and the hashed password as\n"
        "                 admin/password, keeping anything else the file holds\n"
        "  --user         write the per-user file %s\n"
        "                 (created with mode 0600) instead of the system-wide file\n"
        "                 %s (created with mode 0644)\n"
        "  --help         show this text\n"
        "\n"
        "sinov reads the per-user file first; a setting it lacks comes from the system-wide\n"
        "file. Exit status: 0 done, 1 error, 2 wrong usage.\n",
        user.c_str(), system.c_str());
}

[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr, "sinov-admin: %s\nusage: sinov-admin [--user] set USERNAME (see --help)\n",
                 why.c_str());
    std::exit(kExitUsage);
}

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string errnoText(int error) {
    return std::strerror(error);
}

// Overwrites a secret before its memory is given back (best effort: QString copies are not
// reached).
void wipe(std::string& secret) {
#ifdef _WIN32
    SecureZeroMemory(secret.data(), secret.size());
#else
    explicit_bzero(secret.data(), secret.size());
#endif
    secret.clear();
}

// The terminal's settings while echo is off, put back on every way out, signals included.
#ifdef _WIN32
DWORD savedTerminal = 0;
#else
struct termios savedTerminal;
#endif
volatile std::sig_atomic_t echoOff = 0;

void restoreTerminal() {
#ifdef _WIN32
    if (echoOff) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedTerminal);
#else
    if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
#endif
    echoOff = 0;
}

extern "C" void onSignal(int sig) {
    restoreTerminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32
std::string askWithoutEcho(const char* prompt) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &savedTerminal))
        throw Failure("cannot read the console's settings (error " +
                      std::to_string(GetLastError()) + ")");
    for (int sig : {SIGINT, SIGTERM}) std::signal(sig, onSignal);
    echoOff = 1;
    if (!SetConsoleMode(in, savedTerminal & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        echoOff = 0;
        throw Failure("cannot turn the console's echo off (error " +
                      std::to_string(GetLastError()) + ")");
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line = readLine();
    restoreTerminal();
    std::fputs("\n", stderr);  // the Enter was not echoed either
    return line;
}

bool inputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}
#else
std::string askWithoutEcho(const char* prompt) {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        throw Failure("cannot read the terminal's settings: " + errnoText(errno));
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, onSignal);
    echoOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        echoOff = 0;
        throw Failure("cannot turn the terminal's echo off: " + errnoText(errno));
    }
    // Only now: what is typed after the prompt is neither echoed nor flushed away.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line = readLine();
    restoreTerminal();
    return line;
}

bool inputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}
#endif

std::string readPassword() {
    if (!inputIsTerminal()) return readLine();
    std::string first = askWithoutEcho("Password: ");
    if (first.empty()) return first;
    std::string second = askWithoutEcho("Password again: ");
    const bool same = first == second;
    wipe(second);
    if (!same) {
        wipe(first);
        throw Failure("the two passwords differ; nothing was written");
    }
    return first;
}

#ifdef _WIN32
// Creates `file` empty, and its folder when missing; both take the access rights of the folder
// they are made in (%PROGRAMDATA% or %APPDATA%).
void createIfMissing(const std::filesystem::path& file, int, int) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec) && !std::filesystem::create_directories(folder, ec) &&
        ec)
        throw Failure("cannot create " + folder.string() + ": " + ec.message());
    const HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) {
        const HANDLE w =
            CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (w == INVALID_HANDLE_VALUE)
            throw Failure("cannot write " + file.string() + " (error " +
                          std::to_string(GetLastError()) + ")");
        CloseHandle(w);
        return;
    }
    throw Failure("cannot create " + file.string() + " (error " + std::to_string(error) + ")");
}
#else
// Creates `file` empty with exactly `mode` (the umask does not narrow or widen it), and its
// folder with `folderMode` when missing. An existing file keeps its mode.
void createIfMissing(const std::filesystem::path& file, mode_t mode, mode_t folderMode) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        if (!std::filesystem::create_directories(folder, ec) && ec)
            throw Failure("cannot create " + folder.string() + ": " + ec.message());
        if (::chmod(folder.c_str(), folderMode) != 0)
            throw Failure("cannot set the mode of " + folder.string() + ": " + errnoText(errno));
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) {
            if (::access(file.c_str(), W_OK) != 0)
                throw Failure("cannot write " + file.string() + ": " + errnoText(errno));
            return;
        }
        throw Failure("cannot create " + file.string() + ": " + errnoText(errno));
    }
    const bool modeSet = ::fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    if (!modeSet)
        throw Failure("cannot set the mode of " + file.string() + ": " + errnoText(error));
}
#endif

#ifdef _WIN32
constexpr const char* kSystemFileHint =
    " Run from an administrator's command prompt for the installation's file, or use --user.)";
#else
constexpr const char* kSystemFileHint = " Run as root for the system-wide file, or use --user.)";
#endif

void setAdministrator(const QString& file, bool perUser, const QString& username,
                      const QString& hash) {
    createIfMissing(std::filesystem::path(file.toStdU16String()), perUser ? 0600 : 0644,
                    perUser ? 0700 : 0755);
    // QSettings replaces the file atomically and keeps its mode and its other settings.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(admin_settings::kUsernameKey, username);
    settings.setValue(admin_settings::kPasswordKey, hash);
    settings.sync();
    if (settings.status() == QSettings::FormatError)
        throw Failure(file.toStdString() +
                      " is not a settings file sinov can read; nothing was written");
    if (settings.status() != QSettings::NoError)
        throw Failure("cannot write " + file.toStdString() + " (is its folder writable?" +
                      (perUser ? ")" : kSystemFileHint));
}

}  // namespace

int main(int argc, char** argv) {
    bool perUser = false;
    bool optionsEnd = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            printHelp();
            return 0;
        }
        if (!optionsEnd && arg == "--user")
            perUser = true;
        else if (!optionsEnd && arg == "--")
            optionsEnd = true;
        else if (!optionsEnd && arg.size() > 1 && arg[0] == '-')
            usageError("unknown option " + arg);
        else
            words.push_back(arg);
    }
    if (words.empty()) usageError("no command given");
    if (words[0] != "set") usageError("unknown command " + words[0]);
    if (words.size() != 2) usageError("set takes exactly one USERNAME");
    const QString username = QString::fromLocal8Bit(words[1]);
    if (username.isEmpty()) usageError("the user name is empty");
    for (QChar c : username)
        if (c.category() == QChar::Other_Control)
            usageError("the user name holds a control character");

    const QString file =
        perUser ? admin_settings::userFile() : admin_settings::systemFiles().first();
    try {
        std::string password = readPassword();
        if (password.empty()) throw Failure("refused: the password is empty; nothing was written");
        QString entered = QString::fromUtf8(password);
        wipe(password);
        const QString hash = data::hashPassword(entered);
        entered.fill(u'\0');
        setAdministrator(file, perUser, username, hash);
    } catch (const std::exception& e) {
        restoreTerminal();
        std::fprintf(stderr, "sinov-admin: %s\n", e.what());
        return kExitError;
    }
    std::printf("sinov-admin: administrator %s set in %s\n", username.toLocal8Bit().constData(),
                file.toLocal8Bit().constData());
    return 0;
}
