// Zip archives held in memory, through minizip's file-function hooks: an uploaded file is read
// whole and a written one is made whole before it reaches the disk, so a reader sees no partly
// written file and the fuzzers need no files at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace bank::zip {

// A zip archive to read parts from. Throws Error when `bytes` is not a zip archive.
class Reader {
public:
    explicit Reader(const QByteArray& bytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool has(const QString& name);
    // The part's bytes, names compared without regard to case (as the package format says).
    // Throws Error when it is missing, damaged or larger than `limit` once unpacked.
    QByteArray part(const QString& name, qint64 limit = 64 << 20);

    struct Stream;

private:
    QByteArray bytes_;
    Stream* stream_;
    void* file_ = nullptr;
};

// Parts in order, deflated, as one archive.
QByteArray write(const std::vector<std::pair<QString, QByteArray>>& parts);

}  // namespace bank::zip
