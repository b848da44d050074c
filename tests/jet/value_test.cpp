// Value forms: exact decimals and currency, dates around and before the epoch, stored text.
#include <gtest/gtest.h>

#include "jet/text.h"
#include "jet/value.h"

TEST(ValueText, CurrencyAndDecimalStayExact) {
    struct Case {
        jet::Value value;
        std::string text;
    } cases[] = {
        {jet::Currency{35000}, "3.5000"},
        {jet::Currency{-1}, "-0.0001"},
        {jet::Currency{0}, "0.0000"},
        {jet::Currency{INT64_MIN}, "-922337203685477.5808"},
        {jet::Decimal{true, 970097, 4}, "-97.0097"},
        {jet::Decimal{false, 5, 3}, "0.005"},
        {jet::Decimal{true, 0, 2}, "0.00"},
        {jet::Decimal{false, static_cast<jet::uint128>(-1), 0},
         "340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases) {
        if (auto* cur = std::get_if<jet::Currency>(&c.value))
            EXPECT_EQ(jet::formatCurrency(*cur), c.text);
        else
            EXPECT_EQ(jet::formatDecimal(std::get<jet::Decimal>(c.value)), c.text);
    }
}

TEST(ValueText, DatesAsJetStoresThem) {
    struct Case {
        double days;
        std::string text;
    } cases[] = {
        {0, "1899-12-30T00:00:00"},
        {2.5, "1900-01-01T12:00:00"},
        {-497.25, "1898-08-20T06:00:00"},  // fraction is the time of day, even below zero
        {-1.5, "1899-12-29T12:00:00"},
        {36526.0, "2000-01-01T00:00:00"},
        {2958465.0, "9999-12-31T00:00:00"},
        {-657434.0, "0100-01-01T00:00:00"},
        {1.0 / 86400 * 19.9999999, "1899-12-30T00:00:20"},  // rounds, never 19.999
        {0.25 + 0.5 / 86400000 * 3, "1899-12-30T06:00:00.002"},
        {0.99999999999, "1899-12-31T00:00:00"},  // rounding carries into the next day
    };
    for (const auto& c : cases) EXPECT_EQ(jet::formatDateTime({c.days}), c.text) << c.days;
}

TEST(ValueText, GuidInRegistryForm) {
    jet::Guid g;
    for (int i = 0; i < 16; ++i)
        g.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(jet::formatGuid(g), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
}

TEST(StoredText, PlainAndCompressedForms) {
    using B = std::vector<std::uint8_t>;
    struct Case {
        B stored;
        std::u16string text;
    } cases[] = {
        {{}, u""},
        {{'a', 0, 'b', 0}, u"ab"},
        {{0xFF, 0xFE, 0xE4, 0xE4, 'k'}, u"ääk"},
        // A zero byte switches to two-byte units and back.
        {{0xFF, 0xFE, 'a', 0x00, 0x1C, 0x04, 0x00, 'b'}, u"aМb"},
        {{0xFF, 0xFE}, u""},
        {{0xFF, 0xFE, 'O', 'n', 'a', ' ', 't'}, u"Ona t"},
        {{0xFF, 0xFE, 'a', 0x00, 0x1C}, u"a"},  // a cut-off unit is dropped, not over-read
        // Surrogates: a pair, then unpaired halves before ASCII and at the end.
        {{0x3D, 0xD8, 0x00, 0xDE, 'x', 0}, u"\U0001F600x"},
        {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'a', 'b', 0x00, 0x01, 0xDC},
         std::u16string{0xD83D, u'a', u'b', 0xDC01}},
        {{0x3D, 0xD8}, std::u16string(1, char16_t(0xD83D))},
    };
    for (const auto& c : cases) {
        jet::Bytes stored(c.stored.data(), c.stored.size());
        EXPECT_EQ(jet::decodeText(stored), c.text);
        // Export's direct path gives the bytes the two-step one gives.
        std::string direct(3 * stored.size() + 3, '\0');
        direct.resize(
            static_cast<std::size_t>(jet::writeTextUtf8(direct.data(), stored) - direct.data()));
        EXPECT_EQ(direct, jet::toUtf8(c.text));
        // Decoding onto held text adds exactly the value.
        std::u16string held = u"pre";
        jet::appendText(held, stored);
        EXPECT_EQ(held, u"pre" + c.text);
    }
    const std::uint8_t ascii[] = {0xFF, 0xFE, 'O', 'n', 'a'};
    EXPECT_EQ(jet::decodeText(jet::Bytes(ascii, sizeof ascii)), u"Ona");
}

TEST(StoredText, Utf8RoundTripAndCaseFolding) {
    std::u16string s = u"Oʻzbekiston 😀 Мир";
    EXPECT_EQ(jet::fromUtf8(jet::toUtf8(s)), s);
    EXPECT_EQ(jet::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(jet::fromUtf8("\xC3"), u"\uFFFD");
    EXPECT_TRUE(jet::equalsIgnoreCase(u"MyTable", u"mytable"));
    EXPECT_TRUE(jet::equalsIgnoreCase(u"ÄÖÜ", u"äöü"));
    EXPECT_TRUE(jet::equalsIgnoreCase(u"МИР", u"мир"));
    EXPECT_TRUE(jet::equalsIgnoreCase(u"ҚҒЎҲ", u"қғўҳ"));
    EXPECT_FALSE(jet::equalsIgnoreCase(u"tema", u"temas"));
    EXPECT_FALSE(jet::equalsIgnoreCase(u"a", u"b"));
}
