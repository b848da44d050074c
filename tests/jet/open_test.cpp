// Opening files: what is accepted and the plain message for each kind of refusal.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/header.h"
#include "support/fixtures.h"

using namespace testing_support;

namespace {

// Checks which files the database opener accepts and how it words each refusal. The refusal tests
// pass a path through one helper that turns a thrown jet::Error into its text and a successful
// open into an empty string, then search that text for an expected fragment, so a file that opens
// by mistake fails the search. Damaged inputs are built in memory from a good fixture and written
// to a temporary directory. The last two tests open files successfully and check the mode, table
// count and header fields.
std::string openError(const std::filesystem::path& p, jet::OpenMode mode = jet::OpenMode::ReadOnly) {
    try {
        jet::Database::open(p, mode);
    } catch (const jet::Error& e) {
        return e.what();
    }
    return "";
}

// Rewrites a field inside page 0's masked region of a copy of `bytes`.
void patchMasked(std::vector<unsigned char>& bytes, std::size_t offset,
                 const std::vector<unsigned char>& value) {
    // Toggling the mask twice restores it, so the first call exposes plain bytes and the second
    // masks them again. The offset counts from the start of the page, and `bytes` must hold at
    // least one full page.
    jet::Page p0;
    std::copy(bytes.begin(), bytes.begin() + jet::kPageSize, p0.begin());
    jet::toggleHeaderMask(p0);
    std::copy(value.begin(), value.end(), p0.begin() + static_cast<std::ptrdiff_t>(offset));
    jet::toggleHeaderMask(p0);
    std::copy(p0.begin(), p0.end(), bytes.begin());
}

}  // namespace

TEST(Open, RefusesFilesItCannotReadWithAPlainMessage) {
    REQUIRE_FIXTURES();
    // `message` is a fragment to be found, not the whole text, so wording around it may change
    // without breaking a case.
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"other/jet3_testV1997.mdb",
         "is an Access 97 database; only Access 2000–2003 (.mdb, Jet 4) files are supported"},
        {"other/jet3_ucanaccess_size97.mdb", "is an Access 97 database"},
        {"other/ace12_empty2007.accdb", "is an Access 2007 or later (.accdb, ACE) database"},
        {"other/ace17_empty2019.accdb", "is an Access 2007 or later (.accdb, ACE) database"},
        {"other/ace14_office-agile-encrypted.accdb", "Access 2007 or later"},
        {"mdbreader_V2000_with-password.mdb", "the database has a password"},
        {"mdbreader_V2003_with-password.mdb", "the database has a password"},
    };
    for (const auto& c : cases) {
        std::string msg = openError(fixture(c.file));
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.file << ": " << msg;
        EXPECT_NE(msg.find(fixture(c.file).filename().string()), std::string::npos) << msg;
    }
}

TEST(Open, RefusesDamagedAndForeignFiles) {
    REQUIRE_FIXTURES();
    TempDir dir;
    auto good = readFile(fixture("jackcess_template_empty_v2000.mdb"));
    // The truncated case relies on this: cutting 100 bytes from whole 4096-byte pages leaves a
    // last page of 3996.
    ASSERT_EQ(good.size() % jet::kPageSize, 0u);

    auto truncated = good;
    truncated.resize(good.size() - 100);
    auto tooShort = good;
    // Two whole pages, so the size is still a multiple of the page size and the refusal has to
    // come from the page count.
    tooShort.resize(2 * jet::kPageSize);
    auto encrypted = good;
    patchMasked(encrypted, 0x3E, {0x12, 0x34, 0x56, 0x78});
    auto msisam = good;
    // The name has 15 characters; the 16th byte copied is its terminating zero.
    std::copy_n("MSISAM Database", 16, msisam.begin() + 4);
    // Also exactly two pages, like the short file, yet a different message is expected: the
    // content has to be judged before the page count.
    std::vector<unsigned char> text(8192, 'x');

    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
        std::string message;
    } cases[] = {
        {"empty.mdb", {}, "file is empty"},
        {"text.mdb", text, "not an Access database"},
        {"truncated.mdb", truncated, "not a whole number of 4096-byte pages"},
        {"short.mdb", tooShort, "too short"},
        {"encrypted.mdb", encrypted, "encrypted"},
        {"works.mdb", msisam, "MSISAM"},
    };
    for (const auto& c : cases) {
        writeFile(dir / c.name, c.bytes);
        std::string msg = openError(dir / c.name);
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.name << ": " << msg;
        // Every message names the file by its absolute path.
        EXPECT_NE(msg.find((dir / c.name).string()), std::string::npos) << msg;
    }
}

TEST(Open, MissingFileAndDirectoryAreNamed) {
    TempDir dir;
    EXPECT_NE(openError(dir / "nope.mdb").find("nope.mdb: no such file"), std::string::npos);
    EXPECT_NE(openError(dir.path()).find("not a regular file"), std::string::npos);
}

TEST(Open, UnreadableFileIsReported) {
    REQUIRE_FIXTURES();
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no permission bits: std::filesystem can only mark a file read-only";
#else
    // Root bypasses permission bits, so the open would succeed and the expected message would
    // never appear.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not apply";
#endif
    TempDir dir;
    writeFile(dir / "locked.mdb", readFile(fixture("adox_jet4.mdb")));
    std::filesystem::permissions(dir / "locked.mdb", std::filesystem::perms::none);
    EXPECT_NE(openError(dir / "locked.mdb").find("cannot open for reading"), std::string::npos);
}

TEST(Open, ReadWriteModeOpensAWritableCopy) {
    REQUIRE_FIXTURES();
    TempDir dir;
    // Opening for writing goes to a copy, which keeps the shared fixture unchanged.
    writeFile(dir / "copy.mdb", readFile(fixture("testV2000.mdb")));
    auto db = jet::Database::open(dir / "copy.mdb", jet::OpenMode::ReadWriteShared);
    EXPECT_EQ(db->file().mode(), jet::OpenMode::ReadWriteShared);
    EXPECT_EQ(db->tableNames().size(), 4u);
}

TEST(Open, HeaderFieldsOfAnAccessTemplate) {
    REQUIRE_FIXTURES();
    auto db = jet::Database::open(fixture("jackcess_template_empty_v2000.mdb"),
                                  jet::OpenMode::ReadOnly);
    const auto& h = db->header();
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.codePage, 1252);
    EXPECT_EQ(h.sortOrderLcid, 0x0409);
    EXPECT_EQ(h.sortOrderVersion, 0);
    // The whole part counts days from 1899-12-30; the cast drops the time of day.
    EXPECT_EQ(static_cast<int>(h.creationDate), 38143);  // 2004-06-05
    EXPECT_FALSE(h.hasPassword);
}
