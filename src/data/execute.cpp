#include "data/execute.h"

#include <algorithm>
#include <unordered_map>

#include "data/binder.h"
#include "data/jet_provider.h"
#include "data/text_rule.h"
#include "data/values.h"
#include "jet/database.h"

namespace data {

namespace {

class Runner {
public:
    Runner(const jet::Database& db, Binding binding) : db_(db), b_(std::move(binding)) {}

    std::unique_ptr<Result> run() {
        auto result = b_.newResult();
        // A null equals nothing: the columns alone, without reading a row (how a table is
        // opened for appending only).
        if (b_.where.column && jet::isNull(b_.key)) return result;
        if (b_.tables.size() == 2)
            join(*result);
        else
            scan(*result);
        result->shrink();
        return result;
    }

private:
    bool accepts(int source, const jet::RowCursor& rows) const {
        if (b_.where.source != source) return true;
        return valueMatches(rows.value(*b_.where.column), b_.key, false);
    }

    void scan(Result& result) {
        jet::RowCursor rows(db_, b_.tables[0]);
        if (!b_.where.column) result.reserve(b_.tables[0]->rowCount);
        while (rows.next()) {
            if (!accepts(0, rows)) continue;
            for (std::size_t i = 0; i < b_.columns.size(); ++i)
                result.cells(i).push(rows.row(), *b_.columns[i].column);
            result.endRow(rowIdOf(rows.rowId()));
        }
    }

    // Rows of the joined table by their join key: whole numbers in a table indexed by the key
    // when the keys are dense (counters are), else hashed; text folded by the Jet rule.
    class Keys {
    public:
        static constexpr std::uint32_t kNone = 0xFFFFFFFF;

        // `keys` are the non-null keys of rows 0..n-1; next() then walks each chain in row order.
        Keys(bool text, const std::vector<jet::Value>& keys)
            : text_(text), next_(keys.size(), kNone) {
            if (!text_ && !keys.empty()) {
                auto [lo, hi] =
                    std::minmax_element(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                        return std::get<std::int64_t>(a) < std::get<std::int64_t>(b);
                    });
                min_ = std::get<std::int64_t>(*lo);
                std::int64_t span = std::get<std::int64_t>(*hi) - min_;
                if (span >= 0 && static_cast<std::uint64_t>(span) < 4 * keys.size() + 1024)
                    dense_.assign(static_cast<std::size_t>(span) + 1, kNone);
            }
            for (std::size_t r = keys.size(); r-- > 0;) {  // backwards, so chains end up in order
                std::uint32_t& head = slot(keys[r]);
                next_[r] = head;
                head = static_cast<std::uint32_t>(r);
            }
        }

        std::uint32_t first(const jet::Value& v) const {
            if (jet::isNull(v)) return kNone;
            if (text_) {
                auto it = folded_.find(jetTextKey(QStringView(std::get<std::u16string>(v))));
                return it == folded_.end() ? kNone : it->second;
            }
            std::int64_t k = std::get<std::int64_t>(v);
            if (!dense_.empty()) {
                std::uint64_t at = static_cast<std::uint64_t>(k - min_);
                return k < min_ || at >= dense_.size() ? kNone
                                                       : dense_[static_cast<std::size_t>(at)];
            }
            auto it = whole_.find(k);
            return it == whole_.end() ? kNone : it->second;
        }
        std::uint32_t next(std::uint32_t row) const { return next_[row]; }

    private:
        std::uint32_t& slot(const jet::Value& v) {
            if (text_)
                return folded_
                    .try_emplace(jetTextKey(QStringView(std::get<std::u16string>(v))), kNone)
                    .first->second;
            std::int64_t k = std::get<std::int64_t>(v);
            if (!dense_.empty()) return dense_[static_cast<std::size_t>(k - min_)];
            return whole_.try_emplace(k, kNone).first->second;
        }

        bool text_;
        std::vector<std::uint32_t> next_;
        std::int64_t min_ = 0;
        std::vector<std::uint32_t> dense_;
        std::unordered_map<std::int64_t, std::uint32_t> whole_;
        std::unordered_map<QString, std::uint32_t> folded_;
    };

    void join(Result& result) {
        const BoundColumn& leftKey = b_.keys[0];
        const BoundColumn& rightKey = b_.keys[1];

        // The joined table's rows with a key, read once; the result refers to them by number.
        std::vector<std::size_t> rightColumns, leftColumns;
        for (std::size_t i = 0; i < b_.columns.size(); ++i)
            (b_.columns[i].source == 1 ? rightColumns : leftColumns).push_back(i);
        std::vector<ColumnCells> right;
        for (std::size_t i : rightColumns) right.emplace_back(b_.columns[i].column->type);
        std::vector<jet::Value> rightKeys;
        {
            jet::RowCursor rows(db_, b_.tables[1]);
            while (rows.next()) {
                if (!accepts(1, rows)) continue;
                jet::Value k = rows.value(*rightKey.column);
                if (jet::isNull(k)) continue;
                rightKeys.push_back(std::move(k));
                for (std::size_t j = 0; j < rightColumns.size(); ++j)
                    right[j].push(rows.row(), *b_.columns[rightColumns[j]].column);
            }
        }
        const Keys keys(b_.textKeys, rightKeys);
        rightKeys = {};
        result.setJoined(std::move(right));

        result.reserve(b_.tables[0]->rowCount);  // most rows find their partner
        jet::RowCursor rows(db_, b_.tables[0]);
        while (rows.next()) {
            if (!accepts(0, rows)) continue;
            // Each match takes the row's cells from the row itself: one match is the rule, and
            // the row is still at hand for the rare second.
            for (std::uint32_t r = keys.first(rows.value(*leftKey.column)); r != Keys::kNone;
                 r = keys.next(r)) {
                for (std::size_t j : leftColumns)
                    result.cells(j).push(rows.row(), *b_.columns[j].column);
                result.endJoinedRow(r);
            }
        }
    }

    const jet::Database& db_;
    const Binding b_;
};

}  // namespace

std::unique_ptr<Result> execute(const jet::Database& db, const Statement& statement,
                                const QVariant& parameter) {
    auto find = [&db](const QString& name) -> std::shared_ptr<const jet::TableDef> {
        const std::u16string table = name.toStdU16String();
        return db.hasTable(table) ? db.table(table) : nullptr;
    };
    return Runner(db, bindStatement(statement, parameter, find, "in the file")).run();
}

}  // namespace data
