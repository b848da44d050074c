/*
 * Implements the file interface with POSIX calls on a single descriptor, where -1 means closed.
 * Reads and writes carry their own offset, so no shared file position is involved. A call that
 * fails goes through failed, which keeps errno for the thread until lastErrorKind or lastError
 * asks for it; success does not clear it, so those two mean something only after a reported
 * failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os_file.h"

namespace jet::os {

namespace {

// A copy of errno, because later system calls may overwrite errno before the caller asks for the
// reason.
thread_local int lastErrno = 0;

// Returns false so that a call can end in "|| failed()": the code is recorded only when the left
// side was false.
bool failed() {
    lastErrno = errno;
    return false;
}

}  // namespace

// ENOTDIR, a path that runs through something other than a folder, counts as not found. InUse is
// not produced here.
ErrorKind lastErrorKind() {
    switch (lastErrno) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::NotFound;
        case EEXIST:
            return ErrorKind::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::Denied;
        default:
            return ErrorKind::Other;
    }
}

std::string lastError() {
    return std::strerror(lastErrno);
}

File::File(File&& o) noexcept : fd_(o.fd_) {
    // Leaves the source closed, or both destructors would close the same descriptor.
    o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
    // Without this check, assigning a file to itself would close it and lose the descriptor.
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

bool File::open(const std::filesystem::path& path, Access access) {
    close();
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read:
            flags |= O_RDONLY;
            break;
        case Access::ReadWrite:
        case Access::ReadWriteExclusive:
            flags |= O_RDWR;
            break;
        case Access::CreateNew:
            // O_EXCL makes the test for the name and the creation one step, so of two processes
            // creating the same file only one succeeds.
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case Access::CreateTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    // The mode applies only when the file is created, and the process's umask may narrow it.
    fd_ = ::open(path.c_str(), flags, 0644);
    return fd_ >= 0 || failed();
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool File::isOpen() const {
    return fd_ >= 0;
}

// pread may return less than asked, so the loop goes on until the size is reached or a read gives
// 0. Asking for 4096 bytes with 1000 left gives 1000, then 0, and the result is 1000.
std::int64_t File::readAt(void* out, std::size_t size, std::uint64_t offset) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failed();
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool File::writeAt(const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // A signal arrived before anything was written; the same piece is tried again.
            if (errno == EINTR) continue;
            return failed();
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::truncate(std::uint64_t size) {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || failed();
}

bool File::flush() {
    // fdatasync also writes the metadata needed to read the data back, such as a new size, but may
    // leave out timestamps.
    return ::fdatasync(fd_) == 0 || failed();
}

bool File::status(FileStatus& out) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failed();
    out.regular = S_ISREG(st.st_mode);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.index = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005.
    out.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

void File::markChanged() {}

LockResult File::lock(LockType type, std::uint64_t offset) {
    // The zeroed structure matters: open-file-description locks require l_pid to be 0.
    struct flock fl {};
    fl.l_type = static_cast<short>(type == LockType::Exclusive ? F_WRLCK
                                   : type == LockType::Shared  ? F_RDLCK
                                                               : F_UNLCK);
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    // Open-file-description locks belong to this open file, not to the process, so two
    // connections in one process exclude each other and closing one keeps the other's.
    int rc = ::fcntl(fd_, F_OFD_SETLK, &fl);
    if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd_, F_SETLK, &fl);
    if (rc == 0) return LockResult::Done;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return LockResult::Busy;
    failed();
    return LockResult::Failed;
}

// rename swaps the name in one step, so path leads to either the old file or the new one. held is
// closed on failure too.
bool replaceOpen(File& held, const std::filesystem::path& path,
                 const std::filesystem::path& replacement) {
    // The old file stays open, its lock held, until its name leads to the new one.
    bool ok = ::rename(replacement.c_str(), path.c_str()) == 0 || failed();
    held.close();
    if (ok) syncFolderOf(path);
    return ok;
}

bool exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool remove(const std::filesystem::path& path) {
    // ENOENT counts as success, since the name is gone either way, and is not recorded as a
    // failure.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || failed();
}

void syncFolderOf(const std::filesystem::path& path) {
    // A bare file name has an empty parent path, which stands for the current folder.
    std::string dir = path.parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // some file systems do not allow it; the data itself is synced
    ::fsync(fd);
    ::close(fd);
}

bool copyAccess(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return failed();
    // The owner only root may give; the group, a member of it. Each is kept where allowed.
    [[maybe_unused]] bool kept = ::chown(to.c_str(), st.st_uid, st.st_gid) == 0 ||
                                 ::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) == 0;
    // The mode is set after the ownership because chown may clear the set-user-ID and set-group-ID
    // bits. The mask drops the file type from st_mode.
    return ::chmod(to.c_str(), st.st_mode & 07777) == 0 || failed();
}

bool folderWritable(const std::filesystem::path& folder) {
    std::string dir = folder.string();
    // Creating or removing a name needs both write and search rights on the folder. AT_EACCESS
    // tests the effective user, where the default would be the real one.
    return ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace jet::os
