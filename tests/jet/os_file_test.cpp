// The file calls underneath the engine, POSIX or Win32, held to one set of expectations: these
// run on Linux and, cross-built, on Windows (under Wine in scripts/windows).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "app_schema.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/os_file.h"
#include "jet/write.h"
#include "support/fixtures.h"

using testing_support::TempDir;
using namespace jet::os;

namespace {

// Where the engine locks: past the largest Jet file.
constexpr std::uint64_t kAt = (std::uint64_t{1} << 31) + 0x100;

struct TwoOpenings {
    TempDir dir;
    File a, b;
    TwoOpenings() {
        EXPECT_TRUE(a.open(dir / "file", Access::CreateNew)) << lastError();
        EXPECT_TRUE(b.open(dir / "file", Access::ReadWrite)) << lastError();
    }
};

TEST(OsFile, LocksOfTwoOpeningsOfOneFile) {
    struct Case {
        const char* name;
        LockType held, wanted;
        LockResult expected;
    };
    const Case cases[] = {
        {"shared beside shared", LockType::Shared, LockType::Shared, LockResult::Done},
        {"exclusive beside shared", LockType::Shared, LockType::Exclusive, LockResult::Busy},
        {"shared beside exclusive", LockType::Exclusive, LockType::Shared, LockResult::Busy},
        {"exclusive beside exclusive", LockType::Exclusive, LockType::Exclusive, LockResult::Busy},
        {"exclusive beside none", LockType::None, LockType::Exclusive, LockResult::Done},
    };
    TwoOpenings f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(f.a.lock(c.held, kAt), LockResult::Done) << lastError();
        EXPECT_EQ(f.b.lock(c.wanted, kAt), c.expected);
        // Only that one byte is taken.
        EXPECT_EQ(f.b.lock(LockType::Exclusive, kAt + 1), LockResult::Done);
        ASSERT_EQ(f.b.lock(LockType::None, kAt + 1), LockResult::Done);
        ASSERT_EQ(f.b.lock(LockType::None, kAt), LockResult::Done);
        ASSERT_EQ(f.a.lock(LockType::None, kAt), LockResult::Done);
    }
}

TEST(OsFile, ChangingALockNeverLetsAWriterIn) {
    TwoOpenings f;
    // Down from exclusive to shared: readers may come in, a writer still may not.
    ASSERT_EQ(f.a.lock(LockType::Exclusive, kAt), LockResult::Done);
    ASSERT_EQ(f.a.lock(LockType::Shared, kAt), LockResult::Done);
    EXPECT_EQ(f.b.lock(LockType::Exclusive, kAt), LockResult::Busy);
    EXPECT_EQ(f.b.lock(LockType::Shared, kAt), LockResult::Done);
    // Up from shared while another reader is in: refused, and the shared lock is still held.
    EXPECT_EQ(f.a.lock(LockType::Exclusive, kAt), LockResult::Busy);
    ASSERT_EQ(f.b.lock(LockType::None, kAt), LockResult::Done);
    EXPECT_EQ(f.b.lock(LockType::Exclusive, kAt), LockResult::Busy);
    EXPECT_EQ(f.a.lock(LockType::Exclusive, kAt), LockResult::Done);
    EXPECT_EQ(f.b.lock(LockType::Shared, kAt), LockResult::Busy);
    // Released: the byte is free again, whatever it held before.
    ASSERT_EQ(f.a.lock(LockType::None, kAt), LockResult::Done);
    EXPECT_EQ(f.b.lock(LockType::Exclusive, kAt), LockResult::Done);
}

TEST(OsFile, OpensReadsWritesAndTellsFilesApart) {
    TempDir dir;
    File f, same, other;
    ASSERT_TRUE(f.open(dir / "f", Access::CreateNew)) << lastError();
    const std::string text = "line one\nline two\r\n";
    ASSERT_TRUE(f.writeAt(text.data(), text.size(), 4096)) << lastError();

    // A read across the end is short, and bytes never written read as zero.
    char buf[8192] = {1};
    EXPECT_EQ(f.readAt(buf, sizeof buf, 4090), static_cast<std::int64_t>(6 + text.size()));
    EXPECT_EQ(std::string(buf, 6), std::string(6, '\0'));
    EXPECT_EQ(std::string(buf + 6, text.size()), text);  // bytes, no line-ending translation
    EXPECT_EQ(f.readAt(buf, sizeof buf, 1 << 20), 0);

    FileStatus st, st2, st3;
    ASSERT_TRUE(f.status(st));
    EXPECT_TRUE(st.regular);
    EXPECT_EQ(st.size, 4096 + text.size());
    ASSERT_TRUE(f.truncate(4096)) << lastError();
    ASSERT_TRUE(f.flush()) << lastError();
    ASSERT_TRUE(same.open(dir / "f", Access::Read)) << lastError();
    ASSERT_TRUE(same.status(st2));
    EXPECT_EQ(st2.size, 4096u);
    EXPECT_TRUE(st2.sameFile(st));
    ASSERT_TRUE(other.open(dir / "g", Access::CreateTruncate)) << lastError();
    ASSERT_TRUE(other.status(st3));
    EXPECT_FALSE(st3.sameFile(st));

    File again;
    EXPECT_FALSE(again.open(dir / "f", Access::CreateNew));
    EXPECT_EQ(lastErrorKind(), ErrorKind::Exists) << lastError();
    EXPECT_FALSE(again.open(dir / "missing", Access::Read));
    EXPECT_EQ(lastErrorKind(), ErrorKind::NotFound) << lastError();
    EXPECT_FALSE(lastError().empty());

    // Removal while another opening still has the file: allowed on both systems.
    EXPECT_TRUE(jet::os::remove(dir / "g")) << lastError();
    EXPECT_TRUE(jet::os::remove(dir / "never there"));
}

// A school's folders are named in its language, outside any one ANSI code page.
TEST(OsFile, DatabaseInAFolderNamedOutsideTheCodePage) {
    TempDir dir;
    const auto folder = dir.path() / fromUtf8("Тесты") / fromUtf8("Oʻquvchilar");
    std::filesystem::create_directories(folder);
    const auto file = folder / "database.mdb";
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        jet::Write w(*db);
        w.insert(u"Tema", {std::u16string(u"Ona tili")});
        w.commit();
        EXPECT_NE(db->file().name().find("Тесты"), std::string::npos) << db->file().name();
        EXPECT_FALSE(jet::os::exists(fromUtf8(jet::journal::pathFor(db->file().name()))));
    }
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    jet::ReadLock lock(*db);
    std::size_t rows = 0;
    for (jet::RowCursor c(*db, db->table(u"Tema")); c.next();) ++rows;
    EXPECT_EQ(rows, 1u);
    EXPECT_THROW(jet::Database::create(file, sinov::applicationTables()), jet::Error);
}

std::filesystem::path ownFolder() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return std::filesystem::path(buf).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string quoted(const std::filesystem::path& p) {
    return "\"" + utf8(p) + "\"";
}

// Another process holds the write lock: writers and readers here wait for it, give up after
// the lock timeout with "busy", and get in once it lets go.
TEST(OsFile, AnotherProcessHoldingTheWriteLock) {
    TempDir dir;
    const auto file = dir / "database.mdb";
    jet::Database::create(file, sinov::applicationTables());
    // Opened first: opening reads the file, which the other process's lock would hold up.
    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    const auto held = dir / "held", release = dir / "release";
    std::string cmd = quoted(ownFolder() / JET_LOCK_HOLDER) + " " + quoted(file) + " " +
                      quoted(held) + " " + quoted(release);
#ifdef _WIN32
    cmd = "\"" + cmd + "\"";  // cmd.exe /c takes off the outermost quotes
#endif
    int status = -1;
    std::thread child([&] { status = std::system(cmd.c_str()); });
    struct Finally {
        std::thread& child;
        std::filesystem::path release;
        ~Finally() {
            std::ofstream(release) << "go\n";
            if (child.joinable()) child.join();
        }
    } finally{child, release};

    for (int i = 0; i < 6000 && !std::filesystem::exists(held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(held)) << "the other process did not take the lock";

    db->file().setLockTimeout(std::chrono::milliseconds(200));
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "write lock" : "read lock");
        try {
            exclusive ? db->file().lockExclusive() : db->file().lockShared();
            db->file().unlock();
            ADD_FAILURE() << "locked while another process holds the write lock";
        } catch (const jet::Error& e) {
            EXPECT_NE(std::string(e.what()).find("is busy"), std::string::npos) << e.what();
        }
    }
    std::ofstream(release) << "go\n";
    db->file().setLockTimeout(std::chrono::seconds(60));
    EXPECT_NO_THROW(db->file().lockExclusive());
    db->file().unlock();
    child.join();
    EXPECT_EQ(status, 0);
}

}  // namespace
