#include "page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "error.h"
#include "journal.h"

namespace jet {

namespace {

std::string absoluteName(const std::filesystem::path& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return (ec ? path : abs).lexically_normal().string();
}

}  // namespace

PageFile::PageFile(const std::filesystem::path& path, OpenMode mode)
    : name_(absoluteName(path)), mode_(mode) {
    int flags = (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0) {
        int err = errno;
        if (err == ENOENT) throw Error(name_ + ": no such file");
        if (err == EACCES || err == EPERM || err == EROFS)
            throw Error(name_ + ": cannot open for " +
                        (mode == OpenMode::ReadOnly ? "reading" : "reading and writing") + ": " +
                        std::strerror(err));
        throw Error(name_ + ": cannot open: " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        int err = errno;
        ::close(fd_);
        throw Error(name_ + ": cannot read file status: " + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw Error(name_ + ": not a regular file");
    }
    // Jet 4 files cannot exceed 2 GiB; anything larger is not one.
    if (st.st_size > (off_t{1} << 31)) {
        ::close(fd_);
        throw UnsupportedError(name_ + ": file is larger than 2 GiB, the Jet 4 limit");
    }
    journal_ = journal::pathFor(name_);
    size_ = static_cast<std::uint64_t>(st.st_size);
    pageCount_ = static_cast<std::uint32_t>(st.st_size / static_cast<off_t>(kPageSize));
}

PageFile::~PageFile() {
    if (fd_ >= 0) ::close(fd_);
}

void PageFile::readHead(Page& out) const {
    out.fill(0);
    std::size_t want = size_ < kPageSize ? static_cast<std::size_t>(size_) : kPageSize;
    std::size_t done = 0;
    while (done < want) {
        ssize_t n = ::pread(fd_, out.data() + done, want - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(name_ + ": read error: " + std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::read(std::uint32_t number, Page& out) const {
    if (writing_) {
        auto it = changed_.find(number);
        if (it != changed_.end()) {
            out = *it->second;
            return;
        }
        // The write lock keeps the file still, so a page read once in a write is read from
        // memory after that; a write reads its definition and map pages many times.
        auto cached = readCache_.find(number);
        if (cached != readCache_.end()) {
            out = *cached->second;
            return;
        }
        readFromFile(number, out);
        if (readCache_.size() < kReadCachePages)
            readCache_.emplace(number, std::make_unique<Page>(out));
        return;
    }
    readFromFile(number, out);
}

void PageFile::readFromFile(std::uint32_t number, Page& out) const {
    if (number >= pageCount_)
        corrupt("page " + std::to_string(number) + " is past the end of the file (" +
                std::to_string(pageCount_) + " pages)");
    readPages(number, 1, out.data());
}

void PageFile::readRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
    if (writing_ || count == 0 || first >= pageCount_ || count > pageCount_ - first) {
        Page page;
        for (std::uint32_t i = 0; i < count; ++i) {
            read(first + i, page);
            std::memcpy(out + static_cast<std::size_t>(i) * kPageSize, page.data(), kPageSize);
        }
        return;
    }
    readPages(first, count, out);
}

void PageFile::readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
    std::size_t want = static_cast<std::size_t>(count) * kPageSize;
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(first) * static_cast<off_t>(kPageSize);
    while (done < want) {
        ssize_t n = ::pread(fd_, out + done, want - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(name_ + ": read error at page " + std::to_string(first + done / kPageSize) +
                        ": " + std::strerror(errno));
        }
        if (n == 0) corrupt("file ended inside page " + std::to_string(first + done / kPageSize));
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::beginWrite() {
    if (mode_ != OpenMode::ReadWriteShared) throw Error(name_ + ": opened read-only");
    if (writing_) throw Error(name_ + ": a write is already in progress");
    if (exclusiveDepth_ == 0) throw Error(name_ + ": internal error: write without the write lock");
    writing_ = true;
}

Page& PageFile::modify(std::uint32_t number) {
    if (!writing_) throw Error(name_ + ": page changed outside a write");
    auto it = changed_.find(number);
    if (it != changed_.end()) return *it->second;
    auto page = std::make_unique<Page>();
    read(number, *page);
    return *changed_.emplace(number, std::move(page)).first->second;
}

std::uint32_t PageFile::allocate() {
    if (!writing_) throw Error(name_ + ": page allocated outside a write");
    std::uint32_t number = pageCount();
    if (static_cast<std::uint64_t>(number + 1) * kPageSize > (std::uint64_t{1} << 31))
        throw Error(name_ + ": the database would exceed 2 GiB, the Jet 4 limit");
    ++added_;
    auto page = std::make_unique<Page>();
    page->fill(0);
    changed_[number] = std::move(page);
    return number;
}

std::vector<std::uint32_t> PageFile::changedPages() const {
    std::vector<std::uint32_t> out;
    for (const auto& [n, p] : changed_) out.push_back(n);
    return out;
}

void PageFile::rollback() {
    changed_.clear();
    readCache_.clear();
    added_ = 0;
    writing_ = false;
}

namespace {

// Past the largest Jet file (2 GiB), so the locks never cover data and leave the ranges
// Jet itself uses alone.
constexpr off_t kLockOffset = (off_t{1} << 31) + 0x100;
constexpr off_t kPendingOffset = kLockOffset + 1;

void writePage(int fd, std::uint32_t number, const Page& page, const std::string& name) {
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(number) * static_cast<off_t>(kPageSize);
    while (done < kPageSize) {
        ssize_t n =
            ::pwrite(fd, page.data() + done, kPageSize - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(name + ": write error at page " + std::to_string(number) + ": " +
                        std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void PageFile::applyLock(bool wait) {
    int want = exclusiveDepth_ > 0 ? F_WRLCK : sharedDepth_ > 0 ? F_RDLCK : F_UNLCK;
    if (want == heldType_ || (want == F_UNLCK && heldType_ == -1)) return;
    auto deadline = std::chrono::steady_clock::now() + lockTimeout_;
    // Sets the lock on one byte; false while another connection's lock is in the way.
    auto set = [&](int type, off_t at) {
        struct flock fl {};
        fl.l_type = static_cast<short>(type);
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = 1;
        // Open-file-description locks belong to this open file, not to the process, so two
        // connections in one process exclude each other and closing one keeps the other's.
        int rc = ::fcntl(fd_, F_OFD_SETLK, &fl);
        if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd_, F_SETLK, &fl);
        if (rc == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw Error(name_ + ": cannot lock: " + std::strerror(errno));
        return false;
    };
    auto take = [&](int type, off_t at) {
        std::chrono::microseconds pause{200};
        while (!set(type, at)) {
            if (!wait || std::chrono::steady_clock::now() >= deadline)
                throw Error(name_ + " is busy: another program is writing it");
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds{20000});
        }
    };
    // Readers come in through the pending byte, and a writer holds it while it waits for
    // the readers already in to leave: otherwise readers that follow one another closely
    // keep a writer out until it gives up.
    if (want == F_WRLCK) {
        take(F_WRLCK, kPendingOffset);
        try {
            take(F_WRLCK, kLockOffset);
        } catch (...) {
            set(F_UNLCK, kPendingOffset);
            throw;
        }
    } else if (want == F_RDLCK && heldType_ != F_WRLCK) {
        take(F_RDLCK, kPendingOffset);
        try {
            take(F_RDLCK, kLockOffset);
        } catch (...) {
            set(F_UNLCK, kPendingOffset);
            throw;
        }
        set(F_UNLCK, kPendingOffset);
    } else {
        // Going down from the write lock (to shared or none) never waits.
        set(want, kLockOffset);
        set(F_UNLCK, kPendingOffset);
    }
    heldType_ = want == F_UNLCK ? -1 : want;
}

void PageFile::refresh() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Error(name_ + ": cannot read file status: " + std::strerror(errno));
    std::int64_t mtime =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (static_cast<std::int64_t>(st.st_ino) != statIno_ || st.st_size != statSize_ ||
        mtime != statMtime_) {
        ++generation_;
        ++externalGeneration_;
        statIno_ = static_cast<std::int64_t>(st.st_ino);
        statSize_ = st.st_size;
        statMtime_ = mtime;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    pageCount_ = static_cast<std::uint32_t>(st.st_size / static_cast<off_t>(kPageSize));
}

void PageFile::lockShared() {
    ++sharedDepth_;
    try {
        applyLock(true);
        if (sharedDepth_ + exclusiveDepth_ == 1) {
            refresh();
            handleJournal();
        }
    } catch (...) {
        --sharedDepth_;
        applyLock(false);
        throw;
    }
}

void PageFile::lockExclusive() {
    if (mode_ != OpenMode::ReadWriteShared) throw Error(name_ + ": opened read-only");
    ++exclusiveDepth_;
    try {
        applyLock(true);
        if (exclusiveDepth_ == 1) {
            refresh();
            handleJournal();
        }
    } catch (...) {
        --exclusiveDepth_;
        try {
            applyLock(false);
        } catch (...) {
        }
        throw;
    }
}

void PageFile::unlock() {
    if (exclusiveDepth_ > 0)
        --exclusiveDepth_;
    else if (sharedDepth_ > 0)
        --sharedDepth_;
    applyLock(true);
}

void PageFile::handleJournal() {
    struct stat st {};
    if (::stat(journal_.c_str(), &st) != 0) {
        journalNote_.clear();
        return;
    }
    Page page0;
    readHead(page0);
    journal::Inspection j = journal::inspect(journal_, page0);
    switch (j.state) {
        case journal::State::Absent:
            journalNote_.clear();
            return;
        case journal::State::Unfinished:
            // The writer stopped before touching the database: nothing to undo.
            if (exclusiveDepth_ > 0) journal::remove(journal_, sync_);
            return;
        case journal::State::Foreign:
        case journal::State::Damaged:
            journalNote_ = journal_ + " was not applied: " + j.why;
            if (exclusiveDepth_ > 0)
                throw Error(name_ + ": cannot write while " + journalNote_ +
                            ". Check the database (sinov-db check), then move that file away");
            return;
        case journal::State::Hot:
            break;
    }
    if (exclusiveDepth_ == 0) {
        // A reader that could have opened the file for writing finishes the roll-back itself,
        // as a writer would; it needs the file (and the folder, to remove the journal). It
        // goes on with the writable descriptor, but its mode still refuses every write.
        int writable = -1;
        if (mode_ == OpenMode::ReadOnly) {
            const std::string folder = std::filesystem::path(name_).parent_path().string();
            struct stat mine {};
            struct stat named {};
            if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
                writable = ::open(name_.c_str(), O_RDWR | O_CLOEXEC);
            if (writable >= 0 && (::fstat(fd_, &mine) != 0 || ::fstat(writable, &named) != 0 ||
                                  mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)) {
                ::close(writable);  // the name no longer leads to the file this reads
                writable = -1;
            }
            if (writable < 0)
                throw Error(name_ +
                            ": a write to it was interrupted and must be rolled back first; "
                            "open it once for writing (for instance with the program itself)");
        }
        // Roll back under an exclusive lock, then return to the shared one.
        int shared = sharedDepth_;
        sharedDepth_ = 0;
        try {
            applyLock(true);
        } catch (...) {
            if (writable >= 0) ::close(writable);
            throw;
        }
        if (writable >= 0) {
            // No lock is held now, so the read-only descriptor goes without taking one along.
            ::close(fd_);
            fd_ = writable;
        }
        ++exclusiveDepth_;
        try {
            applyLock(true);
            refresh();
            handleJournal();
        } catch (...) {
            --exclusiveDepth_;
            sharedDepth_ = shared;
            applyLock(false);
            throw;
        }
        --exclusiveDepth_;
        sharedDepth_ = shared;
        applyLock(true);
        return;
    }
    for (const auto& [number, page] : j.pages) writePage(fd_, number, page, name_);
    if (::ftruncate(fd_, static_cast<off_t>(j.originalPages) * static_cast<off_t>(kPageSize)) != 0)
        throw Error(name_ + ": cannot roll back an interrupted write: " + std::strerror(errno));
    if (sync_ && ::fdatasync(fd_) != 0)
        throw Error(name_ + ": cannot flush to disk: " + std::strerror(errno));
    journal::remove(journal_, sync_);
    journalNote_.clear();
    ++rollbacks_;
    refresh();
}

void PageFile::commit() {
    if (!writing_) throw Error(name_ + ": nothing to commit");
    if (exclusiveDepth_ == 0) {
        rollback();
        throw Error(name_ + ": internal error: commit without the write lock");
    }
    try {
        if (!changed_.empty()) {
            // Before-images of every existing page this write changes go to the journal first.
            std::vector<std::pair<std::uint32_t, Page>> before;
            for (const auto& [number, page] : changed_) {
                if (number >= pageCount_) continue;
                // Read under this write's lock, so still what the file holds.
                if (auto cached = readCache_.find(number); cached != readCache_.end()) {
                    before.emplace_back(number, *cached->second);
                    continue;
                }
                before.emplace_back(number, Page{});
                std::size_t done = 0;
                off_t offset = static_cast<off_t>(number) * static_cast<off_t>(kPageSize);
                while (done < kPageSize) {
                    ssize_t n = ::pread(fd_, before.back().second.data() + done, kPageSize - done,
                                        offset + static_cast<off_t>(done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0)
                        throw Error(name_ + ": read error at page " + std::to_string(number));
                    done += static_cast<std::size_t>(n);
                }
            }
            Page page0;
            readHead(page0);
            journal::write(journal_, page0, pageCount_, before, sync_);
            for (const auto& [number, page] : changed_) writePage(fd_, number, *page, name_);
            if (sync_ && ::fdatasync(fd_) != 0)
                throw Error(name_ + ": cannot flush to disk: " + std::strerror(errno));
            journal::remove(journal_, sync_);
        }
    } catch (...) {
        // The journal (if complete) still describes how to undo what reached the file; the
        // next lock of this or any process rolls it back.
        changed_.clear();
        readCache_.clear();
        added_ = 0;
        writing_ = false;
        try {
            refresh();
            handleJournal();
        } catch (...) {
        }
        throw;
    }
    pageCount_ += static_cast<std::uint32_t>(added_);
    size_ = static_cast<std::uint64_t>(pageCount_) * kPageSize;
    changed_.clear();
    readCache_.clear();
    added_ = 0;
    writing_ = false;
    // Our own change: cached definitions are stale, but the catalog is as this process
    // left it (a table created here reloads it itself).
    std::uint64_t external = externalGeneration_;
    refresh();
    externalGeneration_ = external;
    ++generation_;
}

void PageFile::corrupt(const std::string& what) const {
    throw CorruptError(name_ + ": damaged database: " + what);
}

}  // namespace jet
