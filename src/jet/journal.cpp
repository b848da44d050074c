#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bytes.h"
#include "error.h"

namespace jet::journal {

namespace {

constexpr char kMagic[8] = {'S', 'I', 'N', 'O', 'V', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;  // 2: checksums taken eight bytes at a time
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kRecordSize = 8 + kPageSize;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw Error(path + ": " + what + ": " + std::strerror(errno));
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset,
              const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, "cannot write the journal");
        }
        done += static_cast<std::size_t>(n);
    }
}

void syncDirectory(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // some file systems do not allow it; the data itself is synced
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string pathFor(const std::string& database) {
    return database + "-journal";
}

std::uint64_t checksum(const std::uint8_t* data, std::size_t size, std::uint64_t h) {
    // Eight bytes a step: byte by byte, the checksums of a one-row write cost about as much
    // as the rest of it.
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        h = (h ^ le64(data + i)) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 32;
    }
    for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

Inspection inspect(const std::string& path, const Page& page0) {
    Inspection r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return r;
        fail(path, "cannot read the journal");
    }
    std::vector<std::uint8_t> bytes;
    {
        struct stat st {};
        ::fstat(fd, &st);
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n =
                ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        ::close(fd);
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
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
    if (le64(h + 48) != checksum(h + 8, 40)) return damaged("its header fails its checksum");
    std::uint32_t count = le32(h + 20);
    if (bytes.size() != kHeaderSize + std::size_t{count} * kRecordSize)
        return damaged("it is cut short");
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
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(path, "cannot create the journal");
    try {
        std::vector<std::uint8_t> body(before.size() * kRecordSize);
        for (std::size_t i = 0; i < before.size(); ++i) {
            std::uint8_t* rec = body.data() + i * kRecordSize;
            put32(rec, before[i].first);
            std::memcpy(rec + 8, before[i].second.data(), kPageSize);
        }
        std::uint8_t h[kHeaderSize] = {};
        put32(h + 8, kVersion);
        put32(h + 12, kPageSize);
        put32(h + 16, originalPages);
        put32(h + 20, static_cast<std::uint32_t>(before.size()));
        put64(h + 24, checksum(page0.data(), kPageSize));
        put64(h + 32, checksum(body.data(), body.size()));
        put64(h + 48, checksum(h + 8, 40));
        writeAll(fd, h, kHeaderSize, 0, path);
        if (!body.empty()) writeAll(fd, body.data(), body.size(), kHeaderSize, path);
        if (sync && ::fdatasync(fd) != 0) fail(path, "cannot flush the journal");
        // Only now does the journal count: a crash before this leaves it unfinished.
        writeAll(fd, reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic, 0, path);
        if (sync && ::fdatasync(fd) != 0) fail(path, "cannot flush the journal");
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    ::close(fd);
    if (sync) syncDirectory(path);
}

void remove(const std::string& path, bool sync) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, "cannot remove the journal");
    if (sync) syncDirectory(path);
}

}  // namespace jet::journal
