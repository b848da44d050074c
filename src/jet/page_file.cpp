#include "page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"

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
    }
    if (number >= pageCount_)
        corrupt("page " + std::to_string(number) + " is past the end of the file (" +
                std::to_string(pageCount_) + " pages)");
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(number) * static_cast<off_t>(kPageSize);
    while (done < kPageSize) {
        ssize_t n = ::pread(fd_, out.data() + done, kPageSize - done,
                            offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(name_ + ": read error at page " + std::to_string(number) + ": " +
                        std::strerror(errno));
        }
        if (n == 0) corrupt("file ended inside page " + std::to_string(number));
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::beginWrite() {
    if (mode_ != OpenMode::ReadWriteShared) throw Error(name_ + ": opened read-only");
    if (writing_) throw Error(name_ + ": a write is already in progress");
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
    added_ = 0;
    writing_ = false;
}

void PageFile::commit() {
    if (!writing_) throw Error(name_ + ": nothing to commit");
    for (const auto& [number, page] : changed_) {
        std::size_t done = 0;
        off_t offset = static_cast<off_t>(number) * static_cast<off_t>(kPageSize);
        while (done < kPageSize) {
            ssize_t n = ::pwrite(fd_, page->data() + done, kPageSize - done,
                                 offset + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                int err = errno;
                rollback();
                throw Error(name_ + ": write error at page " + std::to_string(number) + ": " +
                            std::strerror(err));
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (sync_ && ::fdatasync(fd_) != 0) {
        int err = errno;
        rollback();
        throw Error(name_ + ": cannot flush to disk: " + std::strerror(err));
    }
    pageCount_ += static_cast<std::uint32_t>(added_);
    size_ = static_cast<std::uint64_t>(pageCount_) * kPageSize;
    changed_.clear();
    added_ = 0;
    writing_ = false;
}

void PageFile::corrupt(const std::string& what) const {
    throw CorruptError(name_ + ": damaged database: " + what);
}

}  // namespace jet
