/*
 * Decides whether a file is a database this engine can read and decodes the header fields from
 * page 0. Signature, version and length are checked first, on bytes as stored; then the mask is
 * taken off a copy of the page and the remaining fields are read. Refusals are exceptions:
 * UnsupportedError for a kind of file not handled, CorruptError for an impossible length. A Header
 * that is returned therefore has version 1, a zero database key and no password.
 */
#include "header.h"

#include <array>
#include <cstring>
#include <string>

#include "bytes.h"
#include "error.h"

namespace jet {

namespace {

// The masked region runs from 0x18 to 0x97, so the signature and the version byte at 0x14 can be
// read without unmasking.
constexpr std::size_t kMaskStart = 0x18;
constexpr std::size_t kMaskLength = 128;

// RC4 key stream for the fixed key 0x6B39DAC7 (little-endian bytes); Jet masks the
// header region with it.
std::array<std::uint8_t, kMaskLength> headerMask() {
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    // Key scheduling only swaps entries, so `s` stays a permutation of 0 to 255.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::array<std::uint8_t, kMaskLength> out{};
    for (std::size_t n = 0, i = 0, j = 0; n < kMaskLength; ++n) {
        // RC4 steps `i` before its first use, and the swap comes before the output byte is picked;
        // another order gives a different stream.
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

}  // namespace

// XOR undoes itself, so the same call masks and unmasks, and a second call restores the page. The
// mask is computed once, on first use.
void toggleHeaderMask(Page& page0) {
    static const auto mask = headerMask();
    for (std::size_t i = 0; i < kMaskLength; ++i) page0[kMaskStart + i] ^= mask[i];
}

Header readHeader(const PageFile& file) {
    const std::string& name = file.name();
    if (file.size() == 0) throw UnsupportedError(name + ": file is empty, not an Access database");
    Page page{};
    file.readHead(page);

    static const std::uint8_t magic[4] = {0x00, 0x01, 0x00, 0x00};
    const char* engine = reinterpret_cast<const char*>(page.data() + 4);
    // Sixteen bytes take in the 15 characters and the terminating zero, so a longer name with the
    // same beginning does not match.
    bool jet = std::memcmp(engine, "Standard Jet DB", 16) == 0;
    bool ace = std::memcmp(engine, "Standard ACE DB", 16) == 0;
    bool msisam = std::memcmp(engine, "MSISAM Database", 16) == 0;
    if (std::memcmp(page.data(), magic, 4) != 0 || !(jet || ace || msisam))
        throw UnsupportedError(name + ": not an Access database");
    if (msisam)
        throw UnsupportedError(name +
                               ": is an MSISAM (Microsoft Works) database, not an Access "
                               "database");

    Header h;
    h.version = page[0x14];
    if (h.version == 0x00)
        throw UnsupportedError(name +
                               " is an Access 97 database; only Access 2000–2003 (.mdb, Jet 4) "
                               "files are supported");
    if (h.version >= 0x02 || ace)
        throw UnsupportedError(name +
                               " is an Access 2007 or later (.accdb, ACE) database; only Access "
                               "2000–2003 (.mdb, Jet 4) files are supported");
    if (h.version != 0x01)
        throw UnsupportedError(name + ": unknown Access file version " + std::to_string(h.version));
    // Tested after the signature, so that a foreign file of odd length is called foreign, not
    // damaged. 12288 bytes make three pages; 12289 are refused.
    if (file.size() % kPageSize != 0)
        throw CorruptError(name + ": damaged database: its length (" + std::to_string(file.size()) +
                           " bytes) is not a whole number of 4096-byte pages; the file is "
                           "truncated or damaged");
    // The catalog's definition is on page 2, so pages 0 to 2 must exist.
    if (file.pageCount() < 3)
        throw CorruptError(name + ": damaged database: too short (" +
                           std::to_string(file.pageCount()) + " pages) to hold a catalog");

    // Changes the local copy only. The offsets read below lie inside the masked region and mean
    // nothing before this step.
    toggleHeaderMask(page);
    h.codePage = le16(page.data() + 0x3C);
    h.databaseKey = le32(page.data() + 0x3E);
    h.sortOrderLcid = le16(page.data() + 0x6E);
    h.sortOrderVersion = page[0x71];
    h.creationDate = leDouble(page.data() + 0x72);
    if (h.databaseKey != 0)
        throw UnsupportedError(name +
                               ": the database is encrypted (encoded pages); decrypt it in "
                               "Access first");

    // The password field is XORed with the creation date truncated to 32 bits.
    double created = h.creationDate;
    std::int32_t m = 0;
    // Converting a double outside the int32 range is undefined in C++. Such a date, or a NaN,
    // which fails both comparisons, leaves the mask at zero.
    if (created > -2147483648.0 && created < 2147483648.0) m = static_cast<std::int32_t>(created);
    std::uint8_t mask[4];
    std::uint32_t um = static_cast<std::uint32_t>(m);
    // Low byte first: a date of 38000.75 is cut to 38000, or 0x9470, and gives the mask 70 94 00
    // 00.
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<std::uint8_t>(um >> (8 * i));
    // An all-zero field is also an empty password (written unmasked by some tools).
    bool rawZero = true, decodedZero = true;
    // The four mask bytes repeat ten times over the 40-byte field. With the date above, a field of
    // 70 94 00 00 repeated decodes to zeros and counts as no password.
    for (std::size_t i = 0; i < 40; ++i) {
        if (page[0x42 + i] != 0) rawZero = false;
        if ((page[0x42 + i] ^ mask[i % 4]) != 0) decodedZero = false;
    }
    h.hasPassword = !rawZero && !decodedZero;
    if (h.hasPassword)
        throw UnsupportedError(name +
                               ": the database has a password; remove it in Access "
                               "(Tools, Security, Unset Database Password) to use it here");
    return h;
}

}  // namespace jet
