// Text keys in the General sort order: every published vector, the code table unit by unit,
// and one case for each rule of the encoding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "jet/general_sort.h"
#include "support/sort_vectors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::detail::hexBytes;

Bytes key(std::u16string_view text, bool ascending = true) {
    Bytes out;
    jet::appendGeneralTextKey(out, text, ascending);
    return out;
}

std::string hex(const Bytes& b) {
    std::ostringstream s;
    for (auto x : b) s << "0123456789abcdef"[x >> 4] << "0123456789abcdef"[x & 15];
    return s.str();
}

std::string unitsOf(std::u16string_view s) {
    std::ostringstream o;
    for (char16_t c : s) o << std::hex << static_cast<unsigned>(c) << ' ';
    return o.str();
}

TEST(GeneralSort, EveryVectorInBothDirections) {
    auto dir = testing_support::generalSortDir();
    if (dir.empty()) GTEST_SKIP() << "the General sort order's vectors are not here";
    auto vectors = testing_support::readSortVectors(dir / "vectors.jsonl");
    ASSERT_EQ(vectors.size(), 12000u);
    int wrong = 0;
    for (const auto& v : vectors) {
        Bytes asc = key(v.text, true), desc = key(v.text, false);
        if (asc == v.asc && desc == v.desc) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << "text [" << unitsOf(v.text) << "]\n  asc  " << hex(asc) << "\n  want "
                          << hex(v.asc) << "\n  desc " << hex(desc) << "\n  want " << hex(v.desc);
    }
    EXPECT_EQ(wrong, 0);
}

// The compiled table against the published one, unit by unit, through the key of the unit
// alone; catches a run the generator merged wrongly even where no vector uses the unit.
TEST(GeneralSort, EveryUnitMatchesTheCodeTable) {
    auto dir = testing_support::generalSortDir();
    if (dir.empty()) GTEST_SKIP() << "the General sort order's code table is not here";
    std::ifstream in(dir / "codes.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int units = 0, wrong = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string unit, kind, inl, extra, unprintable, modifier, flag;
        std::getline(f, unit, '\t');
        std::getline(f, kind, '\t');
        std::getline(f, inl, '\t');
        std::getline(f, extra, '\t');
        std::getline(f, unprintable, '\t');
        std::getline(f, modifier, '\t');
        std::getline(f, flag, '\t');
        auto bytes = [](const std::string& h) { return h == "-" ? Bytes{} : hexBytes(h); };
        char16_t u = static_cast<char16_t>(std::stoul(unit, nullptr, 16));
        ++units;
        if (u == u' ') continue;  // a trailing space is dropped
        // What a text of this one unit encodes to.
        Bytes want{0x7F};
        Bytes in = bytes(inl), ex = bytes(extra);
        want.insert(want.end(), in.begin(), in.end());
        want.push_back(0x01);
        Bytes accents = kind == "modifier" ? bytes(modifier) : ex;
        while (!accents.empty() && accents.back() <= 2) accents.pop_back();
        want.insert(want.end(), accents.begin(), accents.end());
        if (kind == "flagged") {
            for (int b : {0x01, 0x01}) want.push_back(static_cast<std::uint8_t>(b));
            if (flag == "2") want.push_back(0xA0);
            for (int b : {0xFF, 0x02, 0x80, 0xFF, 0x80})
                want.push_back(static_cast<std::uint8_t>(b));
        } else if (kind == "unprintable") {
            for (int b : {0x01, 0x01, 0x01, 0x80, 0x07, 0x06})
                want.push_back(static_cast<std::uint8_t>(b));
            Bytes up = bytes(unprintable);
            want.insert(want.end(), up.begin(), up.end());
        }
        want.push_back(0x00);
        Bytes got = key(std::u16string(1, u));
        if (got != want && ++wrong <= 5)
            ADD_FAILURE() << "unit " << unit << " (" << kind << "): " << hex(got) << ", table says "
                          << hex(want);
    }
    EXPECT_EQ(units, 0x10000 - 0x800);
    EXPECT_EQ(wrong, 0);
}

// One case per rule, with the keys Access gives (from the published vectors where they hold
// such a case).
TEST(GeneralSort, Rules) {
    struct Case {
        const char* rule;
        std::u16string text;
        const char* asc;
        const char* desc;  // nullptr: not checked
    } cases[] = {
        {"plain letters and digits", u"row1",
         "7f69647338"
         "0100",
         nullptr},
        {"letter case does not enter the key", u"ROW1",
         "7f69647338"
         "0100",
         nullptr},
        {"a modifier adds to the padding after a plain letter", u"O\u02BBzbek",
         "7f6478"
         "4c515c"
         "014700",
         nullptr},
        {"a combining mark after a plain letter", u" A\u0308", "7f074a01021300",
         "80f8b5fefdecff00"},
        {"an unprintable first (the hyphen)", u"-1",
         "7f3801010101800706"
         "8200",
         nullptr},
        {"an unprintable after an accent", u"&\u039F+\u0271\u207B",
         "7f12791a2c6001020202430101018017068200", "80ed86e5d39ffefdfdfdbcfefefe7fe8f97dff00"},
        {"kana flags packed three to a byte", u"\u3041\u3041\u3041\u3041",
         "7f7f027f027f027f02"
         "010101aaa0ff0280ff8000",
         nullptr},
        {"trailing flags 3 dropped", u"\u3041\u3042\u3043\u3044",
         "7f7f027f027f037f03"
         "010101aeff0280ff8000",
         nullptr},
        {"a flag part before an unprintable part", u" c\uFF6E", "7f074d7f3e010101a0ff0280ff8000",
         "80f8b280c1fefefe5f00fd7f007fff00"},
        {"a lone low surrogate", u" \xDF36", "7f07b83601023f00", "80f847c9fefdc0ff00"},
        {"empty text is a value", u"", "7f0100", "80feff00"},
        {"trailing spaces dropped", u"row1   ",
         "7f69647338"
         "0100",
         nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(key(c.text, true)), c.asc) << c.rule;
        if (c.desc) {
            EXPECT_EQ(hex(key(c.text, false)), c.desc) << c.rule;
        }
    }
}

TEST(GeneralSort, TheCutAt255Units) {
    std::u16string base(254, u'a');
    // Unit 256 on does not count; a space at the cut is then trailing.
    EXPECT_EQ(key(base + u"bz"), key(base + u"b"));
    EXPECT_NE(key(base + u"b"), key(base));
    EXPECT_EQ(key(base + u" z"), key(base));
    EXPECT_EQ(key(std::u16string(255, u'a'), false), key(std::u16string(300, u'a'), false));
    // A paired surrogate split by the cut keeps its high half alone.
    EXPECT_EQ(key(base + u"\U0001F600"), key(base + u"\xD83D"));
}

TEST(GeneralSort, OnlyTheGeneralOrderIsComputed) {
    EXPECT_TRUE(jet::isGeneralSortOrder(0x0409, 0));
    EXPECT_FALSE(jet::isGeneralSortOrder(0x041D, 0));  // Swedish/Finnish
    EXPECT_FALSE(jet::isGeneralSortOrder(0x0409, 1));  // Access 2010's General
}

}  // namespace
