// libFuzzer target: the input is a database file, and everything the engine can read through
// its public API is read from it. jet::Error (and its subclasses) is the expected outcome for a
// damaged file; a crash, a sanitizer report, any other exception, a leak or a hang is a bug.
//
// An input that is not a whole number of pages is padded with zeros to the next page, so that
// mutations which insert or remove bytes still reach past the length check.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/row.h"
#include "jet/table_def.h"
#include "jet/text.h"
#include "jet/usage_map.h"
#include "jet/value.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz-open-database: %s\n", what);
    std::abort();
}

// The engine opens files by path. The input goes into an in-memory file reached through
// /proc/self/fd, so nothing touches the disk and nothing is left behind; where that is not
// available, into one file in a private temporary directory. Either is rewritten every run.
class InputFile {
public:
    InputFile() {
        fd_ = memfd_create("fuzz-input.mdb", MFD_CLOEXEC);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            if (::access(path_.c_str(), R_OK) == 0) return;
            ::close(fd_);
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sinov-fuzz-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) fail("cannot create a temporary directory");
        dir_ = buf.data();
        path_ = dir_ + "/input.mdb";
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) fail("cannot create the input file");
    }
    ~InputFile() {
        ::close(fd_);
        if (!dir_.empty()) {
            ::unlink(path_.c_str());
            ::rmdir(dir_.c_str());
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size) {
        std::size_t padded = (size + jet::kPageSize - 1) / jet::kPageSize * jet::kPageSize;
        static const std::uint8_t zeros[jet::kPageSize] = {};
        if (::ftruncate(fd_, 0) != 0) fail("cannot truncate the input file");
        if (!put(data, size, 0) || !put(zeros, padded - size, size))
            fail("cannot write the input file");
    }
    const std::string& path() const { return path_; }

private:
    bool put(const std::uint8_t* p, std::size_t n, std::size_t at) {
        while (n > 0) {
            ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(at));
            if (w <= 0) return false;
            p += w;
            at += static_cast<std::size_t>(w);
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    int fd_ = -1;
    std::string dir_;
    std::string path_;
};

volatile std::size_t sink;

void text(const std::u16string& s) {
    std::string u = jet::toUtf8(s);
    // toUtf8 always produces valid UTF-8, which must survive a round trip unchanged.
    if (jet::toUtf8(jet::fromUtf8(u)) != u) fail("UTF-8 round trip changed a string");
    if (!jet::equalsIgnoreCase(s, s)) fail("a string differs from itself ignoring case");
    sink = sink + u.size();
}

void consume(const jet::Value& v) {
    std::string s;
    if (auto t = std::get_if<std::u16string>(&v))
        text(*t);
    else if (auto c = std::get_if<jet::Currency>(&v))
        s = jet::formatCurrency(*c);
    else if (auto d = std::get_if<jet::Decimal>(&v))
        s = jet::formatDecimal(*d);
    else if (auto g = std::get_if<jet::Guid>(&v))
        s = jet::formatGuid(*g);
    else if (auto dt = std::get_if<jet::DateTime>(&v))
        s = jet::formatDateTime(*dt);
    else if (auto x = std::get_if<double>(&v))
        s = jet::formatDouble(*x);
    else if (auto f = std::get_if<float>(&v))
        s = jet::formatFloat(*f);
    else if (auto b = std::get_if<jet::Binary>(&v))
        sink = sink + b->size();
    sink = sink + s.size();
}

void usageMap(const jet::PageFile& file, jet::RowPointer where) {
    for (bool pastEnd : {false, true}) {
        try {
            auto map = jet::readUsageMap(file, where, pastEnd);
            if (std::adjacent_find(map.pages.begin(), map.pages.end(),
                                   [](auto a, auto b) { return a >= b; }) != map.pages.end())
                fail("usage map pages are not strictly ascending");
            sink = sink + map.pages.size();
        } catch (const jet::Error&) {
        }
    }
}

void readRows(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& def) {
    std::vector<const jet::RealIndex*> keyed;
    for (const auto& ri : def->realIndexes)
        if (jet::keyComputable(*def, ri)) keyed.push_back(&ri);
    jet::RowCursor cursor(db, def);
    for (;;) {
        // After an error the cursor's position is unspecified: stop, as a reader would.
        try {
            if (!cursor.next()) return;
        } catch (const jet::Error&) {
            return;
        }
        sink = sink + cursor.rowId().page + cursor.moved() + cursor.row().columnCount();
        for (const auto& c : def->columns) {
            try {
                bool null = cursor.row().isNull(c);
                jet::Value v = cursor.value(c);
                if (null != jet::isNull(v)) fail("isNull disagrees with value");
                consume(v);
                if (!null && c.type != jet::ColumnType::Boolean)
                    sink = sink + cursor.row().raw(c).size();
            } catch (const jet::Error&) {
            }
        }
        if (!def->columns.empty()) {
            try {
                consume(cursor.value(def->columns.front().name));
            } catch (const jet::Error&) {
            }
        }
        for (const auto* ri : keyed) {
            try {
                auto key = jet::indexKey(*def, *ri, cursor.row());
                if (key) sink = sink + key->size();
            } catch (const jet::Error&) {
            }
        }
    }
}

void readTable(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& def) {
    const jet::PageFile& file = db.file();
    text(def->name);
    for (const auto& c : def->columns) {
        text(c.name);
        sink = sink + jet::typeName(c.type).size() + jet::isLongValue(c.type);
        if (c.lvOwnedMap) usageMap(file, *c.lvOwnedMap);
        if (c.lvFreeMap) usageMap(file, *c.lvFreeMap);
    }
    for (const auto& li : def->indexes) text(li.name);
    usageMap(file, def->ownedPages);
    usageMap(file, def->freeSpacePages);

    try {
        readRows(db, def);
    } catch (const jet::Error&) {
    }

    for (const auto& ri : def->realIndexes) {
        usageMap(file, ri.usageMap);
        try {
            auto entries = jet::readIndexEntries(file, *def, ri);
            if (std::adjacent_find(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) {
                                       return !jet::entryLess(a, b);
                                   }) != entries.end())
                fail("index entries are not strictly ascending");
            sink = sink + entries.size();
            // Follow the first entries to their rows, as a lookup through the index would.
            for (std::size_t i = 0; i < entries.size() && i < 256; ++i) {
                try {
                    for (const auto& v : db.readRow(*def, entries[i].row)) consume(v);
                } catch (const jet::Error&) {
                }
            }
        } catch (const jet::Error&) {
        }
    }
    try {
        for (const auto& p : jet::verifyIndexes(db, def)) sink = sink + p.size();
    } catch (const jet::Error&) {
    }
}

void readDatabase(const std::string& path) {
    auto db = jet::Database::open(path, jet::OpenMode::ReadOnly);
    jet::ReadLock lock(*db);
    const jet::PageFile& file = db->file();
    sink = sink + db->header().codePage + file.pageCount();
    usageMap(file, {1, 0});  // the global page map

    for (const auto& e : db->catalog()) {
        text(e.name);
        sink = sink + e.isUserTable() + e.tableDefPage();
    }
    for (const auto& name : db->tableNames())
        if (!db->hasTable(name)) fail("a listed table is not found by name");

    // Several entries may name the same table; reading it once is enough, and looking each
    // one up by name would make the harness, not the engine, quadratic in the catalog.
    std::set<std::uint32_t> tried, done;
    for (const auto& e : db->catalog()) {
        if (!e.isTable() || !tried.insert(e.tableDefPage()).second) continue;
        std::shared_ptr<const jet::TableDef> def;
        try {
            def = db->table(e.name);
        } catch (const jet::Error&) {
            continue;
        }
        if (done.insert(def->page).second) readTable(*db, def);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    input.write(data, size);
    try {
        readDatabase(input.path());
    } catch (const jet::Error&) {
    }
    return 0;
}
