/*
 * Implements the file interface with Win32 calls on one handle, where null means closed. Reads,
 * writes and locks pass their position in an OVERLAPPED built by at. Failures are kept per thread
 * in lastCode by failed, for lastErrorKind and lastError to read. Since Windows does not replace
 * one lock with another, each File also records which bytes it has locked and how; lock consults
 * and updates that record, which must agree with what the handle really holds.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "os_file.h"

namespace jet::os {

namespace {

// Kept apart from GetLastError, whose value later system calls may overwrite.
thread_local DWORD lastCode = 0;

// Must follow the failing call directly. Returning false lets a call end in "|| failed()", which
// records the code only on failure.
bool failed() {
    lastCode = GetLastError();
    return false;
}

HANDLE h(void* handle) {
    return static_cast<HANDLE>(handle);
}

// Splits the offset into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1. The
// handles here are opened without FILE_FLAG_OVERLAPPED, so the structure only supplies the
// position and calls still wait for completion.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

// Reads and writes go in pieces a DWORD can count.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

ErrorKind lastErrorKind() {
    switch (lastCode) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ErrorKind::NotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrorKind::Exists;
        // Another opening's share mode and another handle's byte lock both count as in use.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ErrorKind::InUse;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return ErrorKind::Denied;
        default:
            return ErrorKind::Other;
    }
}

std::string lastError() {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through this
    // argument, hence the cast of a pointer to a pointer; LocalFree releases it below.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, lastCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        // The first conversion only measures the UTF-8 length and the second fills the string.
        // Passing n rather than -1 keeps a terminating zero out of the result.
        int len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr,
                                      nullptr);
        out.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), len, nullptr,
                            nullptr);
    }
    if (text) LocalFree(text);
    // System messages usually end in a full stop and a line break, which would sit badly inside a
    // longer message.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // A code without a system text still gives something to show, such as "system error 1234".
    if (out.empty()) out = "system error " + std::to_string(lastCode);
    return out;
}

// Locks belong to the handle, so their record moves with it. The source's own record is left as it
// was, and open resets it before that object gets another handle.
File::File(File&& o) noexcept : handle_(o.handle_) {
    std::copy(std::begin(o.lockOffsets_), std::end(o.lockOffsets_), lockOffsets_);
    std::copy(std::begin(o.lockTypes_), std::end(o.lockTypes_), lockTypes_);
    o.handle_ = nullptr;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // Closes the handle this object had, which also gives up its locks, before the other's
        // handle and record take their place.
        close();
        handle_ = o.handle_;
        std::copy(std::begin(o.lockOffsets_), std::end(o.lockOffsets_), lockOffsets_);
        std::copy(std::begin(o.lockTypes_), std::end(o.lockTypes_), lockTypes_);
        o.handle_ = nullptr;
    }
    return *this;
}

bool File::open(const std::filesystem::path& path, Access access) {
    close();
    // Everything but Read also asks for write access, the two creating modes included.
    DWORD rights = GENERIC_READ | (access == Access::Read ? 0 : GENERIC_WRITE);
    DWORD disposition = access == Access::CreateNew        ? CREATE_NEW
                        : access == Access::CreateTruncate ? CREATE_ALWAYS
                                                           : OPEN_EXISTING;
    // Shared every way, as POSIX files are: other processes open the database meanwhile, and
    // the journal may be removed while another process reads it. An exclusive opening shares
    // only renaming, which replaceOpen needs.
    DWORD share = access == Access::ReadWriteExclusive
                      ? FILE_SHARE_DELETE
                      : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. The result stays in a local
    // until it is checked, so a failed opening leaves handle_ null and isOpen false.
    HANDLE file = CreateFileW(path.wstring().c_str(), rights, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
        access == Access::Read) {
        // A folder opens only this way; status() then tells it is not a regular file.
        DWORD attributes = GetFileAttributesW(path.wstring().c_str());
        // Only a real folder gets the second attempt; an ordinary file that was refused keeps its
        // refusal.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            file = CreateFileW(path.wstring().c_str(), rights,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        else
            SetLastError(ERROR_ACCESS_DENIED);
    }
    if (file == INVALID_HANDLE_VALUE) return failed();
    handle_ = file;
    // A new handle holds no locks, so anything recorded for an earlier one must go. The offsets
    // may stay, as a slot marked None is ignored.
    std::fill(std::begin(lockTypes_), std::end(lockTypes_), LockType::None);
    return true;
}

void File::close() {
    if (handle_) CloseHandle(h(handle_));
    handle_ = nullptr;
}

bool File::isOpen() const {
    return handle_ != nullptr;
}

// Reads on until the size is reached or the file ends. A request for 2.5 GiB goes out as pieces of
// 1, 1 and 0.5 GiB, each at the offset plus what is already done.
std::int64_t File::readAt(void* out, std::size_t size, std::uint64_t offset) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED ov = at(offset + done);
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min(size - done, kMaxChunk));
        if (!ReadFile(h(handle_), bytes + done, want, &n, &ov)) {
            // With a position given in an OVERLAPPED, reading at or past the end fails with this
            // code instead of returning 0 bytes. It is an end, not an error, and what was read so
            // far is returned.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            failed();
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return static_cast<std::int64_t>(done);
}

bool File::writeAt(const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED ov = at(offset + done);
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min(size - done, kMaxChunk));
        // Pieces written before a failure stay in the file; nothing is undone here.
        if (!WriteFile(h(handle_), bytes + done, want, &n, &ov)) return failed();
        done += n;
    }
    return true;
}

bool File::truncate(std::uint64_t size) {
    // Sets the length directly, without moving a file position.
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(h(handle_), FileEndOfFileInfo, &info, sizeof info) ||
           failed();
}

bool File::flush() {
    return FlushFileBuffers(h(handle_)) || failed();
}

bool File::status(FileStatus& out) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h(handle_), &info)) return failed();
    // A handle can also lead to a folder, a pipe or a console; only something on disk that is not
    // a folder counts as regular.
    out.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                  GetFileType(h(handle_)) == FILE_TYPE_DISK;
    out.device = info.dwVolumeSerialNumber;
    // The halves are joined in 64 bits: high 1 and low 2 give 0x100000002. Widening before the
    // shift is needed, as a DWORD cannot be shifted by 32.
    out.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    out.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
    out.modified = static_cast<std::int64_t>(ticks) * 100;
    return true;
}

void File::markChanged() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    // The two null pointers leave the creation and last access times as they are.
    SetFileTime(h(handle_), nullptr, nullptr, &now);
}

// Finds the slot that records this byte. All slots are searched for an existing lock before a free
// one is handed out, or a byte locked in a later slot could get a second record. A free slot
// receives the offset but stays None, and so stays free, until lock stores a type in it.
LockType& File::heldAt(std::uint64_t offset) {
    for (std::size_t i = 0; i < std::size(lockOffsets_); ++i)
        if (lockTypes_[i] != LockType::None && lockOffsets_[i] == offset) return lockTypes_[i];
    for (std::size_t i = 0; i < std::size(lockOffsets_); ++i)
        if (lockTypes_[i] == LockType::None) {
            lockOffsets_[i] = offset;
            return lockTypes_[i];
        }
    // More bytes than the engine ever locks at once.
    static thread_local LockType overflow;
    overflow = LockType::None;
    return overflow;
}

// Moves the byte from the recorded lock to the wanted one. held refers into the record, so each
// assignment to it must follow the system call that made it true. Asking for the type already held
// returns at once; a second LockFileEx would stack another lock that needs its own unlock.
LockResult File::lock(LockType type, std::uint64_t offset) {
    LockType& held = heldAt(offset);
    if (held == type) return LockResult::Done;
    auto take = [&](LockType t) {
        OVERLAPPED ov = at(offset);
        // Without FAIL_IMMEDIATELY the call would wait for the other holder instead of reporting
        // Busy.
        DWORD flags =
            LOCKFILE_FAIL_IMMEDIATELY | (t == LockType::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (LockFileEx(h(handle_), flags, 0, 1, 0, &ov)) return LockResult::Done;
        DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return LockResult::Busy;
        failed();
        return LockResult::Failed;
    };
    auto release = [&] {
        // The range must be the same single byte that was locked, as Windows does not unlock part
        // of a range or several ranges together.
        OVERLAPPED ov = at(offset);
        return UnlockFileEx(h(handle_), 0, 1, 0, &ov) || failed();
    };
    if (type == LockType::None) {
        if (!release()) return LockResult::Failed;
        held = LockType::None;
        return LockResult::Done;
    }
    if (held == LockType::None) {
        // Nothing is held, so a refusal needs no undoing and the slot simply stays free.
        LockResult r = take(type);
        if (r == LockResult::Done) held = type;
        return r;
    }
    if (held == LockType::Exclusive) {
        // Down to shared without a moment unlocked: a handle may add a shared lock to its
        // own exclusive one, and the first unlock then removes the exclusive one.
        if (take(LockType::Shared) == LockResult::Done) {
            // Both locks are on the byte at this point; this unlock takes off the exclusive one
            // and leaves the shared one.
            if (!release()) return LockResult::Failed;
        } else {
            if (!release()) return LockResult::Failed;
            // If the shared lock could not be added on top, the byte is let go and taken again.
            // None is recorded first, so that the record is right if the second attempt fails.
            held = LockType::None;
            LockResult r = take(LockType::Shared);
            if (r != LockResult::Done) return r;
        }
        held = LockType::Shared;
        return LockResult::Done;
    }
    // Shared up to exclusive: Windows cannot convert a lock, so the shared one goes first and
    // comes back if the exclusive one cannot be had.
    if (!release()) return LockResult::Failed;
    // From here until a lock is granted again the byte is free, and another process may take it.
    held = LockType::None;
    LockResult r = take(LockType::Exclusive);
    if (r == LockResult::Done) {
        held = LockType::Exclusive;
        return r;
    }
    // The caller still gets the result of the exclusive attempt, so Busy is returned even when the
    // shared lock is back. If it cannot be had again, the record stays None.
    if (take(LockType::Shared) == LockResult::Done) held = LockType::Shared;
    return r;
}

bool replaceOpen(File& held, const std::filesystem::path& path,
                 const std::filesystem::path& replacement) {
    // A file open here cannot be replaced by name, but it can be renamed (the opening shares
    // that): it steps aside, the new file takes its name, and only then is the old one closed,
    // so no other program opens either in between.
    std::wstring aside = path.wstring() + L".replaced";
    // A file left under this name would make the move below fail, since MoveFileExW replaces an
    // existing target only when told to.
    DeleteFileW(aside.c_str());
    // Nothing has been renamed if this fails, so closing the old file is all that is left to do.
    if (!MoveFileExW(path.wstring().c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        failed();
        held.close();
        return false;
    }
    if (!MoveFileExW(replacement.wstring().c_str(), path.wstring().c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
        failed();
        DWORD code = lastCode;
        // Gives the old file its name back, so that path leads to what it did before. The reason
        // reported is that of the failed replacement, not of this move.
        MoveFileExW(aside.c_str(), path.wstring().c_str(), MOVEFILE_WRITE_THROUGH);
        held.close();
        lastCode = code;
        return false;
    }
    // The old file is closed before it is deleted, because Windows may keep a deleted file's name
    // taken while a handle to it is open.
    held.close();
    DeleteFileW(aside.c_str());
    return true;
}

bool exists(const std::filesystem::path& path) {
    // True for folders as well. Any failure to read the attributes counts as not existing.
    return GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool remove(const std::filesystem::path& path) {
    if (DeleteFileW(path.wstring().c_str())) return true;
    DWORD code = GetLastError();
    // A missing file or folder on the path is success, since nothing is left to remove.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    return failed();
}

void syncFolderOf(const std::filesystem::path&) {
    // NTFS records the creation and removal of names in its own journal; there is no
    // separate flush of a folder to ask for.
}

// Reports success without touching either file, so shared callers can go on as they do on POSIX.
bool copyAccess(const std::filesystem::path&, const std::filesystem::path&) {
    return true;
}

bool folderWritable(const std::filesystem::path&) {
    return true;
}

}  // namespace jet::os
