#include "page_file.h"

#include <cstring>
#include <thread>

#include "error.h"
#include "journal.h"

namespace jet {

namespace {

std::string absoluteName(const std::filesystem::path& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return os::utf8((ec ? path : abs).lexically_normal());
}

}  // namespace

PageFile::PageFile(const std::filesystem::path& path, OpenMode mode)
    : name_(absoluteName(path)), mode_(mode) {
    os::Access access = mode == OpenMode::ReadOnly    ? os::Access::Read
                        : mode == OpenMode::Exclusive ? os::Access::ReadWriteExclusive
                                                      : os::Access::ReadWrite;
    if (!file_.open(path, access)) {
        switch (os::lastErrorKind()) {
            case os::ErrorKind::NotFound:
                throw Error(name_ + ": no such file");
            case os::ErrorKind::InUse:
                throw Error(name_ + ": is open in another program" +
                            (mode == OpenMode::Exclusive ? "; close it there first"
                                                         : " that keeps it to itself"));
            case os::ErrorKind::Denied:
                throw Error(name_ + ": cannot open for " +
                            (mode == OpenMode::ReadOnly ? "reading" : "reading and writing") +
                            ": " + os::lastError());
            default:
                throw Error(name_ + ": cannot open: " + os::lastError());
        }
    }
    os::FileStatus st;
    if (!file_.status(st)) throw Error(name_ + ": cannot read file status: " + os::lastError());
    if (!st.regular) throw Error(name_ + ": not a regular file");
    // Jet 4 files cannot exceed 2 GiB; anything larger is not one.
    if (st.size > (std::uint64_t{1} << 31))
        throw UnsupportedError(name_ + ": file is larger than 2 GiB, the Jet 4 limit");
    holdPresence();
    journal_ = journal::pathFor(name_);
    size_ = st.size;
    pageCount_ = static_cast<std::uint32_t>(st.size / kPageSize);
}

PageFile::~PageFile() = default;

void PageFile::readHead(Page& out) const {
    out.fill(0);
    std::size_t want = size_ < kPageSize ? static_cast<std::size_t>(size_) : kPageSize;
    if (file_.readAt(out.data(), want, 0) < 0)
        throw Error(name_ + ": read error: " + os::lastError());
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
    std::int64_t n = file_.readAt(out, want, std::uint64_t{first} * kPageSize);
    if (n < 0)
        throw Error(name_ + ": read error at page " + std::to_string(first) + ": " +
                    os::lastError());
    auto done = static_cast<std::size_t>(n);
    if (done < want) corrupt("file ended inside page " + std::to_string(first + done / kPageSize));
}

void PageFile::beginWrite() {
    if (mode_ == OpenMode::ReadOnly) throw Error(name_ + ": opened read-only");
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
constexpr std::uint64_t kLockOffset = (std::uint64_t{1} << 31) + 0x100;
constexpr std::uint64_t kPendingOffset = kLockOffset + 1;
// Held for as long as the file is open: shared by every opening, exclusive by one that keeps
// the file to itself.
constexpr std::uint64_t kPresenceOffset = kLockOffset + 2;

void writePage(os::File& file, std::uint32_t number, const Page& page, const std::string& name) {
    if (!file.writeAt(page.data(), kPageSize, std::uint64_t{number} * kPageSize))
        throw Error(name + ": write error at page " + std::to_string(number) + ": " +
                    os::lastError());
}

}  // namespace

void PageFile::applyLock(bool wait) {
    using os::LockType;
    LockType want = exclusiveDepth_ > 0 ? LockType::Exclusive
                    : sharedDepth_ > 0  ? LockType::Shared
                                        : LockType::None;
    if (want == heldType_) return;
    auto deadline = std::chrono::steady_clock::now() + lockTimeout_;
    // Sets the lock on one byte; false while another connection's lock is in the way.
    auto set = [&](LockType type, std::uint64_t at) {
        os::LockResult r = file_.lock(type, at);
        if (r == os::LockResult::Failed) throw Error(name_ + ": cannot lock: " + os::lastError());
        return r == os::LockResult::Done;
    };
    auto take = [&](LockType type, std::uint64_t at) {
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
    if (want == LockType::Exclusive) {
        take(LockType::Exclusive, kPendingOffset);
        try {
            take(LockType::Exclusive, kLockOffset);
        } catch (...) {
            set(LockType::None, kPendingOffset);
            throw;
        }
    } else if (want == LockType::Shared && heldType_ != LockType::Exclusive) {
        take(LockType::Shared, kPendingOffset);
        try {
            take(LockType::Shared, kLockOffset);
        } catch (...) {
            set(LockType::None, kPendingOffset);
            throw;
        }
        set(LockType::None, kPendingOffset);
    } else {
        // Going down from the write lock (to shared or none) never waits.
        set(want, kLockOffset);
        set(LockType::None, kPendingOffset);
    }
    heldType_ = want;
}

void PageFile::refresh() {
    os::FileStatus st;
    if (!file_.status(st)) throw Error(name_ + ": cannot read file status: " + os::lastError());
    if (!seenAny_ || !st.sameFile(seen_) || st.size != seen_.size ||
        st.modified != seen_.modified) {
        ++generation_;
        ++externalGeneration_;
        seen_ = st;
        seenAny_ = true;
    }
    size_ = st.size;
    pageCount_ = static_cast<std::uint32_t>(st.size / kPageSize);
}

void PageFile::holdPresence() {
    bool alone = mode_ == OpenMode::Exclusive;
    switch (file_.lock(alone ? os::LockType::Exclusive : os::LockType::Shared, kPresenceOffset)) {
        case os::LockResult::Done:
            return;
        case os::LockResult::Busy:
            throw Error(name_ + (alone ? ": is open in another program; close it there first"
                                       : ": is being compacted; open it again when that is done"));
        case os::LockResult::Failed:
            throw Error(name_ + ": cannot lock: " + os::lastError());
    }
}

void PageFile::replaceWith(const std::filesystem::path& replacement) {
    if (mode_ != OpenMode::Exclusive || writing_)
        throw Error(name_ + ": internal error: replaced without holding it alone");
    if (!os::replaceOpen(file_, os::fromUtf8(name_), replacement))
        throw Error(name_ + ": cannot put " + os::utf8(replacement) + " in its place: " +
                    os::lastError());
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
    if (mode_ == OpenMode::ReadOnly) throw Error(name_ + ": opened read-only");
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
    if (!os::exists(os::fromUtf8(journal_))) {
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
        os::File writable;
        if (mode_ == OpenMode::ReadOnly) {
            const std::filesystem::path path = os::fromUtf8(name_);
            os::FileStatus mine, named;
            if (os::folderWritable(path.parent_path()) &&
                writable.open(path, os::Access::ReadWrite) &&
                (!file_.status(mine) || !writable.status(named) || !mine.sameFile(named)))
                writable.close();  // the name no longer leads to the file this reads
            if (!writable.isOpen())
                throw Error(name_ +
                            ": a write to it was interrupted and must be rolled back first; "
                            "open it once for writing (for instance with the program itself)");
        }
        // Roll back under an exclusive lock, then return to the shared one.
        int shared = sharedDepth_;
        sharedDepth_ = 0;
        applyLock(true);
        // No lock is held now, so the read-only handle goes without taking one along.
        if (writable.isOpen()) {
            file_ = std::move(writable);
            holdPresence();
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
    for (const auto& [number, page] : j.pages) writePage(file_, number, page, name_);
    if (!file_.truncate(std::uint64_t{j.originalPages} * kPageSize))
        throw Error(name_ + ": cannot roll back an interrupted write: " + os::lastError());
    file_.markChanged();
    if (sync_ && !file_.flush()) throw Error(name_ + ": cannot flush to disk: " + os::lastError());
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
                if (file_.readAt(before.back().second.data(), kPageSize,
                                 std::uint64_t{number} * kPageSize) !=
                    static_cast<std::int64_t>(kPageSize))
                    throw Error(name_ + ": read error at page " + std::to_string(number));
            }
            Page page0;
            readHead(page0);
            journal::write(journal_, page0, pageCount_, before, sync_);
            for (const auto& [number, page] : changed_) writePage(file_, number, *page, name_);
            file_.markChanged();
            if (sync_ && !file_.flush())
                throw Error(name_ + ": cannot flush to disk: " + os::lastError());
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
