// The database file seen as an array of 4096-byte pages. Every read is bounds-checked
// against the file's length, so a corrupt pointer becomes an error, never a stray read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace jet {

inline constexpr std::size_t kPageSize = 4096;
using Page = std::array<std::uint8_t, kPageSize>;

enum class OpenMode {
    ReadOnly,         // never writes; other processes may write meanwhile
    ReadWriteShared,  // reads and writes; other processes may do the same
};

class PageFile {
public:
    PageFile(const std::filesystem::path& path, OpenMode mode);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Reads page `number` into `out`; throws CorruptError if it lies past the end.
    void read(std::uint32_t number, Page& out) const;

    // Reads the first min(file size, 4096) bytes, zero-filling the rest; used to identify
    // files that are not whole Jet 4 files.
    void readHead(Page& out) const;

    std::uint32_t pageCount() const { return pageCount_; }
    std::uint64_t size() const { return size_; }
    OpenMode mode() const { return mode_; }
    // The absolute path, as used in every message about this file.
    const std::string& name() const { return name_; }

    // Throws CorruptError with the file's name in front of `what`.
    [[noreturn]] void corrupt(const std::string& what) const;

private:
    std::string name_;
    OpenMode mode_;
    int fd_ = -1;
    std::uint32_t pageCount_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace jet
