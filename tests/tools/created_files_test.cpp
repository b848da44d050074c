// The files sinov-db makes (create in its forms, upgrade, copy), compared page by page with
// the files it made when they were known good: a changed table definition shows here as the
// pages it changed. Each page is held as the first 12 hex digits of its SHA-256.
//
// A new file's one varying part is the time it was made: the header's date (with the password
// mask drawn from it) and the catalog rows' DateCreate and DateUpdate. Those bytes are zeroed
// before hashing.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app_schema.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/header.h"
#include "jet/text.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ToolOutcome;

using testing_support::sinovDb;

// The file's bytes with the time it was made zeroed.
std::vector<unsigned char> timeless(const std::filesystem::path& file) {
    // Everything below is zeroed in this copy in memory; the file on disk stays as the tool left
    // it.
    std::vector<unsigned char> bytes = testing_support::readFile(file);
    // The steps below copy a whole page from the front, so a file shorter than one page comes back
    // as it is.
    if (bytes.size() < jet::kPageSize) return bytes;
    jet::Page header;
    std::copy_n(bytes.begin(), jet::kPageSize, header.begin());
    // The mask has to come off before the date fields can be zeroed at their offsets. The header
    // goes back into the copy without its mask, so the recorded hash of page 0 is that of the
    // unmasked header; masking it again here would change that hash in every recorded list.
    jet::toggleHeaderMask(header);
    std::fill_n(header.begin() + 0x42, 40, 0);  // the password mask: the date's whole days
    std::fill_n(header.begin() + 0x72, 8, 0);   // the date
    std::copy(header.begin(), header.end(), bytes.begin());

    // The engine reads the file on disk, where the header is still masked and the dates are
    // intact. It only tells where each catalog row lies; the zeroing is done at the same place in
    // `bytes`.
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto catalog = db->table(u"MSysObjects");
    for (jet::RowCursor rows(*db, catalog); rows.next();) {
        const jet::RowPointer at = rows.rowId();
        jet::Page page;
        // Pages are numbered from 0, so with Jet 4's pages of 4096 bytes page 2 starts at byte
        // 8192.
        const auto pageStart = static_cast<std::ptrdiff_t>(at.page * jet::kPageSize);
        std::copy_n(bytes.begin() + pageStart, jet::kPageSize, page.begin());
        // The slot's start is an offset within the page, not within the file, so the page's own
        // start is added to it below. Zeroing dates of earlier rows on the same page changes row
        // contents alone, so the slots still read correctly.
        const jet::Slot slot = jet::readSlot(db->file(), page, at.page, at.row);
        // The sum below is right only if the row's columns lie in the slot its id names, so a
        // moved row is reported. An ASSERT cannot be used in a function that returns a value;
        // after a failure here the zeroing still goes on.
        EXPECT_FALSE(rows.moved()) << "catalog row " << at.str() << " was moved";
        for (const char16_t* name : {u"DateCreate", u"DateUpdate"}) {
            // The offset comes from the catalog's own definition. With the page at 8192, the row
            // at 4000 and a fixed offset of 8, the date is the 8 bytes from 8192 + 4000 + 2 + 8 =
            // 12202; the 2 is the size of the column count.
            const jet::Column* c = catalog->findColumn(name);
            // Jet 4 rows begin with their column count; the fixed columns follow.
            std::fill_n(bytes.begin() + pageStart + static_cast<std::ptrdiff_t>(slot.start) + 2 +
                            c->fixedOffset,
                        8, 0);
        }
    }
    return bytes;
}

// Each page's hash, in page order, separated by spaces.
std::string pageHashes(const std::vector<unsigned char>& bytes) {
    std::string out;
    // No bytes give an empty string. If the length is not a multiple of the page size, the last
    // round hashes just the bytes that are left, so a truncated file still gets a hash for its
    // tail.
    for (std::size_t at = 0; at < bytes.size(); at += jet::kPageSize) {
        const auto* page = reinterpret_cast<const char*>(bytes.data() + at);
        QByteArray hash = QCryptographicHash::hash(
            QByteArrayView(page,
                           static_cast<qsizetype>(std::min(jet::kPageSize, bytes.size() - at))),
            QCryptographicHash::Sha256);
        // The space goes before each hash but the first, so none trails at the end; expectPages
        // compares the whole string with the recorded one, where a stray space would count as a
        // difference.
        out += (out.empty() ? "" : " ") + hash.toHex().left(12).toStdString();
    }
    return out;
}

// What page `n` of the file holds, named by the table it belongs to.
std::string pageRole(const jet::Database& db, const std::vector<unsigned char>& bytes,
                     std::uint32_t n) {
    // Page 0 is answered before its bytes are looked at, since the type byte and owner read below
    // are fields of the other pages.
    if (n == 0) return "header";
    const unsigned char* page = bytes.data() + std::size_t{n} * jet::kPageSize;
    // A table is found by the page its catalog entry gives for its definition. If no table entry
    // points to that page, its number stands in for the name, as in "rows of page 12".
    auto tableAt = [&](std::uint32_t definition) -> std::string {
        for (const jet::CatalogEntry& e : db.catalog())
            if (e.isTable() && e.tableDefPage() == definition) return jet::toUtf8(e.name);
        return "page " + std::to_string(definition);
    };
    // Row and index pages hold here the page number of their table's definition, in little-endian
    // order. A definition page is looked up by its own number `n` instead, so this value is not
    // used for it.
    const std::uint32_t owner = jet::le32(page + 4);
    switch (page[0]) {
        case jet::kPageTypeData:
            return "rows of " + tableAt(owner);
        case jet::kPageTypeTableDef:
            return "definition of " + tableAt(n);
        case jet::kPageTypeIndexNode:
        case jet::kPageTypeIndexLeaf:
            return "index of " + tableAt(owner);
        case jet::kPageTypeUsageBitmap:
            return "usage map";
    }
    return "type " + std::to_string(page[0]);
}

// Expects `file` to hold the recorded pages; names each page that differs.
void expectPages(const std::filesystem::path& file, const std::string& recorded) {
    const std::vector<unsigned char> bytes = timeless(file);
    const std::string now = pageHashes(bytes);
    // The usual case ends here, without opening the file a second time to name pages.
    if (now == recorded) return;
    auto split = [](const std::string& s) {
        std::istringstream in(s);
        return std::vector<std::string>{std::istream_iterator<std::string>(in), {}};
    };
    const std::vector<std::string> want = split(recorded), have = split(now);
    // Opened for its catalog alone, from which pageRole takes the table names; the page contents
    // come from `bytes`, the same ones that were hashed.
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    std::string differs;
    // Only pages both lists have are compared. Against a recorded 42 pages, a file of 44 whose
    // first 42 match names no page here, and the difference shows in the two counts of the message
    // alone.
    for (std::size_t i = 0; i < std::min(want.size(), have.size()); ++i)
        if (want[i] != have[i])
            differs += "\n  page " + std::to_string(i) + " (" +
                       pageRole(*db, bytes, static_cast<std::uint32_t>(i)) + ")";
    // The failure does not stop the calling test, so its later files are still checked. The hashes
    // are printed in the form the recorded lists have, page order and single spaces.
    ADD_FAILURE() << file.filename().string() << ": " << have.size() << " pages, recorded "
                  << want.size() << "; differing:" << differs << "\nits pages now: " << now;
}

// The recorded files, each page in order.
// sinov-db create
const std::string kCreated =
    "4e998fb1240d 4bddeeab752c d7a0a540a217 d24891751248 0a931599d89f 421fdc27f179 b1e280e86fd1 "
    "1051045bdcd2 fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "f1bbd8a19cef 3fdefd644e5b aebe6d0d9323 19d4f9145161 a2f777c9a55e c142297f85f0 4bd9af4e24eb "
    "2921f0b2abeb d6f4e45f793d 7f6b4612e2e0 863ff0cb851c 7218cab79fba 82e413368d6a e93fb0d22a43 "
    "8a9e26df1277 8a9e26df1277 d5fd747a074c 38af82cf6ce3 c3838d148586 b7ee335fe4a6 b7ee335fe4a6 "
    "1ce586a6d4f8 8641dd04a931 8641dd04a931 9304108ef4b4 17869717fc82 41f003d04c8f 86e7fe1530b5";
// sinov-db create --indexed
const std::string kCreatedIndexed =
    "4e998fb1240d 670d3e3ff3c1 d7a0a540a217 d24891751248 0a931599d89f b5e1a6977956 b1e280e86fd1 "
    "f8193f2db98d fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "8333af7db5a8 5b1432a5ea16 5f13bc5d0d76 48c9ec6e30cc 499f4d2eb622 4d09653eacbd f0986a04cdc9 "
    "f0986a04cdc9 78782f1b2a2a c7904e9a3fdf c7904e9a3fdf c7904e9a3fdf abdd5c1cd3aa 319093456d4d "
    "6513ce7d4004 5fc99c67e249 41aab3dc684b 38af82cf6ce3 5945b21f204c b7ee335fe4a6 b7ee335fe4a6 "
    "0456c18a050f 8641dd04a931 ea4f6faca7fa 2e34cee91569 2e34cee91569 91b66480e2b6 86e7fe1530b5 "
    "86e7fe1530b5 985c42f973b2 af78601b8a68 67004e34a52e 15adf4cf7f4e";
// sinov-db create --demo
const std::string kCreatedDemo =
    "4e998fb1240d 56d42d8a2030 d7a0a540a217 d24891751248 0a931599d89f 421fdc27f179 b1e280e86fd1 "
    "1051045bdcd2 fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "f1bbd8a19cef 3fdefd644e5b ed99a8640170 c363b465821f 71f3a09323d5 19e1bd42a826 4bd9af4e24eb "
    "2921f0b2abeb d6f4e45f793d 7f6b4612e2e0 863ff0cb851c 7218cab79fba 82e413368d6a e93fb0d22a43 "
    "8a9e26df1277 8a9e26df1277 d5fd747a074c 38af82cf6ce3 c3838d148586 b7ee335fe4a6 b7ee335fe4a6 "
    "1ce586a6d4f8 8641dd04a931 8641dd04a931 9304108ef4b4 17869717fc82 41f003d04c8f 86e7fe1530b5 "
    "dc97e6d031f6 628db1761174";
// sinov-db create --demo --indexed
const std::string kCreatedDemoIndexed =
    "4e998fb1240d ab3a7092ac56 d7a0a540a217 d24891751248 0a931599d89f b5e1a6977956 b1e280e86fd1 "
    "f8193f2db98d fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "8333af7db5a8 5b1432a5ea16 d122616d598c f59ef5294034 5d96db92d449 1ebda6c7538b 4b2af94465ca "
    "c386b0711238 78782f1b2a2a c7904e9a3fdf c7904e9a3fdf c7904e9a3fdf abdd5c1cd3aa 319093456d4d "
    "6513ce7d4004 5fc99c67e249 41aab3dc684b 38af82cf6ce3 5945b21f204c b7ee335fe4a6 b7ee335fe4a6 "
    "0456c18a050f 8641dd04a931 ea4f6faca7fa 2e34cee91569 2e34cee91569 91b66480e2b6 86e7fe1530b5 "
    "86e7fe1530b5 985c42f973b2 af78601b8a68 67004e34a52e 15adf4cf7f4e dc97e6d031f6 38bc9caa7853";
// The four tables alone (sinov::applicationTables()), as the tests and benchmarks make them.
const std::string kFourTables =
    "4e998fb1240d 5f2c839440d0 4d76ed63b45e d24891751248 032aa6d90eb4 ccb8c8f414cb c60b88c58a3c "
    "26570c522a1d fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "a62679d4d5ac 5fa6b976e352 aebe6d0d9323 73b4a482d5e9 a2f777c9a55e c142297f85f0 4bd9af4e24eb "
    "2921f0b2abeb d6f4e45f793d";
// sinov-db upgrade on that file
const std::string kUpgraded =
    "4e998fb1240d 991cd36482aa d7a0a540a217 d24891751248 0a931599d89f 336b9f977570 b1e280e86fd1 "
    "d91d9d70fdb0 fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "9b5e4d30a714 aa5be9d4a3e5 aebe6d0d9323 73b4a482d5e9 a2f777c9a55e c142297f85f0 4bd9af4e24eb "
    "2921f0b2abeb d6f4e45f793d 602020d61789 df108aecee2e 863ff0cb851c 989c2e9b493b 319093456d4d "
    "003b493777ff 5fc99c67e249 5fc99c67e249 47bf78a3b9aa 45cf1e164891 8d6de050f182 0d0aabfd3551 "
    "0d0aabfd3551 7d5439fb2f40 d2bb5c3460b3 d2bb5c3460b3 d5b93a112014 ed71b83f02a7 82f90c7f538d "
    "feeea55bbd8f";
// sinov-db copy of a file made by create --demo
const std::string kCopied =
    "4e998fb1240d 56d42d8a2030 d7a0a540a217 d24891751248 0a931599d89f 421fdc27f179 b1e280e86fd1 "
    "1051045bdcd2 fa8daf09a66b 9afb65502267 6eba9fc81555 ea8f72dcc0f2 ea8f72dcc0f2 ea8f72dcc0f2 "
    "f1bbd8a19cef 3fdefd644e5b ed99a8640170 c363b465821f 71f3a09323d5 19e1bd42a826 4bd9af4e24eb "
    "2921f0b2abeb d6f4e45f793d 7f6b4612e2e0 863ff0cb851c 7218cab79fba 82e413368d6a e93fb0d22a43 "
    "8a9e26df1277 8a9e26df1277 d5fd747a074c 38af82cf6ce3 c3838d148586 b7ee335fe4a6 b7ee335fe4a6 "
    "1ce586a6d4f8 8641dd04a931 8641dd04a931 9304108ef4b4 17869717fc82 41f003d04c8f 86e7fe1530b5 "
    "dc97e6d031f6 628db1761174";

}  // namespace

TEST(CreatedFiles, CreateInEachFormMakesTheRecordedFile) {
    TempDir dir;
    struct Case {
        std::vector<std::string> options;
        // A reference is enough, as the recorded strings are constants of the whole file and
        // outlive the cases.
        const std::string& pages;
    };
    const Case cases[] = {
        {{}, kCreated},
        {{"--indexed"}, kCreatedIndexed},
        {{"--demo"}, kCreatedDemo},
        {{"--indexed", "--demo"}, kCreatedDemoIndexed},
    };
    int n = 0;
    for (const Case& k : cases) {
        // Each case gets its own name, created1.mdb to created4.mdb, so none of them meets a file
        // an earlier one left in the shared directory.
        auto file = dir / ("created" + std::to_string(++n) + ".mdb");
        std::vector<std::string> args = {"create", file.string()};
        args.insert(args.end(), k.options.begin(), k.options.end());
        // Names the command line in any failure of this round, including those raised inside
        // expectPages, which knows only the file's name.
        SCOPED_TRACE(::testing::PrintToString(args));
        Outcome r = sinovDb(dir, args);
        // A failed command ends the whole test, so the cases after it are not run; a difference in
        // pages lets them go on.
        ASSERT_EQ(r.status, 0) << r.err;
        expectPages(file, k.pages);
    }
}

TEST(CreatedFiles, UpgradeAndCopyMakeTheRecordedFiles) {
    TempDir dir;
    auto four = dir / "four.mdb";
    // Made by the engine directly, without the tool. The returned database is not kept, so it is
    // gone by the end of this statement, before the file is read back.
    jet::Database::create(four, sinov::applicationTables());
    // The starting file is checked first, so that a difference after the upgrade can be told from
    // one that was there before it.
    expectPages(four, kFourTables);

    Outcome r = sinovDb(dir, {"upgrade", four.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report comes on the error stream even on success. It is compared whole, so the eight
    // tables must be added in this order and nothing else may be printed.
    EXPECT_EQ(r.err,
              "added table sinov_options\nadded table sinov_attempts\n"
              "added table sinov_answers\nadded table sinov_pictures\n"
              "added table sinov_classes\nadded table sinov_members\n"
              "added table sinov_grading\nadded table sinov_grades\n");
    // The upgrade works in place, so the same path is read again, now grown from 23 recorded pages
    // to 43. That is one more than a file made by create has, which is why the upgraded form has a
    // list of its own.
    expectPages(four, kUpgraded);

    auto demo = dir / "demo.mdb", copied = dir / "copied.mdb";
    // Only the exit status matters here; the pages of a file made with these options are checked
    // in the test above.
    ASSERT_EQ(sinovDb(dir, {"create", demo.string(), "--demo"}).status, 0);
    r = sinovDb(dir, {"copy", demo.string(), copied.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The recorded copy equals kCreatedDemo hash for hash: copying a new demo file is expected to
    // give the same pages in the same order, apart from the zeroed times.
    expectPages(copied, kCopied);
}
