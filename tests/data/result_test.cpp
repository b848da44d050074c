// ColumnCells: the packed cells of a held result, read back as values and, for text, in place,
// while rows are added, changed and removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/result.h"

namespace {

// The text a held value reads as in place; a null reads as empty text.
std::u16string_view expectedText(const jet::Value& v) {
    if (auto s = std::get_if<std::u16string>(&v)) return *s;
    return {};
}

void expectCells(const data::ColumnCells& cells, const std::vector<jet::Value>& model) {
    ASSERT_EQ(cells.size(), model.size());
    for (std::size_t r = 0; r < model.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(cells.isNull(r), jet::isNull(model[r]));
        EXPECT_EQ(cells.get(r), model[r]);
        EXPECT_EQ(cells.text(r), expectedText(model[r]));
    }
}

TEST(ColumnCells, TextReadInPlaceFollowsEveryAddChangeAndRemoval) {
    for (jet::ColumnType type : {jet::ColumnType::Text, jet::ColumnType::Memo}) {
        SCOPED_TRACE(static_cast<int>(type));
        data::ColumnCells cells(type);
        std::vector<jet::Value> model = {
            std::u16string(u"Ali"),        std::u16string(),       jet::Value{},
            std::u16string(u"Ёлка Қўқон"), std::u16string(u"😀 a"), std::u16string(u"café"),
            std::u16string(u"\uFEFFbom"),  jet::Value{},           std::u16string(u"oxirgi qator"),
        };
        for (const auto& v : model) cells.push(v);
        expectCells(cells, model);

        // Longer, shorter, to and from null: every later row's text must stay where it was.
        const std::vector<std::pair<std::size_t, jet::Value>> changes = {
            {0, std::u16string(u"Aliyev Vali")}, {3, std::u16string(u"Ё")}, {1, jet::Value{}},
            {2, std::u16string(u"endi bor")},    {8, std::u16string()},
        };
        for (const auto& [row, value] : changes) {
            cells.set(row, value);
            model[row] = value;
            expectCells(cells, model);
        }
        for (std::size_t row : {std::size_t{4}, std::size_t{0}, std::size_t{6}}) {
            cells.erase(row);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(row));
            expectCells(cells, model);
        }
        cells.shrink();
        expectCells(cells, model);
    }
}

TEST(ColumnCells, WholeNumbersAndOtherValuesKeepTheirNulls) {
    data::ColumnCells whole(jet::ColumnType::Long);
    data::ColumnCells other(jet::ColumnType::Double);
    const std::vector<jet::Value> wholes = {std::int64_t{-2147483647 - 1}, jet::Value{},
                                            std::int64_t{0}, std::int64_t{2147483647}};
    const std::vector<jet::Value> others = {2.5, jet::Value{}, -0.0};
    for (const auto& v : wholes) whole.push(v);
    for (const auto& v : others) other.push(v);
    for (std::size_t r = 0; r < wholes.size(); ++r) {
        EXPECT_EQ(whole.get(r), wholes[r]) << r;
        EXPECT_EQ(whole.isNull(r), jet::isNull(wholes[r])) << r;
    }
    for (std::size_t r = 0; r < others.size(); ++r) {
        EXPECT_EQ(other.get(r), others[r]) << r;
        EXPECT_EQ(other.isNull(r), jet::isNull(others[r])) << r;
    }
}

}  // namespace
