/*
 * Turns raw database values into the rows the report is computed from, and converts between dates,
 * serial day numbers and seconds since 1970. The add functions are the gate: a row without its key
 * is dropped, and some missing numbers get a default, so later code need not deal with nulls. The
 * calendar arithmetic is done by hand and knows no time zones.
 */
#include "rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "order.h"

namespace report {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count towards the previous year, so that the leap day comes last and
    // month lengths follow one formula.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399. One era of 400 years
    // has 146097 days.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civilOf(Stamp s) {
    std::int64_t days = s.seconds / 86400, rest = s.seconds % 86400;
    // Division rounds towards zero, so times before 1970 leave a negative rest. For -1 second this
    // gives day -1 and 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) rest += 86400, --days;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {y,
            m,
            d,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

// 1970-01-01 counted from 1899-12-30.
constexpr double kSerialOf1970 = 25569;

bool number(std::string_view text, std::size_t at, std::size_t width, int lo, int hi, int& out) {
    if (text.size() < at + width) return false;
    const char* first = text.data() + at;
    auto [end, ec] = std::from_chars(first, first + width, out);
    // The number must fill the whole width: "7-" read as two digits stops after the first and is
    // refused.
    return ec == std::errc() && end == first + width && out >= lo && out <= hi;
}

}  // namespace

Stamp stampOf(int year, int month, int day, int hour, int minute, int second) {
    return {daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
            hour * 3600 + minute * 60 + second};
}

// The fraction is the time of day: 25569.5 gives 43200 seconds, noon on 1970-01-01.
Stamp stampFromSerial(double days) {
    // Whole seconds: Access keeps times to the second, the fraction's rounding aside.
    return {static_cast<std::int64_t>(std::llround((days - kSerialOf1970) * 86400))};
}

double serialOf(Stamp s) {
    return static_cast<double>(s.seconds) / 86400 + kSerialOf1970;
}

std::string formatDay(Stamp s) {
    const Civil c = civilOf(s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                  c.day);
    return buf;
}

std::string formatStamp(Stamp s) {
    const Civil c = civilOf(s);
    char buf[8];
    std::snprintf(buf, sizeof buf, " %02u:%02u", c.hour, c.minute);
    return formatDay(s) + buf;
}

std::optional<Stamp> parseStamp(std::string_view text) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The length is tested before text[4] and text[7] are read, which a shorter text would not
    // have.
    if (!number(text, 0, 4, 1, 9999, y) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !number(text, 5, 2, 1, 12, mo) || !number(text, 8, 2, 1, 31, d))
        return std::nullopt;
    // Three lengths are accepted: 10 for a date alone, 16 with hours and minutes, 19 with seconds
    // as well.
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || text.size() < 16 || text[13] != ':' ||
            !number(text, 11, 2, 0, 23, h) || !number(text, 14, 2, 0, 59, mi))
            return std::nullopt;
        if (text.size() > 16 &&
            (text.size() != 19 || text[16] != ':' || !number(text, 17, 2, 0, 59, s)))
            return std::nullopt;
    }
    const Stamp day = stampOf(y, mo, d);
    // The range check lets any day up to 31 through. February 30 becomes March 1 in the
    // conversion, so formatting it back no longer matches the input.
    if (formatDay(day) != text.substr(0, 10)) return std::nullopt;  // 2024-02-30
    return Stamp{day.seconds + h * 3600 + mi * 60 + s};
}

std::optional<Stamp> parseRangeEnd(std::string_view text) {
    auto s = parseStamp(text);
    // A date alone means the whole of that day, so the end moves to the next midnight:
    // "2024-05-10" gives 2024-05-11 00:00. An end with a time stays as given.
    if (s && text.size() == 10) s->seconds += 86400;
    return s;
}

void Rows::addStudent(std::optional<std::int64_t> id, std::string firstName, std::string lastName,
                      std::string login) {
    if (id) students.push_back({*id, std::move(firstName), std::move(lastName), std::move(login)});
}

void Rows::addQuestion(std::optional<std::int64_t> id, std::string topic, std::string text) {
    if (id) questions.push_back({*id, std::move(topic), std::move(text)});
}

void Rows::addRecord(std::optional<std::int64_t> userId, std::string topic,
                     std::optional<std::int64_t> degree) {
    // A missing degree counts as 0 right answers, but a row without a user is dropped.
    if (userId) records.push_back({*userId, std::move(topic), degree.value_or(0)});
}

void Rows::addAttempt(std::optional<std::int64_t> id, std::optional<std::int64_t> userId,
                      std::string topic, std::optional<std::int64_t> degree,
                      std::optional<std::int64_t> questions, std::optional<Stamp> started,
                      std::optional<Stamp> finished, bool timedOut) {
    if (!id || !userId) return;
    attempts.push_back({*id, *userId, std::move(topic), degree.value_or(0), questions.value_or(0),
                        started, finished, timedOut});
}

void Rows::addClass(std::optional<std::int64_t> id, std::string name) {
    if (id) classes.push_back({*id, std::move(name)});
}

void Rows::addMember(std::optional<std::int64_t> classId, std::optional<std::int64_t> userId) {
    if (classId && userId) members.push_back({*classId, *userId});
}

void Rows::addGrade(std::optional<std::int64_t> attemptId, std::optional<std::int64_t> grade) {
    // Any other grade is ignored, and the attempt then counts as having none stored. If an attempt
    // comes twice, the later grade wins.
    if (attemptId && grade && *grade >= 2 && *grade <= 5)
        grades[*attemptId] = static_cast<int>(*grade);
}

void Rows::addGrading(std::string topic, bool on, std::optional<std::int64_t> five,
                      std::optional<std::int64_t> four, std::optional<std::int64_t> three) {
    const GradeScale defaults;
    const std::int64_t f = five.value_or(defaults.five), o = four.value_or(defaults.four),
                       t = three.value_or(defaults.three);
    // Checked after the defaults are filled in, since one given threshold may clash with a
    // default. Equal thresholds pass; a scale out of order adds no entry for the topic.
    if (!on || !(0 <= t && t <= o && o <= f && f <= 100)) return;
    grading[std::move(topic)] = {static_cast<int>(f), static_cast<int>(o), static_cast<int>(t)};
}

std::vector<std::string> unknownClasses(const Rows& rows, const Selection& selection) {
    std::vector<std::string> out;
    for (const auto& wanted : selection.classes)
        if (std::none_of(rows.classes.begin(), rows.classes.end(),
                         [&](const SchoolClass& c) { return sameName(c.name, wanted); }))
            out.push_back(wanted);
    return out;
}

std::uint32_t Rows::choice(std::string_view text) {
    // Number 0 is kept for the empty text, so the search below starts at 1. This relies on
    // `choices` already having an entry at 0; otherwise the first real text would receive 0 as
    // well.
    if (text.empty()) return 0;
    // Most answers are one of a few short texts: those are found without hashing.
    for (std::uint32_t i = 1; i < choices.size() && i <= 8; ++i)
        if (choices[i] == text) return i;
    // The size before the append is the position the new text is about to take, so index and list
    // stay in step only if both are changed together.
    auto [it, added] =
        choiceIndex_.try_emplace(std::string(text), static_cast<std::uint32_t>(choices.size()));
    if (added) choices.emplace_back(text);
    return it->second;
}

}  // namespace report
