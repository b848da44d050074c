// Buffered standard output for sinov-db's commands, and CSV fields written into it by the
// report's rule (report/csv.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "report/csv.h"

namespace sinov {

// Buffered standard output; export writes millions of small pieces. A cell is written by
// asking for room once (room) and saying where it ended (wrote), with no check per byte.
class Out {
public:
    // Whole: standard output, as far as it was flushed; a command that fails on the way
    // leaves the rest unwritten. Partial: the same, but the rest is written as far as it goes
    // (an export's rows up to the damage). Held: never written itself; a part of the output
    // that another Out writes later.
    enum class Use { Whole, Partial, Held };
    explicit Out(Use use = Use::Partial, std::size_t capacity = 0) : use_(use) {
        if (capacity) grow(capacity);
    }
    ~Out();
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    void put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
        if (size_ > kFlushAt) flushIfFull();
    }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    // At least n free bytes at the end of the buffer.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    // The bytes up to `end` (in the room last given) are output.
    void wrote(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    // Called between rows: a full buffer goes out.
    void flushIfFull() {
        if (size_ > kFlushAt && use_ != Use::Held) flush();
    }
    std::string_view text() const { return {data_.get(), size_}; }
    // Appends a held part: written straight out after this buffer, not copied into it.
    void append(const Out& part) {
        if (use_ == Use::Held) {
            put(part.text());
            return;
        }
        flush();
        writeAll(part.text());
    }
    void flush() {
        if (size_ == 0 || use_ == Use::Held) return;
        writeAll(text());
        size_ = 0;
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 18;

    void grow(std::size_t n);
    static void writeAll(std::string_view s);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Use use_;
};

// What a file meant for Excel begins with (export's --bom).
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// s as a field; an empty s is "" when quoteIfEmpty (an empty text, where nothing is a null).
void csvField(Out& out, std::string_view s, bool quoteIfEmpty);

}  // namespace sinov
