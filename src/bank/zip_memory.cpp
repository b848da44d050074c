/*
 * Lets minizip work on a QByteArray instead of a disk file. A table of callbacks turns its reads,
 * writes and seeks into operations on one stream, a byte array with a position. Reading keeps one
 * archive open for as long as its object lives, while writing builds an archive in a single call
 * on a local stream. In both cases the stream must outlive the minizip handle, which reaches it
 * through a plain pointer.
 */
#include "bank/zip_memory.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

#include "bank/detail.h"

namespace bank::zip {

struct Reader::Stream {
    QByteArray* data;
    qint64 pos = 0;
};

namespace {

using Stream = Reader::Stream;

// The opaque pointer is already the stream, so it becomes the handle, and the path and mode play
// no part.
voidpf openStream(voidpf opaque, const void*, int) {
    return opaque;
}

uLong readStream(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    // A read near the end is cut short: with 10 bytes held and the position at 8, a request for 4
    // copies 2 and returns 2.
    const qint64 left = std::max<qint64>(0, s->data->size() - s->pos);
    const auto n = static_cast<uLong>(std::min<qint64>(left, static_cast<qint64>(size)));
    if (n) std::memcpy(buf, s->data->constData() + s->pos, n);
    s->pos += static_cast<qint64>(n);
    return n;
}

uLong writeStream(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    const qint64 end = s->pos + static_cast<qint64>(size);
    // Grows only when the write passes the end, since minizip seeks back to fill in an entry's
    // header once its sizes are known, and that must overwrite in place.
    if (end > s->data->size()) s->data->resize(end);
    std::memcpy(s->data->data() + s->pos, buf, size);
    s->pos = end;
    return size;
}

ZPOS64_T tellStream(voidpf, voidpf stream) {
    return static_cast<ZPOS64_T>(static_cast<Stream*>(stream)->pos);
}

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Stream*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s->pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = s->data->size();
    // The offset is unsigned, so a negative one arrives as a huge number and is refused here,
    // before the cast and the sum could overflow.
    if (offset > static_cast<ZPOS64_T>(1) << 40) return -1;
    const qint64 to = base + static_cast<qint64>(offset);
    // The end itself is a valid position, as appending starts there; going past it would leave a
    // gap.
    if (to < 0 || to > s->data->size()) return -1;
    s->pos = to;
    return 0;
}

// Nothing is freed here: the stream belongs to the Reader or to write().
int closeStream(voidpf, voidpf) {
    return 0;
}

int errorStream(voidpf, voidpf) {
    return 0;
}

zlib_filefunc64_def hooks(Stream* s) {
    zlib_filefunc64_def def{};
    def.zopen64_file = openStream;
    def.zread_file = readStream;
    def.zwrite_file = writeStream;
    def.ztell64_file = tellStream;
    def.zseek64_file = seekStream;
    def.zclose_file = closeStream;
    def.zerror_file = errorStream;
    def.opaque = s;
    return def;
}

[[noreturn]] void damaged(const QString& part) {
    throw Error(detail::tr("Jadval fayli buzilgan: uning %1 qismini ochib bo'lmadi").arg(part));
}

}  // namespace

Reader::Reader(const QByteArray& bytes) : bytes_(bytes), stream_(new Stream{&bytes_}) {
    zlib_filefunc64_def def = hooks(stream_);
    file_ = unzOpen2_64("", &def);
    if (!file_) {
        // The destructor does not run when a constructor throws, so the stream is released here.
        delete stream_;
        throw Error(detail::tr("Fayl .xlsx jadvali emas (zip arxiv emas)"));
    }
}

Reader::~Reader() {
    // Closing still calls the hooks, so the stream is deleted after it.
    unzClose(static_cast<unzFile>(file_));
    delete stream_;
}

bool Reader::has(const QString& name) {
    return unzLocateFile(static_cast<unzFile>(file_), name.toUtf8().constData(), 2) == UNZ_OK;
}

QByteArray Reader::part(const QString& name, qint64 limit) {
    auto* f = static_cast<unzFile>(file_);
    if (unzLocateFile(f, name.toUtf8().constData(), 2) != UNZ_OK)
        throw Error(detail::tr("Jadval faylida %1 qismi yo'q").arg(name));
    if (unzOpenCurrentFile(f) != UNZ_OK) damaged(name);
    QByteArray out;
    char buf[65536];
    for (;;) {
        const int n = unzReadCurrentFile(f, buf, sizeof buf);
        if (n < 0) {
            unzCloseCurrentFile(f);
            damaged(name);
        }
        if (n == 0) break;
        // Counts bytes really unpacked, not the size the archive declares, and does so before
        // appending, so `out` never exceeds `limit`.
        if (out.size() + n > limit) {
            unzCloseCurrentFile(f);
            throw Error(detail::tr("Jadval faylining %1 qismi juda katta").arg(name));
        }
        out.append(buf, n);
    }
    if (unzCloseCurrentFile(f) != UNZ_OK) damaged(name);  // a CRC that does not match
    return out;
}

QByteArray write(const std::vector<std::pair<QString, QByteArray>>& parts) {
    QByteArray out;
    Stream s{&out};
    zlib_filefunc64_def def = hooks(&s);
    zipFile z = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &def);
    if (!z) throw Error(QStringLiteral("zip: cannot start an archive"));
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        // A fixed date, 1 January 2024 as months count from 0, keeps the clock out of the
        // archive's bytes.
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        const QByteArray n = name.toUtf8();
        if (zipOpenNewFileInZip64(z, n.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(z, data.constData(), static_cast<unsigned>(data.size())) !=
                ZIP_OK ||
            zipCloseFileInZip(z) != ZIP_OK) {
            zipClose(z, nullptr);
            throw Error(QStringLiteral("zip: cannot write %1").arg(name));
        }
    }
    // Closing writes the central directory, so `out` is a complete archive only after this
    // succeeds.
    if (zipClose(z, nullptr) != ZIP_OK) throw Error(QStringLiteral("zip: cannot finish"));
    return out;
}

}  // namespace bank::zip
