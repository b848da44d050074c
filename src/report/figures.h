// The figures of a teacher's report, worked out from the rows: per topic, per student and per
// question.
//
// Results: every attempt, and every `records` row that no attempt accounts for. Each check
// stores one records row and one attempt, so for each (student, topic, right answers) the
// first as many records rows as there are attempts are taken to be those attempts; the rest
// are older results with no date. Their percentage uses the topic's current number of
// questions and is marked as estimated.
//
// A result's grade: the one stored with the attempt when there is one (what the student was
// shown); otherwise, when the topic grades now, the one its scale gives the result's percentage
// (an attempt from before the topic graded, an old records row by its estimated percentage);
// otherwise none. A class's grades are those of its students' last results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rows.h"

namespace report {

// One result of the report: an attempt, or an undated records row.
struct Result {
    std::optional<std::int64_t> attemptId;  // none for a records row
    std::int64_t userId = 0;
    std::string student;  // "First Last", or "#id" when the account is gone
    std::string topic;
    std::int64_t degree = 0;
    std::int64_t questions = 0;     // cards shown, or the topic's current count
    std::optional<double> percent;  // none when there were no questions to count
    bool estimated = false;         // questions taken from the topic as it is now
    std::optional<Stamp> started, finished;
    std::optional<std::int64_t> seconds;  // time taken
    bool timedOut = false;
    std::optional<int> grade;  // 2 to 5
};

constexpr int kHistogramBins = 10;  // 0-9 %, 10-19 %, ..., 90-100 %

struct TopicFigures {
    std::string topic;
    std::int64_t attempts = 0;
    std::int64_t students = 0;
    std::int64_t estimated = 0;  // of the attempts, undated rows with an estimated percentage
    std::optional<double> mean, median, lowest, highest;
    std::array<std::int64_t, kHistogramBins> histogram{};
    // Mean percentage per day of the dated results, in day order.
    struct Day {
        Stamp day;
        std::int64_t attempts = 0;
        double mean = 0;
    };
    std::vector<Day> days;
    // Each class of the database on this topic, in register order (order.h), whichever classes
    // are chosen: the chart that sets a class against the others.
    struct ClassMean {
        std::string name;
        std::int64_t attempts = 0;
        std::optional<double> mean;
    };
    std::vector<ClassMean> classes;
};

struct StudentFigures {
    std::int64_t userId = 0;
    std::string student;
    std::string topic;
    std::int64_t attempts = 0;
    std::optional<double> best, last;
    std::optional<Stamp> lastDate;
    std::optional<std::int64_t> lastSeconds;  // time taken by the last attempt
};

struct QuestionFigures {
    std::string topic;
    std::int64_t questionId = 0;
    std::string text;      // empty when the question has been deleted since
    bool deleted = false;  // no longer in the questions table
    std::string picture;   // the question's picture, small, as a data: URI; empty for none
    std::int64_t answers = 0;
    std::int64_t right = 0;
    double rightShare = 0;
    std::string commonWrong;  // the wrong option chosen most often; empty when none
    std::int64_t commonWrongCount = 0;
    std::optional<double> discrimination;
};

// How a class did on a topic.
struct ClassTopicFigures {
    std::string topic;
    std::int64_t attempts = 0;             // results of the class's students
    std::int64_t students = 0;             // the class's students with a result
    std::optional<double> mean;            // of those results' percentages
    std::array<std::int64_t, 4> grades{};  // students whose last result got a 2, 3, 4, 5
    std::vector<std::string> absent;       // "Familiya Ism" of those without a result
};

// A student of a class and, per topic of the class's figures, the last result.
struct ClassStudent {
    std::int64_t userId = 0;
    std::string lastName, firstName, login;
    struct Mark {
        bool taken = false;
        std::optional<int> grade;
    };
    std::vector<Mark> marks;
};

struct ClassFigures {
    std::string name;
    // The chosen topics; with none chosen, those the class's students have results in.
    std::vector<ClassTopicFigures> topics;
    std::vector<ClassStudent> students;  // register order: last name, then first name
};

struct Figures {
    Selection selection;
    std::vector<Result> results;  // dated first by finish time, then the undated ones
    std::vector<TopicFigures> topics;
    std::vector<StudentFigures> students;    // by name, then topic
    std::vector<QuestionFigures> questions;  // worst first
    // The chosen classes in the order given; with none chosen, every class in register order.
    std::vector<ClassFigures> classes;
};

// Share of attempts taken from each end for the discrimination index.
constexpr double kGroupShare = 0.27;

Figures computeFigures(const Rows& rows, const Selection& selection);

// The grade `scale` gives `correct` right answers of `total` (more than none), as the test
// window gives it (exam/grades.h): the highest whose threshold the share reaches, compared
// without rounding.
int gradeOf(std::int64_t correct, std::int64_t total, const GradeScale& scale);

}  // namespace report
