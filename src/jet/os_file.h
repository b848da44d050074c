// What the engine asks of the operating system about files, behind one interface:
// os_file_posix.cpp on Linux, os_file_win32.cpp on Windows. Calls report failure by their
// result; lastError() then says why, in the system's words, the way errno would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace jet::os {

enum class ErrorKind {
    NotFound,
    Exists,
    Denied,  // permissions, a read-only file system or volume
    InUse,   // Windows: another program has the file open in a way that excludes this opening
    Other,
};

// The last failure of a call on this thread.
ErrorKind lastErrorKind();
std::string lastError();

enum class Access {
    Read,            // an existing file, read-only
    ReadWrite,       // an existing file, read and write
    // An existing file, read and write, that no other program may open meanwhile: fails with
    // InUse while one has it open (Windows; on POSIX this is ReadWrite, and the engine's own
    // lock keeps others out). It may still be renamed, for replaceOpen.
    ReadWriteExclusive,
    CreateNew,       // a new file, read and write; fails with Exists if the name is taken
    CreateTruncate,  // created, or emptied if it exists; read and write
};

// What identifies an open file and tells whether someone changed it.
struct FileStatus {
    bool regular = false;
    std::uint64_t device = 0;  // POSIX: st_dev and st_ino; Windows: the volume's serial
    std::uint64_t index = 0;   // number and the file index
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds, as fine as the system keeps it
    bool sameFile(const FileStatus& o) const { return device == o.device && index == o.index; }
};

enum class LockType { None, Shared, Exclusive };
enum class LockResult { Done, Busy, Failed };

// One open file. Other processes may open the same file at the same time (and on Windows
// remove or rename it), as the engine shares a database between processes.
class File {
public:
    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;

    bool open(const std::filesystem::path& path, Access access);
    void close();
    bool isOpen() const;

    // Reads `size` bytes at `offset`; fewer only where the file ends. -1 on failure.
    std::int64_t readAt(void* out, std::size_t size, std::uint64_t offset) const;
    // Writes all of `size` bytes at `offset`, growing the file as needed.
    bool writeAt(const void* data, std::size_t size, std::uint64_t offset);
    bool truncate(std::uint64_t size);
    // Returns once the file's data is on disk.
    bool flush();
    bool status(FileStatus& out) const;
    // After a change: makes sure other openings see a new modification time. POSIX updates
    // it with every write; Windows may defer it until the handle closes, so it is set here.
    void markChanged();

    // Sets this file's lock on the one byte at `offset` to `type`, replacing the one it holds
    // there; Busy without waiting when another open file's lock is in the way, the lock held
    // before then unchanged. Locks belong to this open file: two in one process exclude each
    // other. Going from Exclusive to Shared or None never finds the byte busy.
    LockResult lock(LockType type, std::uint64_t offset);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
    // Windows stacks locks on a range rather than replacing them; what this file holds at
    // the few bytes it locks.
    std::uint64_t lockOffsets_[4] = {};
    LockType lockTypes_[4] = {};
    LockType& heldAt(std::uint64_t offset);
#else
    int fd_ = -1;
#endif
};

// Paths in the engine's own strings (names in messages, the journal's path) are UTF-8 on
// every system; Windows' narrow strings would be the ANSI code page instead.
inline std::string utf8(const std::filesystem::path& path) {
    auto s = path.u8string();
    return std::string(s.begin(), s.end());
}
inline std::filesystem::path fromUtf8(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

bool exists(const std::filesystem::path& path);
// Gives `to` the permission bits of `from` and, where this process may, its owner and group, so
// that a file put in another's place keeps who may use it. False (lastError() says why) when
// the permissions cannot be set. Windows: nothing to do, a new file takes its folder's rights.
bool copyAccess(const std::filesystem::path& from, const std::filesystem::path& to);
// Puts the closed file `replacement` in the place of `path`, which `held` has open with
// ReadWriteExclusive, and closes `held`. All or nothing: when it fails, `path` is still the
// file it was (and `held` may be closed).
bool replaceOpen(File& held, const std::filesystem::path& path,
                 const std::filesystem::path& replacement);
// True when the file is gone afterwards (also when there was none).
bool remove(const std::filesystem::path& path);
// Makes the creation or removal of a file in `path`'s folder durable, where the system
// needs that asked separately; best effort.
void syncFolderOf(const std::filesystem::path& path);
// Whether this process may make and remove files in `folder` (POSIX: write and search rights
// for the effective user; Windows: assumed, the attempt itself tells).
bool folderWritable(const std::filesystem::path& folder);

}  // namespace jet::os
