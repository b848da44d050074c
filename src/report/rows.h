// What a report is made from: the rows of the database, read by a window or a tool and handed
// over as plain values. Nothing here knows where they came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace report {

// A wall-clock time as the database keeps it (no time zone): seconds since 1970-01-01 00:00.
struct Stamp {
    std::int64_t seconds = 0;
    friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

Stamp stampOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Days since 1899-12-30 with the time as the fraction, as Access and spreadsheets count.
Stamp stampFromSerial(double days);
double serialOf(Stamp s);
// "2024-05-10 14:03"
std::string formatStamp(Stamp s);
// "2024-05-10"
std::string formatDay(Stamp s);
// Reads "YYYY-MM-DD" (its midnight) or "YYYY-MM-DD HH:MM[:SS]"; nullopt when it is not one.
std::optional<Stamp> parseStamp(std::string_view text);
// The end of a range given as text: a bare day covers the whole day (the next midnight).
std::optional<Stamp> parseRangeEnd(std::string_view text);

struct Student {
    std::int64_t id = 0;
    std::string firstName, lastName;
    std::string login = {};
};

struct Question {
    std::int64_t id = 0;
    std::string topic;
    std::string text;
};

struct Attempt {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::string topic;
    std::int64_t degree = 0;     // right answers
    std::int64_t questions = 0;  // cards shown
    std::optional<Stamp> started, finished;
    bool timedOut = false;
};

// One card of an attempt. The chosen option is kept once per distinct text (Rows::choice).
// Ids are Long Integers in the tables (32 bits): millions of answers take half the room.
struct Answer {
    std::int32_t attemptId = 0;
    std::int32_t questionId = 0;
    std::uint32_t chosen = 0;  // index into Rows::choices; 0 is "none chosen"
    bool correct = false;
};

// A row of `records`: a result as the results window shows it.
struct Record {
    std::int64_t userId = 0;
    std::string topic;
    std::int64_t degree = 0;
};

// A school's class ("7-A") and who is in it: sinov_classes and sinov_members.
struct SchoolClass {
    std::int64_t id = 0;
    std::string name;
};

struct Member {
    std::int64_t classId = 0, userId = 0;
};

// A topic's grade scale, as sinov_grading keeps it: the lowest percentage of right answers for
// a 5, a 4 and a 3 (exam/grades.h; its defaults too).
struct GradeScale {
    int five = 86, four = 71, three = 56;
};

struct Rows {
    std::vector<std::string> topics;  // in the database's order
    std::vector<Student> students;
    std::vector<Question> questions;
    std::vector<Attempt> attempts;
    std::vector<Answer> answers;
    std::vector<Record> records;
    std::vector<std::string> choices{std::string()};
    // None of these where the database has no tables for them.
    std::vector<SchoolClass> classes;
    std::vector<Member> members;
    std::unordered_map<std::int64_t, int> grades;  // attempt id -> the grade it was given
    std::unordered_map<std::string, GradeScale>
        grading;  // the topics that grade, told apart exactly

    // The index of a chosen text in `choices`, added when new; the empty text is 0.
    std::uint32_t choice(std::string_view text);

    // The rows as every reader hands them over (a file, a server, the administration window),
    // with the same checks: a student, question, result or attempt without its id (a result or
    // attempt without its student) is not one anybody can be shown and is left out; an answer
    // needs an attempt and a question whose ids fit the tables' 32 bits; a missing count is 0.
    void addStudent(std::optional<std::int64_t> id, std::string firstName, std::string lastName,
                    std::string login = {});
    void addQuestion(std::optional<std::int64_t> id, std::string topic, std::string text);
    void addRecord(std::optional<std::int64_t> userId, std::string topic,
                   std::optional<std::int64_t> degree);
    void addAttempt(std::optional<std::int64_t> id, std::optional<std::int64_t> userId,
                    std::string topic, std::optional<std::int64_t> degree,
                    std::optional<std::int64_t> questions, std::optional<Stamp> started,
                    std::optional<Stamp> finished, bool timedOut);
    // Inline: a report may read millions of answers.
    void addAnswer(std::optional<std::int64_t> attemptId, std::optional<std::int64_t> questionId,
                   std::string_view chosen, bool correct) {
        if (!fits32(attemptId) || !fits32(questionId)) return;
        answers.push_back({static_cast<std::int32_t>(*attemptId),
                           static_cast<std::int32_t>(*questionId), choice(chosen), correct});
    }
    // A class needs its id; a member both ids; a stored grade its attempt and a grade from 2
    // to 5. A topic grades when its row says so and its scale is in order (0 <= three <= four
    // <= five <= 100), a missing threshold taking its default: a scale edited by hand out of
    // order grades nobody rather than wrongly, as the test window does.
    void addClass(std::optional<std::int64_t> id, std::string name);
    void addMember(std::optional<std::int64_t> classId, std::optional<std::int64_t> userId);
    void addGrade(std::optional<std::int64_t> attemptId, std::optional<std::int64_t> grade);
    void addGrading(std::string topic, bool on, std::optional<std::int64_t> five,
                    std::optional<std::int64_t> four, std::optional<std::int64_t> three);

private:
    static bool fits32(std::optional<std::int64_t> v) {
        return v && *v >= INT32_MIN && *v <= INT32_MAX;
    }
    std::unordered_map<std::string, std::uint32_t> choiceIndex_;
};

// Which part of the rows a report covers. No topics: all of them. A date range leaves out
// the results that have no date. No classes: everybody's results, and a section for every
// class; chosen classes (names matched as sameName does, order.h) narrow the report to their
// students' results and have a section each.
struct Selection {
    std::vector<std::string> topics;
    std::optional<Stamp> from;  // finished at or after
    std::optional<Stamp> to;    // finished before (see parseRangeEnd)
    std::vector<std::string> classes = {};
    bool hasRange() const { return from || to; }
};

// The chosen classes the rows do not have, in the order given.
std::vector<std::string> unknownClasses(const Rows& rows, const Selection& selection);

}  // namespace report
