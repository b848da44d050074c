// The attempt tables made in a file for tests and benchmarks that need attempts and answers,
// and rows of the report's tests written into such a file.
#pragma once

#include <vector>

#include "data/own_tables.h"
#include "jet/create.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"

namespace testing_support {

// The attempt tables as the program makes them.
inline std::vector<jet::TableLayout> attemptTables() {
    return {*data::ownTableLayout(u"sinov_attempts"), *data::ownTableLayout(u"sinov_answers")};
}

inline void addAttemptTables(jet::Database& db) {
    jet::Write w(db);
    for (const auto& t : attemptTables()) w.createTable(t);
    w.commit();
}

}  // namespace testing_support

#include <map>

#include "report/rows.h"

namespace testing_support {

// Writes `rows` into a file that has the four tables and the attempt tables, keeping every
// id: counters are walked up to each id, the rows in the gaps added and removed again.
inline void writeReportRows(jet::Database& db, const report::Rows& r) {
    auto t = [](const std::string& s) { return jet::Value(jet::fromUtf8(s)); };
    auto n = [](std::int64_t v) { return jet::Value(v); };
    auto stamp = [](const std::optional<report::Stamp>& s) {
        return s ? jet::Value(jet::DateTime{report::serialOf(*s)}) : jet::Value{};
    };
    jet::Write w(db);
    for (const auto& topic : r.topics) w.insert(u"Tema", {t(topic)});
    auto byId = [&](const std::u16string& table, const auto& list, auto values, auto filler) {
        std::map<std::int64_t, const std::remove_reference_t<decltype(list[0])>*> ids;
        for (const auto& x : list) ids[x.id] = &x;
        std::int64_t next = 1;
        for (const auto& [id, x] : ids) {
            for (; next < id; ++next) w.remove(table, w.insert(table, filler()));
            w.insert(table, values(*x));
            ++next;
        }
    };
    byId(
        u"users", r.students,
        [&](const report::Student& s) {
            return std::vector<jet::Value>{{}, t("u"), {}, t(s.firstName), t(s.lastName), {}};
        },
        [&] { return std::vector<jet::Value>{{}, t("x"), {}, {}, {}, {}}; });
    byId(
        u"Mytable", r.questions,
        [&](const report::Question& q) {
            return std::vector<jet::Value>{{},     t(q.text), t("a"), t("b"),
                                           t("c"), t("d"),    t("a"), t(q.topic)};
        },
        [&] { return std::vector<jet::Value>{{}, t("x"), {}, {}, {}, {}, {}, t("x")}; });
    byId(
        u"sinov_attempts", r.attempts,
        [&](const report::Attempt& a) {
            return std::vector<jet::Value>{{},
                                           n(a.userId),
                                           t(a.topic),
                                           n(a.degree),
                                           n(a.questions),
                                           stamp(a.started),
                                           stamp(a.finished),
                                           jet::Value(a.timedOut),
                                           t("PC-1")};
        },
        [&] { return std::vector<jet::Value>{{}, n(0), t("x"), {}, {}, {}, {}, false, {}}; });
    std::map<std::int64_t, std::int64_t> position;
    for (const auto& a : r.answers)
        w.insert(u"sinov_answers", {n(a.attemptId), n(a.questionId), n(++position[a.attemptId]),
                                    t(r.choices[a.chosen]), jet::Value(a.correct)});
    for (const auto& rec : r.records)
        w.insert(u"records", {n(rec.userId), t(rec.topic), n(rec.degree)});
    w.commit();
}

}  // namespace testing_support
