#include "data/execute.h"

#include <algorithm>
#include <unordered_map>

#include "data/error.h"
#include "data/jet_provider.h"
#include "data/text_rule.h"
#include "data/values.h"
#include "jet/database.h"
#include "jet/text.h"

namespace data {

namespace {

struct Bound {
    int source = 0;
    const jet::Column* column = nullptr;
    std::size_t index = 0;  // in the definition's columns
};

bool isWhole(jet::ColumnType t) {
    return t == jet::ColumnType::Byte || t == jet::ColumnType::Integer ||
           t == jet::ColumnType::Long;
}
bool isText(jet::ColumnType t) {
    return t == jet::ColumnType::Text || t == jet::ColumnType::Memo;
}

QString q(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

class Runner {
public:
    Runner(const jet::Database& db, const Statement& st) : db_(db), st_(st) {
        defs_.push_back(db.table(st.table.toStdU16String()));
        if (st.join) {
            defs_.push_back(db.table(st.join->table.toStdU16String()));
            if (defs_[0]->page == defs_[1]->page)
                fail(QStringLiteral("a table joined with itself is not supported"));
        }
    }

    std::unique_ptr<Result> run(const QVariant& parameter) {
        bindColumns();
        if (st_.where) {
            where_ = bind(st_.where->column);
            try {
                key_ = valueFor(parameter, where_.column->type, q(where_.column->name));
            } catch (const ConversionError& e) {
                fail(QStringLiteral("parameter :%1: %2")
                         .arg(st_.where->parameter, QString::fromStdString(e.what())));
            }
            if (where_.column->type == jet::ColumnType::Single)
                if (auto d = std::get_if<double>(&key_)) key_ = static_cast<float>(*d);
        }
        auto result = std::make_unique<Result>(columns_, !st_.join);
        // A null equals nothing: the columns alone, without reading a row (how a table is
        // opened for appending only).
        if (st_.where && jet::isNull(key_)) return result;
        if (st_.join)
            join(*result);
        else
            scan(*result);
        result->shrink();
        return result;
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        throw StatementError(
            QStringLiteral("cannot run \"%1\": %2").arg(st_.text, why).toStdString());
    }

    Bound find(int source, const QString& name) const {
        const auto& def = *defs_[static_cast<std::size_t>(source)];
        const jet::Column* c = def.findColumn(name.toStdU16String());
        if (!c) return {};
        return {source, c, static_cast<std::size_t>(c - def.columns.data())};
    }

    Bound bind(const ColumnRef& ref) const {
        if (!ref.table.isEmpty()) {
            for (int s = 0; s < static_cast<int>(defs_.size()); ++s)
                if (jet::equalsIgnoreCase(defs_[static_cast<std::size_t>(s)]->name,
                                          ref.table.toStdU16String())) {
                    Bound b = find(s, ref.column);
                    if (!b.column)
                        fail(QStringLiteral("table %1 has no column %2")
                                 .arg(q(defs_[static_cast<std::size_t>(s)]->name), ref.column));
                    return b;
                }
            fail(QStringLiteral("%1 names table %2, which the statement does not read")
                     .arg(ref.text(), ref.table));
        }
        Bound found;
        for (int s = 0; s < static_cast<int>(defs_.size()); ++s) {
            Bound b = find(s, ref.column);
            if (!b.column) continue;
            if (found.column)
                fail(QStringLiteral("column %1 is in both tables; write it as %2.%1 or %3.%1")
                         .arg(ref.column, q(defs_[0]->name), q(defs_[1]->name)));
            found = b;
        }
        if (!found.column) {
            if (defs_.size() == 1)
                fail(
                    QStringLiteral("table %1 has no column %2").arg(q(defs_[0]->name), ref.column));
            fail(QStringLiteral("neither table %1 nor table %2 has a column %3")
                     .arg(q(defs_[0]->name), q(defs_[1]->name), ref.column));
        }
        return found;
    }

    void bindColumns() {
        if (st_.columns.empty()) {
            for (int s = 0; s < static_cast<int>(defs_.size()); ++s)
                for (std::size_t i = 0; i < defs_[static_cast<std::size_t>(s)]->columns.size(); ++i)
                    bound_.push_back({s, &defs_[static_cast<std::size_t>(s)]->columns[i], i});
        } else {
            for (const auto& ref : st_.columns) {
                Bound b = bind(ref);
                for (const auto& other : bound_)
                    if (other.source == b.source && other.index == b.index)
                        fail(QStringLiteral("column %1 is listed twice").arg(ref.text()));
                bound_.push_back(b);
            }
        }
        for (const auto& b : bound_) {
            const auto& def = *defs_[static_cast<std::size_t>(b.source)];
            ResultColumn rc;
            rc.source = b.source;
            rc.table = q(def.name);
            rc.column = q(b.column->name);
            rc.name = rc.column;
            rc.type = b.column->type;
            rc.autoNumber = b.column->autoNumber() || b.column->guidAutoNumber();
            if (rc.type == jet::ColumnType::Text) rc.length = b.column->length / 2;
            for (const auto& other : bound_)
                if (&other != &b && jet::equalsIgnoreCase(other.column->name, b.column->name))
                    rc.name = rc.table + u'.' + rc.column;
            columns_.push_back(rc);
        }
    }

    bool accepts(int source, const jet::RowCursor& rows) const {
        if (!st_.where || where_.source != source) return true;
        return valueMatches(rows.value(*where_.column), key_, false);
    }

    void scan(Result& result) {
        jet::RowCursor rows(db_, defs_[0]);
        if (!st_.where) result.reserve(defs_[0]->rowCount);
        while (rows.next()) {
            if (!accepts(0, rows)) continue;
            for (std::size_t i = 0; i < bound_.size(); ++i)
                result.cells(i).push(rows.row(), *bound_[i].column);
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
        Bound a = bind(st_.join->left), b = bind(st_.join->right);
        if (a.source == b.source)
            fail(QStringLiteral("ON must compare a column of %1 with a column of %2")
                     .arg(q(defs_[0]->name), q(defs_[1]->name)));
        Bound leftKey = a.source == 0 ? a : b, rightKey = a.source == 0 ? b : a;
        bool textKeys = isText(leftKey.column->type) && isText(rightKey.column->type);
        if (!textKeys && (!isWhole(leftKey.column->type) || !isWhole(rightKey.column->type)))
            fail(QStringLiteral("cannot join %1 (%2) with %3 (%4)")
                     .arg(q(leftKey.column->name),
                          QString::fromStdString(jet::typeName(leftKey.column->type)),
                          q(rightKey.column->name),
                          QString::fromStdString(jet::typeName(rightKey.column->type))));

        // The joined table's rows with a key, read once; the result refers to them by number.
        std::vector<std::size_t> rightColumns, leftColumns;
        for (std::size_t i = 0; i < bound_.size(); ++i)
            (bound_[i].source == 1 ? rightColumns : leftColumns).push_back(i);
        std::vector<ColumnCells> right;
        for (std::size_t i : rightColumns) right.emplace_back(bound_[i].column->type);
        std::vector<jet::Value> rightKeys;
        {
            jet::RowCursor rows(db_, defs_[1]);
            while (rows.next()) {
                if (!accepts(1, rows)) continue;
                jet::Value k = rows.value(*rightKey.column);
                if (jet::isNull(k)) continue;
                rightKeys.push_back(std::move(k));
                for (std::size_t j = 0; j < rightColumns.size(); ++j)
                    right[j].push(rows.row(), *bound_[rightColumns[j]].column);
            }
        }
        const Keys keys(textKeys, rightKeys);
        rightKeys = {};
        result.setJoined(std::move(right));

        result.reserve(defs_[0]->rowCount);  // most rows find their partner
        jet::RowCursor rows(db_, defs_[0]);
        while (rows.next()) {
            if (!accepts(0, rows)) continue;
            // Each match takes the row's cells from the row itself: one match is the rule, and
            // the row is still at hand for the rare second.
            for (std::uint32_t r = keys.first(rows.value(*leftKey.column)); r != Keys::kNone;
                 r = keys.next(r)) {
                for (std::size_t j : leftColumns)
                    result.cells(j).push(rows.row(), *bound_[j].column);
                result.endJoinedRow(r);
            }
        }
    }

    const jet::Database& db_;
    const Statement& st_;
    std::vector<std::shared_ptr<const jet::TableDef>> defs_;
    std::vector<Bound> bound_;
    std::vector<ResultColumn> columns_;
    Bound where_;
    jet::Value key_;
};

}  // namespace

std::unique_ptr<Result> execute(const jet::Database& db, const Statement& statement,
                                const QVariant& parameter) {
    return Runner(db, statement).run(parameter);
}

}  // namespace data
