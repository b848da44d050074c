// The database file seen as an array of 4096-byte pages. Every read is bounds-checked
// against the file's length, so a corrupt pointer becomes an error, never a stray read.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os_file.h"

namespace jet {

inline constexpr std::size_t kPageSize = 4096;
using Page = std::array<std::uint8_t, kPageSize>;

enum class OpenMode {
    ReadOnly,         // never writes; other processes may write meanwhile
    ReadWriteShared,  // reads and writes; other processes may do the same
    Exclusive,        // reads and writes; refused while another program has the file open, and
                      // no other may open it meanwhile
};

class PageFile {
public:
    PageFile(const std::filesystem::path& path, OpenMode mode);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Reads page `number` into `out`; throws CorruptError if it lies past the end. Inside a
    // write, pages the write changed are read as changed.
    void read(std::uint32_t number, Page& out) const;
    // Reads the `count` pages from `first` on into `out` (count * kPageSize bytes): what
    // `count` calls of read() give, in one system call when no write is in progress.
    void readRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;

    // A write collects every page it changes here, so the whole set is known before any of
    // it reaches the file; commit() then writes them, rollback() forgets them.
    void beginWrite();
    // A copy of page `number` that the current write may change.
    Page& modify(std::uint32_t number);
    // A new zero-filled page at the end of the file, part of the current write.
    std::uint32_t allocate();
    void commit();
    void rollback();
    bool writing() const { return writing_; }
    std::vector<std::uint32_t> changedPages() const;
    std::size_t changedPageCount() const { return changed_.size(); }
    // On by default: a commit returns only once the journal and the pages are on disk.
    // Benchmarks and tools may turn it off to trade durability for speed.
    void setSync(bool on) { sync_ = on; }

    // Sharing the file between processes. Locks are byte-range locks on the database file,
    // outside any data: shared while reading a consistent state, exclusive across a write and
    // its journal. They nest; an exclusive lock taken while a shared one is held is released
    // back to shared. Waiting is bounded by the lock timeout, then Error ("... is busy").
    void lockShared();
    void lockExclusive();
    void unlock();
    bool lockedExclusive() const { return exclusiveDepth_ > 0; }
    void setLockTimeout(std::chrono::milliseconds t) { lockTimeout_ = t; }
    // Changes whenever a lock finds that another process changed the file since, and when
    // this process commits a write.
    std::uint64_t generation() const { return generation_; }
    // Changes only when another process changed the file.
    std::uint64_t externalGeneration() const { return externalGeneration_; }
    // Notes about a journal left beside the file that was not applied (foreign, damaged).
    const std::string& journalNote() const { return journalNote_; }
    // Interrupted writes this connection rolled back from their journal.
    int rollbacks() const { return rollbacks_; }

    // Puts the closed file `replacement` in this file's place (Exclusive mode, no write in
    // progress) and closes this one, which can do nothing more. All or nothing: on failure
    // this file keeps its name (Error says why).
    void replaceWith(const std::filesystem::path& replacement);

    // Reads the first min(file size, 4096) bytes, zero-filling the rest; used to identify
    // files that are not whole Jet 4 files.
    void readHead(Page& out) const;
    void readFromFile(std::uint32_t number, Page& out) const;
    // `count` pages from `first` on, all inside the file, straight from the file.
    void readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;

    // Pages in the file, counting pages the current write allocated.
    std::uint32_t pageCount() const { return pageCount_ + static_cast<std::uint32_t>(added_); }
    std::uint64_t size() const { return size_; }
    OpenMode mode() const { return mode_; }
    // The absolute path, as used in every message about this file.
    const std::string& name() const { return name_; }

    // Throws CorruptError with the file's name in front of `what`.
    [[noreturn]] void corrupt(const std::string& what) const;

private:
    std::string name_;
    OpenMode mode_;
    os::File file_;
    std::uint32_t pageCount_ = 0;
    std::uint64_t size_ = 0;
    bool writing_ = false;
    bool sync_ = true;
    std::size_t added_ = 0;
    std::map<std::uint32_t, std::unique_ptr<Page>> changed_;
    // Unchanged pages read during the current write (bounded); dropped when it ends.
    static constexpr std::size_t kReadCachePages = 256;
    mutable std::map<std::uint32_t, std::unique_ptr<Page>> readCache_;

    void applyLock(bool wait);
    void holdPresence();
    void refresh();
    void handleJournal();
    std::string journal_;
    int sharedDepth_ = 0;
    int exclusiveDepth_ = 0;
    os::LockType heldType_ = os::LockType::None;
    std::chrono::milliseconds lockTimeout_{5000};
    std::uint64_t generation_ = 0;
    std::uint64_t externalGeneration_ = 0;
    // The file as the last lock found it; none yet before the first.
    os::FileStatus seen_;
    bool seenAny_ = false;
    std::string journalNote_;
    int rollbacks_ = 0;
};

}  // namespace jet
