// A journal found beside the database: applied only when it is complete and belongs to the
// file, by any connection that may write the file (readers too), and then the file is exactly as
// it was before the interrupted write; any other journal is left as it is, reported, and keeps
// writers away while reads go on.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <functional>

#include "app_schema.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/journal.h"
#include "jet/write.h"
#include "sharing_support.h"
#include "support/fixtures.h"

using namespace testing_support;
using Bytes = std::vector<unsigned char>;

namespace {

// The journal's layout (journal.h): a 64-byte header, then per page 8 bytes and the page.
constexpr std::size_t kHeader = 64, kRecord = 8 + jet::kPageSize;

// A database before and after one write that changes existing pages (data, index, usage
// map, table definition) and adds new ones, the journal that write makes, and the journal
// of another database.
struct Write {
    Bytes before, after, journal, otherJournal;
    std::uint32_t changedPages = 0;
    bool otherDiffers = false;  // the other database's first page is not this one's
};

jet::Page page0(const Bytes& file) {
    jet::Page p{};
    std::copy_n(file.begin(), jet::kPageSize, p.begin());
    return p;
}

// The journal the engine writes for going from `before` to `after`.
Bytes journalFor(const Bytes& before, const Bytes& after, const std::filesystem::path& at) {
    std::vector<std::pair<std::uint32_t, jet::Page>> images;
    for (std::size_t off = 0; off < before.size(); off += jet::kPageSize)
        if (!std::equal(before.begin() + off, before.begin() + off + jet::kPageSize,
                        after.begin() + off)) {
            images.emplace_back(static_cast<std::uint32_t>(off / jet::kPageSize), jet::Page{});
            std::copy_n(before.begin() + off, jet::kPageSize, images.back().second.begin());
        }
    jet::journal::write(at.string(), page0(before),
                        static_cast<std::uint32_t>(before.size() / jet::kPageSize), images, false);
    Bytes j = readFile(at);
    std::filesystem::remove(at);
    return j;
}

const Write& theWrite() {
    static TempDir dir;
    static const Write w = [] {
        Write w;
        auto file = dir / "database.mdb";
        auto other = dir / "other.mdb";
        jet::Database::create(file, sinov::applicationTables());
        jet::Database::create(other, sinov::applicationTables());
        // Files are told apart by their first page, which differs by creation time: make the
        // other one created six hours away, on the same day.
        {
            Bytes bytes = readFile(other);
            jet::Page p = page0(bytes);
            jet::toggleHeaderMask(p);
            double created;
            std::memcpy(&created, p.data() + 0x72, 8);
            created += created - std::floor(created) < 0.5 ? 0.25 : -0.25;
            std::memcpy(p.data() + 0x72, &created, 8);
            jet::toggleHeaderMask(p);
            std::copy(p.begin(), p.end(), bytes.begin());
            writeFile(other, bytes);
        }
        auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
        db->file().setSync(false);
        sinov::addDemoContent(*db);
        {
            jet::Write add(*db);
            for (std::int64_t i = 0; i < 300; ++i)
                add.insert(u"records", {i, std::u16string(u"Matematika"), i % 6});
            add.commit();
        }
        w.before = readFile(file);
        {
            jet::Write change(*db);
            auto mytable = db->table(u"Mytable");
            std::vector<jet::RowPointer> rows;
            for (jet::RowCursor c(*db, mytable); c.next();) rows.push_back(c.rowId());
            change.remove(*mytable, rows[3]);
            for (int i = 0; i < 30; ++i)
                change.insert(*mytable,
                              {jet::Value{}, std::u16string(2000 + i, u'q'), std::u16string(u"a"),
                               std::u16string(u"b"), std::u16string(u"c"), std::u16string(u"d"),
                               std::u16string(u"a"), std::u16string(u"Matematika")});
            change.insert(u"records",
                          {std::int64_t{7}, std::u16string(u"Ona tili"), std::int64_t{5}});
            change.commit();
        }
        w.after = readFile(file);
        w.journal = journalFor(w.before, w.after, dir / "j");
        w.changedPages = static_cast<std::uint32_t>((w.journal.size() - kHeader) / kRecord);
        Bytes otherBefore = readFile(other);
        {
            auto odb = jet::Database::open(other, jet::OpenMode::ReadWriteShared);
            jet::Write change(*odb);
            change.insert(u"records",
                          {std::int64_t{7}, std::u16string(u"Ona tili"), std::int64_t{5}});
            change.commit();
        }
        w.otherJournal = journalFor(otherBefore, readFile(other), dir / "j");
        w.otherDiffers = page0(otherBefore) != page0(w.before);
        return w;
    }();
    return w;
}

struct Files {
    TempDir dir;
    std::filesystem::path db = dir / "database.mdb";
    std::filesystem::path journal = jet::journal::pathFor(db.string());
};

void expectClean(const jet::Database& db) {
    auto problems = sharing::checkDatabase(db);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST(Journal, TheWriteChangesSeveralPagesAndAddsPages) {
    const Write& w = theWrite();
    EXPECT_GE(w.changedPages, 3u);
    EXPECT_GT(w.after.size(), w.before.size());
    EXPECT_TRUE(w.otherDiffers);
}

// The file as a write may leave it when stopped after its journal was complete.
struct Torn {
    const char* name;
    std::function<Bytes(const Write&)> make;
};

const Torn kTorn[] = {
    {"no page written yet", [](const Write& w) { return w.before; }},
    {"every page written", [](const Write& w) { return w.after; }},
    {"only the new pages written",
     [](const Write& w) {
         Bytes b = w.before;
         b.insert(b.end(), w.after.begin() + static_cast<std::ptrdiff_t>(w.before.size()),
                  w.after.end());
         return b;
     }},
    {"every other changed page written, the file half extended",
     [](const Write& w) {
         Bytes b = w.after;
         b.resize(w.before.size() +
                  (w.after.size() - w.before.size()) / jet::kPageSize / 2 * jet::kPageSize);
         bool take = false;
         for (std::size_t off = 0; off < w.before.size(); off += jet::kPageSize)
             if (!std::equal(w.before.begin() + off, w.before.begin() + off + jet::kPageSize,
                             w.after.begin() + off)) {
                 if (take) std::copy_n(w.before.begin() + off, jet::kPageSize, b.begin() + off);
                 take = !take;
             }
         return b;
     }},
    {"a page half written",
     [](const Write& w) {
         Bytes b = w.before;
         for (std::size_t off = 0; off < w.before.size(); off += jet::kPageSize)
             if (!std::equal(w.before.begin() + off, w.before.begin() + off + jet::kPageSize,
                             w.after.begin() + off)) {
                 std::copy_n(w.after.begin() + off, jet::kPageSize / 2, b.begin() + off);
                 break;
             }
         return b;
     }},
};

// Who meets the journal first: a program opening the file, or a connection that was already
// open when another program's write was interrupted; a reader as well as a writer, since a
// reader that may write the file rolls back too.
struct Opener {
    const char* name;
    jet::OpenMode mode;
    enum { Open, ReadLock, Write } how;
};
const Opener kOpeners[] = {
    {"opening it read-write", jet::OpenMode::ReadWriteShared, Opener::Open},
    {"a read lock on an open connection", jet::OpenMode::ReadWriteShared, Opener::ReadLock},
    {"a write on an open connection", jet::OpenMode::ReadWriteShared, Opener::Write},
    {"opening it read-only", jet::OpenMode::ReadOnly, Opener::Open},
    {"a read lock on an open read-only connection", jet::OpenMode::ReadOnly, Opener::ReadLock},
};

TEST(Journal, HotJournalRestoresTheFileExactlyAsBeforeTheWrite) {
    const Write& w = theWrite();
    for (const Torn& torn : kTorn) {
        for (const Opener& opener : kOpeners) {
            SCOPED_TRACE(std::string(torn.name) + ", " + opener.name);
            Files f;
            writeFile(f.db, w.before);
            auto open = jet::Database::open(f.db, opener.mode);
            writeFile(f.db, torn.make(w));
            writeFile(f.journal, w.journal);
            switch (opener.how) {
                case Opener::Open:
                    open = jet::Database::open(f.db, opener.mode);
                    break;
                case Opener::ReadLock:
                    jet::ReadLock{*open};
                    break;
                case Opener::Write:
                    jet::Write{*open};
                    break;  // abandoned
            }
            EXPECT_TRUE(readFile(f.db) == w.before) << "the file is not as it was before the write";
            EXPECT_FALSE(std::filesystem::exists(f.journal));
            EXPECT_EQ(open->file().journalNote(), "");
            EXPECT_EQ(open->file().rollbacks(), 1);
            expectClean(*open);
            if (opener.mode == jet::OpenMode::ReadOnly) {
                EXPECT_THROW(jet::Write{*open}, jet::Error) << "a read-only connection wrote";
                EXPECT_TRUE(readFile(f.db) == w.before);
            }
        }
    }
}

// Windows grants access by ACLs, which Wine does not enforce, and Wine runs everything as the
// one user who started it: these two cases are Linux's alone.
#ifndef _WIN32
// Opens `db` read-only in a child process: as the user nobody when this runs as root (whom
// permissions bind), else as this user. The child's exit status: 0 refused with the message for an
// interrupted write, 1 opened, 2 any other error.
int openReadOnlyAsAnotherUser(const std::filesystem::path& db) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        try {
            jet::Database::open(db, jet::OpenMode::ReadOnly);
            ::_exit(1);
        } catch (const jet::Error& e) {
            ::_exit(std::string(e.what()).find("interrupted and must be rolled back first") !=
                            std::string::npos
                        ? 0
                        : 2);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Journal, AReaderThatMayNotWriteRefusesAFileWithAHotJournal) {
    const Write& w = theWrite();
    namespace fs = std::filesystem;
    // Modes that keep the child (nobody, or this user) from writing one of the two; the
    // other stays writable to it.
    const struct {
        const char* name;
        fs::perms folder, file;
    } cases[] = {
        {"the file is read-only", fs::perms::all, fs::perms(0444)},
        {"the folder is read-only", fs::perms(0555), fs::perms(0666)},
    };
    for (const auto& c : cases) {
        for (const Torn& torn : kTorn) {
            SCOPED_TRACE(std::string(c.name) + ", " + torn.name);
            Files f;
            Bytes state = torn.make(w);
            writeFile(f.db, state);
            writeFile(f.journal, w.journal);
            fs::permissions(f.db, c.file);
            fs::permissions(f.journal, fs::perms(0444));
            fs::permissions(f.dir.path(), c.folder);
            EXPECT_EQ(openReadOnlyAsAnotherUser(f.db), 0)
                << "not refused with the message for an interrupted write";
            fs::permissions(f.dir.path(), fs::perms(0755));
            EXPECT_TRUE(readFile(f.db) == state);
            EXPECT_TRUE(readFile(f.journal) == w.journal);
        }
    }
}
#endif

// Journals that must not be applied. Unfinished ones (the writer stopped before it touched
// the database) are removed by the next writer; foreign and damaged ones stay, byte for byte,
// and keep writers away, since the file beside them may be half-written.
struct NotHot {
    const char* name;
    std::function<Bytes(const Write&)> journal;
    bool unfinished;
};

Bytes cut(const Bytes& j, std::size_t size) {
    return Bytes(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(size));
}
Bytes flip(Bytes j, std::size_t at) {
    j.at(at) ^= 0x10;
    return j;
}

const NotHot kNotHot[] = {
    {"empty (stopped right after creating it)", [](const Write&) { return Bytes{}; }, true},
    {"without its magic (stopped before completing it)",
     [](const Write& w) {
         Bytes j = w.journal;
         std::fill_n(j.begin(), 8, 0);
         return j;
     },
     true},
    {"cut inside the magic", [](const Write& w) { return cut(w.journal, 5); }, false},
    {"cut inside the header", [](const Write& w) { return cut(w.journal, 40); }, false},
    {"cut between header and pages", [](const Write& w) { return cut(w.journal, kHeader); }, false},
    {"cut inside a page number",
     [](const Write& w) { return cut(w.journal, kHeader + kRecord + 2); }, false},
    {"cut inside a page",
     [](const Write& w) { return cut(w.journal, kHeader + kRecord + 8 + 1000); }, false},
    {"one byte short", [](const Write& w) { return cut(w.journal, w.journal.size() - 1); }, false},
    {"one page too many",
     [](const Write& w) {
         Bytes j = w.journal;
         j.insert(j.end(), w.journal.end() - static_cast<std::ptrdiff_t>(kRecord), w.journal.end());
         return j;
     },
     false},
    {"of another database", [](const Write& w) { return w.otherJournal; }, false},
    {"not a journal", [](const Write&) { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, false},
    {"a byte flipped in the magic", [](const Write& w) { return flip(w.journal, 2); }, false},
    {"a byte flipped in the version", [](const Write& w) { return flip(w.journal, 8); }, false},
    {"a byte flipped in the page count", [](const Write& w) { return flip(w.journal, 16); }, false},
    {"a byte flipped in the first page's checksum",
     [](const Write& w) { return flip(w.journal, 25); }, false},
    {"a byte flipped in the header's checksum", [](const Write& w) { return flip(w.journal, 50); },
     false},
    {"a byte flipped in a page number",
     [](const Write& w) { return flip(w.journal, kHeader + kRecord); }, false},
    {"a byte flipped in a page", [](const Write& w) { return flip(w.journal, kHeader + 8 + 3000); },
     false},
    {"the last byte flipped", [](const Write& w) { return flip(w.journal, w.journal.size() - 1); },
     false},
};

TEST(Journal, JournalsNotHotAreNeverApplied) {
    const Write& w = theWrite();
    for (const NotHot& c : kNotHot) {
        SCOPED_TRACE(c.name);
        Files f;
        // An unfinished journal means the file was not touched; beside any other the file
        // may be anything, here the state after the write.
        const Bytes& file = c.unfinished ? w.before : w.after;
        const Bytes journal = c.journal(w);
        writeFile(f.db, file);
        writeFile(f.journal, journal);
        auto untouched = [&] {
            EXPECT_TRUE(readFile(f.db) == file) << "the database changed";
            ASSERT_TRUE(std::filesystem::exists(f.journal)) << "the journal was removed";
            EXPECT_TRUE(readFile(f.journal) == journal) << "the journal changed";
        };
        // Reading goes on, in either mode.
        for (auto mode : {jet::OpenMode::ReadOnly, jet::OpenMode::ReadWriteShared}) {
            auto db = jet::Database::open(f.db, mode);
            expectClean(*db);
            if (!c.unfinished) {
                EXPECT_NE(db->file().journalNote().find(f.journal.string() + " was not applied"),
                          std::string::npos)
                    << db->file().journalNote();
            }
            untouched();
        }
        auto db = jet::Database::open(f.db, jet::OpenMode::ReadWriteShared);
        if (c.unfinished) {
            { jet::Write abandoned(*db); }
            EXPECT_FALSE(std::filesystem::exists(f.journal)) << "the next writer kept it";
            EXPECT_TRUE(readFile(f.db) == file);
            continue;
        }
        try {
            jet::Write refused(*db);
            ADD_FAILURE() << "a write was allowed beside a journal that was not applied";
        } catch (const jet::Error& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("cannot write while " + f.journal.string() + " was not applied"),
                      std::string::npos)
                << m;
        }
        untouched();
        // Once someone has moved it away, writing works again.
        std::filesystem::rename(f.journal, f.dir / "moved-away");
        {
            jet::Write later(*db);
            later.insert(u"records", {std::int64_t{1}, std::u16string(u"later"), std::int64_t{1}});
            later.commit();
        }
        EXPECT_EQ(db->file().journalNote(), "");
        expectClean(*db);
    }
}

}  // namespace
