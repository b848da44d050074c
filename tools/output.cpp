/*
 * Moves command output from a growing buffer to standard output, bypassing stdio, and quotes CSV
 * fields inside that buffer. Callers reserve room, write into it and report the end; a flush hands
 * the bytes to writeAll.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sinov {

// Errors are dropped because an exception leaving a destructor would end the program.
Out::~Out() {
    if (use_ != Use::Partial) return;
    try {
        flush();
    } catch (const std::exception&) {
    }
}

// At least doubling keeps repeated growth cheap. Pointers from an earlier room() are invalid
// afterwards.
void Out::grow(std::size_t n) {
    const std::size_t capacity = std::max({std::size_t{4096}, 2 * capacity_, size_ + n});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void Out::writeAll(std::string_view s) {
    // Straight to the descriptor: stdio would copy every byte once more.
    std::fflush(stdout);
    std::size_t done = 0;
    while (done < s.size()) {
#ifdef _WIN32
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(s.size() - done, 1 << 30));
        const int n = ::_write(1, s.data() + done, chunk);
#else
        ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
#endif
        // An interrupted write is retried; a short one continues from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error(std::string("cannot write to standard output: ") +
                                     std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void csvField(Out& out, std::string_view s, bool quoteIfEmpty) {
    if (!(quoteIfEmpty && s.empty()) && !report::csv::needsQuotes(s)) {
        out.put(s);
        return;
    }
    // Worst case: each character is a quote and doubles, plus the two enclosing quotes.
    char* begin = out.room(2 * s.size() + 2);
    std::memcpy(begin, s.data(), s.size());
    out.wrote(report::csv::quoteInPlace(begin, begin + s.size()));
}

}  // namespace sinov
