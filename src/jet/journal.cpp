/*
 * Builds a set of page copies in memory, writes it to a file in two stages, and later reads it
 * back and classifies it. write and inspect share one byte layout, so an offset changed in one
 * must change in the other. Header, records and the database's page 0 each have their own
 * checksum. Failed file calls become an Error through fail, while a bad journal is reported as a
 * State.
 */
#include "journal.h"

#include <cstring>

#include "bytes.h"
#include "error.h"
#include "os_file.h"

namespace jet::journal {

namespace {

constexpr char kMagic[8] = {'S', 'I', 'N', 'O', 'V', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;  // 2: checksums taken eight bytes at a time
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kRecordSize = 8 + kPageSize;

// Low byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Must run straight after the failing os call, since the reason comes from the last failure
// recorded on this thread.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw Error(path + ": " + what + ": " + os::lastError());
}

void writeAll(os::File& file, const std::uint8_t* data, std::size_t size, std::uint64_t offset,
              const std::string& path) {
    if (!file.writeAt(data, size, offset)) fail(path, "cannot write the journal");
}

}  // namespace

std::string pathFor(const std::string& database) {
    return database + "-journal";
}

// Each step feeds h into the next, so the order of the bytes counts, and empty input returns the
// seed unchanged. Twelve bytes take one eight-byte step and four single ones.
std::uint64_t checksum(const std::uint8_t* data, std::size_t size, std::uint64_t h) {
    // Eight bytes a step: byte by byte, the checksums of a one-row write cost about as much
    // as the rest of it.
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        h = (h ^ le64(data + i)) * 0x9e3779b97f4a7c15ull;
        // Multiplication carries a change only upward; folding the high half down lets it reach
        // the low bits too.
        h ^= h >> 32;
    }
    for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

Inspection inspect(const std::string& path, const Page& page0) {
    Inspection r;
    os::File file;
    if (!file.open(os::fromUtf8(path), os::Access::Read)) {
        if (os::lastErrorKind() == os::ErrorKind::NotFound) return r;
        fail(path, "cannot read the journal");
    }
    std::vector<std::uint8_t> bytes;
    {
        os::FileStatus st;
        if (file.status(st)) bytes.resize(static_cast<std::size_t>(st.size));
        std::int64_t n = file.readAt(bytes.data(), bytes.size(), 0);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        file.close();
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        // Zeros where the magic belongs mean that write did not reach its last stage. An empty
        // file counts the same, as the loop then checks nothing.
        bool empty = true;
        for (std::size_t i = 0; i < std::min(bytes.size(), sizeof kMagic); ++i)
            empty &= bytes[i] == 0;
        if (empty) {
            r.state = State::Unfinished;
        } else {
            r.state = State::Foreign;
            r.why = "it is not a journal of this program";
        }
        return r;
    }
    auto damaged = [&](const std::string& why) {
        r.state = State::Damaged;
        r.why = why;
        return r;
    };
    if (bytes.size() < kHeaderSize) return damaged("it is cut short");
    const std::uint8_t* h = bytes.data();
    if (le32(h + 8) != kVersion || le32(h + 12) != kPageSize)
        return damaged("unknown journal version");
    // The sum covers bytes 8 to 47, so neither the magic, which is written later, nor the sum
    // itself. count is read only once this holds.
    if (le64(h + 48) != checksum(h + 8, 40)) return damaged("its header fails its checksum");
    std::uint32_t count = le32(h + 20);
    // Two records need exactly 64 + 2 * (8 + kPageSize) bytes; any other length is refused before
    // a record is read.
    if (bytes.size() != kHeaderSize + std::size_t{count} * kRecordSize)
        return damaged("it is cut short");
    // Matches only if page 0 has the same bytes that write was given.
    if (le64(h + 24) != checksum(page0.data(), kPageSize)) {
        r.state = State::Foreign;
        r.why = "it belongs to another database file";
        return r;
    }
    if (le64(h + 32) != checksum(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize))
        return damaged("its pages fail their checksum");
    r.state = State::Hot;
    r.originalPages = le32(h + 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* rec = bytes.data() + kHeaderSize + std::size_t{i} * kRecordSize;
        Page p;
        std::memcpy(p.data(), rec + 8, kPageSize);
        r.pages.emplace_back(le32(rec), p);
    }
    return r;
}

void write(const std::string& path, const Page& page0, std::uint32_t originalPages,
           const std::vector<std::pair<std::uint32_t, Page>>& before, bool sync) {
    const std::filesystem::path where = os::fromUtf8(path);
    os::File file;
    if (!file.open(where, os::Access::CreateTruncate)) fail(path, "cannot create the journal");
    try {
        std::vector<std::uint8_t> body(before.size() * kRecordSize);
        for (std::size_t i = 0; i < before.size(); ++i) {
            std::uint8_t* rec = body.data() + i * kRecordSize;
            put32(rec, before[i].first);
            std::memcpy(rec + 8, before[i].second.data(), kPageSize);
        }
        // Starting from zeros leaves the magic blank in the first stage, which inspect reads as
        // Unfinished.
        std::uint8_t h[kHeaderSize] = {};
        put32(h + 8, kVersion);
        put32(h + 12, kPageSize);
        put32(h + 16, originalPages);
        put32(h + 20, static_cast<std::uint32_t>(before.size()));
        put64(h + 24, checksum(page0.data(), kPageSize));
        put64(h + 32, checksum(body.data(), body.size()));
        put64(h + 48, checksum(h + 8, 40));
        writeAll(file, h, kHeaderSize, 0, path);
        if (!body.empty()) writeAll(file, body.data(), body.size(), kHeaderSize, path);
        // Without this flush the magic could reach the disk before the pages it vouches for.
        if (sync && !file.flush()) fail(path, "cannot flush the journal");
        // Only now does the journal count: a crash before this leaves it unfinished.
        writeAll(file, reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic, 0, path);
        if (sync && !file.flush()) fail(path, "cannot flush the journal");
    } catch (...) {
        // The exception already carries its message, so this cleanup cannot change the reason
        // reported.
        file.close();
        os::remove(where);
        throw;
    }
    file.close();
    // The file's contents are flushed by now; its name in the folder needs a sync of its own.
    if (sync) os::syncFolderOf(where);
}

void remove(const std::string& path, bool sync) {
    const std::filesystem::path where = os::fromUtf8(path);
    if (!os::remove(where)) fail(path, "cannot remove the journal");
    if (sync) os::syncFolderOf(where);
}

}  // namespace jet::journal
