/*
 * Turns the loaded rows into a report's figures. Attempts, and records that no attempt accounts
 * for, first become one list of results, undated ones first and then by finishing time; every
 * later step relies on that order. The results are then graded, and the class figures are worked
 * out before chosen classes narrow the list. Topic, student and question figures come from what
 * remains. A topic's position in the topics list is the index shared by all these tables.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "order.h"

namespace report {

namespace {

// The standard library has no hash for a pair. The multiplication keeps (1, 2) and (2, 1) apart;
// two pairs with the same hash cost only time, since the tables still compare the pairs
// themselves.
struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.first * 1000003 ^ p.second);
    }
};

std::string studentName(const std::unordered_map<std::int64_t, const Student*>& students,
                        std::int64_t id) {
    // An id without a student row, or with both names empty, is shown as "#" and the id, so a
    // result keeps a label after its account is gone.
    auto it = students.find(id);
    // Appended rather than "#" + ...: MinGW's GCC 12 warns wrongly (-Wrestrict) on that.
    if (it == students.end()) return std::string("#").append(std::to_string(id));
    std::string name = it->second->firstName;
    if (!name.empty() && !it->second->lastName.empty()) name += ' ';
    name += it->second->lastName;
    return name.empty() ? std::string("#").append(std::to_string(id)) : name;
}

// 7 of 20 gives 35. No total gives no percentage instead of a division by zero. The value is not
// capped: a record with 12 right in a topic that now has 10 questions gives 120.
std::optional<double> percentOf(std::int64_t degree, std::int64_t questions) {
    if (questions <= 0) return std::nullopt;
    return static_cast<double>(degree) * 100.0 / static_cast<double>(questions);
}

// The topics the report covers, each once: the chosen ones, or those of the topics table and
// then any that only results still name.
std::vector<std::string> topicsOf(const Rows& rows, const Selection& selection) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // insert() reports true only for a topic not met before, so the list keeps the order of first
    // appearance.
    auto add = [&](const std::string& t) {
        if (seen.insert(t).second) out.push_back(t);
    };
    if (!selection.topics.empty()) {
        for (const auto& t : selection.topics) add(t);
        return out;
    }
    for (const auto& t : rows.topics) add(t);
    for (const auto& a : rows.attempts) add(a.topic);
    for (const auto& r : rows.records) add(r.topic);
    return out;
}

// Fills everything in t but its name and class means. Each result counts as an attempt; those
// without a percentage are left out of the mean, median, extremes, histogram and days.
void fillTopic(TopicFigures& t, const std::vector<const Result*>& results) {
    std::unordered_set<std::int64_t> students;
    std::vector<double> percents;
    std::map<std::int64_t, std::pair<std::int64_t, double>> days;  // day -> count, sum
    for (const Result* r : results) {
        ++t.attempts;
        students.insert(r->userId);
        if (r->estimated) ++t.estimated;
        if (!r->percent) continue;
        const double p = *r->percent;
        percents.push_back(p);
        // 35 falls in bin 3. The clamp puts 100 and anything above it in the last bin, and a
        // negative value in the first.
        t.histogram[std::clamp(static_cast<int>(std::floor(p / 10)), 0, kHistogramBins - 1)]++;
        if (r->finished) {
            // Rounds down to the start of the day, also before 1970, where % gives a negative
            // remainder: for -1 the inner sum is 86399, so the day starts at -86400.
            auto& d = days[r->finished->seconds - (r->finished->seconds % 86400 + 86400) % 86400];
            ++d.first;
            d.second += p;
        }
    }
    t.students = static_cast<std::int64_t>(students.size());
    if (!percents.empty()) {
        std::sort(percents.begin(), percents.end());
        double sum = 0;
        for (double p : percents) sum += p;
        const std::size_t n = percents.size();
        t.mean = sum / static_cast<double>(n);
        // Needs the sorted list: 20, 40, 60, 80 gives (40 + 60) / 2 = 50, and an odd count gives
        // the middle value.
        t.median = n % 2 ? percents[n / 2] : (percents[n / 2 - 1] + percents[n / 2]) / 2;
        t.lowest = percents.front();
        t.highest = percents.back();
    }
    // The map yields the days in ascending order, and a day is in it only once counted, so the
    // division is never by zero.
    for (const auto& [day, d] : days)
        t.days.push_back({Stamp{day}, d.first, d.second / static_cast<double>(d.first)});
}

// The results' grades (figures.h).
void gradeResults(const Rows& rows, std::vector<Result>& results) {
    for (Result& r : results) {
        // A grade stored for the attempt wins over one computed from the topic's scale, so
        // changing the scale leaves it as it was.
        if (r.attemptId) {
            auto stored = rows.grades.find(*r.attemptId);
            if (stored != rows.grades.end()) {
                r.grade = stored->second;
                continue;
            }
        }
        // With neither a stored grade nor a scale, or with no questions, the result stays
        // ungraded; gradeOf would otherwise give a 2 for an unknown total.
        auto scale = rows.grading.find(r.topic);
        if (scale != rows.grading.end() && r.questions > 0)
            r.grade = gradeOf(r.degree, r.questions, scale->second);
    }
}

// "Familiya Ism", as a register lists a student.
std::string registerName(const Student& s) {
    std::string name = s.lastName;
    if (!name.empty() && !s.firstName.empty()) name += ' ';
    name += s.firstName;
    return name.empty() ? std::string("#").append(std::to_string(s.id)) : name;
}

// Names that are less in neither direction count as equal, and the next key decides. The id at the
// end gives namesakes a fixed order.
bool byRegister(const Student* a, const Student* b) {
    if (registerLess(a->lastName, b->lastName)) return true;
    if (registerLess(b->lastName, a->lastName)) return false;
    if (registerLess(a->firstName, b->firstName)) return true;
    if (registerLess(b->firstName, a->firstName)) return false;
    return a->id < b->id;
}

// The classes' part of the figures, worked out from the results before chosen classes narrow
// them, so that a class is still set against all the others.
struct ClassPart {
    // Only the classes to be shown, in the order chosen, or by name when none were chosen.
    std::vector<ClassFigures> shown;
    std::vector<std::vector<TopicFigures::ClassMean>> means;  // per topic, every class
    // Members of the shown classes; computeFigures drops the results of everyone else when classes
    // were chosen.
    std::unordered_set<std::int64_t> shownStudents;
};

// Works in three passes: members are attached to classes, results are tallied per class and topic,
// then the shown classes are filled from the tallies and each member's last result. The results
// must already be graded and in time order.
ClassPart classPart(const Rows& rows, const Selection& selection,
                    const std::vector<std::string>& topics,
                    const std::unordered_map<std::string, std::size_t>& topicIndex,
                    const std::unordered_map<std::int64_t, const Student*>& students,
                    const std::vector<Result>& results) {
    ClassPart out;
    // Sized even when there are no classes, because computeFigures takes an entry for each topic.
    out.means.resize(topics.size());
    if (rows.classes.empty()) return out;
    std::vector<const SchoolClass*> all;
    for (const auto& c : rows.classes) all.push_back(&c);
    std::sort(all.begin(), all.end(), [](const SchoolClass* a, const SchoolClass* b) {
        if (registerLess(a->name, b->name)) return true;
        if (registerLess(b->name, a->name)) return false;
        return a->id < b->id;
    });
    std::unordered_map<std::int64_t, std::size_t> classIndex;
    for (std::size_t i = 0; i < all.size(); ++i) classIndex.emplace(all[i]->id, i);

    // Members with an account; a row twice counts once.
    std::vector<std::vector<const Student*>> members(all.size());
    std::unordered_map<std::int64_t, std::vector<std::size_t>> classesOf;
    std::unordered_set<std::pair<std::int64_t, std::int64_t>, PairHash> seen;
    for (const Member& m : rows.members) {
        // Rows naming an unknown class or student are skipped. The insert is tested last, so only
        // usable rows are remembered as seen.
        auto c = classIndex.find(m.classId);
        auto s = students.find(m.userId);
        if (c == classIndex.end() || s == students.end() ||
            !seen.insert({static_cast<std::int64_t>(c->second), m.userId}).second)
            continue;
        members[c->second].push_back(s->second);
        // A student may belong to several classes, and each result then counts in every one of
        // them.
        classesOf[m.userId].push_back(c->second);
    }
    for (auto& list : members) std::sort(list.begin(), list.end(), byRegister);

    // `attempts` counts every result, `counted` only those with a percentage, so the mean divides
    // by `counted` and is null when that is zero.
    struct Tally {
        std::int64_t attempts = 0, counted = 0;
        double sum = 0;
        std::optional<double> mean() const {
            return counted ? std::optional<double>(sum / static_cast<double>(counted))
                           : std::nullopt;
        }
    };
    std::vector<std::vector<Tally>> tally(all.size(), std::vector<Tally>(topics.size()));
    // Each member's last result per topic; results are in time order.
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, const Result*, PairHash> last;
    for (const Result& r : results) {
        auto cs = classesOf.find(r.userId);
        if (cs == classesOf.end()) continue;
        // at() cannot fail: results are built only for topics that are in the index.
        const std::size_t t = topicIndex.at(r.topic);
        // Later results overwrite earlier ones. Undated records stand first, so a dated attempt
        // replaces them. The pointers hold because the results do not change during this function.
        last[{r.userId, static_cast<std::int64_t>(t)}] = &r;
        for (std::size_t c : cs->second) {
            Tally& x = tally[c][t];
            ++x.attempts;
            if (r.percent) ++x.counted, x.sum += *r.percent;
        }
    }
    // Every topic gets an entry for every class, with a null mean where nothing was counted.
    for (std::size_t t = 0; t < topics.size(); ++t)
        for (std::size_t c = 0; c < all.size(); ++c)
            out.means[t].push_back({all[c]->name, tally[c][t].attempts, tally[c][t].mean()});

    std::vector<std::size_t> shown;
    if (selection.classes.empty()) {
        for (std::size_t c = 0; c < all.size(); ++c) shown.push_back(c);
    } else {
        // Classes follow the order of the selection. A name shared by two classes brings in both,
        // and a class matched twice is shown once.
        for (const auto& wanted : selection.classes)
            for (std::size_t c = 0; c < all.size(); ++c)
                if (sameName(all[c]->name, wanted) &&
                    std::find(shown.begin(), shown.end(), c) == shown.end())
                    shown.push_back(c);
    }
    for (std::size_t c : shown) {
        ClassFigures& cf = out.shown.emplace_back();
        cf.name = all[c]->name;
        // Chosen topics are all shown, even those the class never took; otherwise only topics with
        // at least one attempt in the class get a column.
        std::vector<std::size_t> columns;
        for (std::size_t t = 0; t < topics.size(); ++t)
            if (!selection.topics.empty() || tally[c][t].attempts) columns.push_back(t);
        for (std::size_t t : columns) {
            ClassTopicFigures& x = cf.topics.emplace_back();
            x.topic = topics[t];
            x.attempts = tally[c][t].attempts;
            x.mean = tally[c][t].mean();
        }
        for (const Student* s : members[c]) {
            out.shownStudents.insert(s->id);
            ClassStudent& st = cf.students.emplace_back();
            st.userId = s->id;
            st.lastName = s->lastName;
            st.firstName = s->firstName;
            st.login = s->login;
            for (std::size_t k = 0; k < columns.size(); ++k) {
                ClassTopicFigures& x = cf.topics[k];
                // The mark is added before the look-up so that an absent student gets one too:
                // marks[k] must belong to topics[k] in every row.
                ClassStudent::Mark& mark = st.marks.emplace_back();
                auto it = last.find({s->id, static_cast<std::int64_t>(columns[k])});
                if (it == last.end()) {
                    x.absent.push_back(registerName(*s));
                    continue;
                }
                mark.taken = true;
                mark.grade = it->second->grade;
                // Counts students who took the topic, graded or not, so it can exceed the sum of
                // the grades.
                ++x.students;
                // Grade 2 is counted at index 0 and 5 at index 3; stored grades must keep to that
                // range as well.
                if (mark.grade) ++x.grades[static_cast<std::size_t>(*mark.grade - 2)];
            }
        }
    }
    return out;
}

// Running counts for one question within one topic. The top and bottom counts cover only answers
// from attempts in those two groups.
struct QuestionTally {
    std::size_t topic = 0;
    std::int64_t questionId = 0;
    std::int64_t answers = 0, right = 0;
    std::int64_t topAnswers = 0, topRight = 0, bottomAnswers = 0, bottomRight = 0;
    std::vector<std::pair<std::uint32_t, std::int64_t>> wrong;  // chosen -> times
};

}  // namespace

// The maps below hold pointers into `rows`, which must stay unchanged until this returns.
Figures computeFigures(const Rows& rows, const Selection& selection) {
    Figures f;
    f.selection = selection;
    const std::vector<std::string> topics = topicsOf(rows, selection);
    std::unordered_map<std::string, std::size_t> topicIndex;
    for (std::size_t i = 0; i < topics.size(); ++i) topicIndex.emplace(topics[i], i);

    std::unordered_map<std::int64_t, const Student*> students;
    for (const auto& s : rows.students) students.emplace(s.id, &s);
    // The number of questions a topic has now serves as the total for a record, which carries
    // none; such results are marked estimated.
    std::unordered_map<std::string, std::int64_t> questionCount;
    std::unordered_map<std::int64_t, const Question*> questions;
    for (const auto& q : rows.questions) {
        ++questionCount[q.topic];
        questions.emplace(q.id, &q);
    }

    // Records rows that attempts account for, per (student, topic, right answers).
    std::map<std::tuple<std::int64_t, std::string, std::int64_t>, std::int64_t> covered;
    // Each attempt cancels one matching record, whether or not it is selected. With two attempts
    // by a student at 7 right and three such records, one record is left to become a result.
    for (const auto& a : rows.attempts) ++covered[{a.userId, a.topic, a.degree}];

    // The start is included and the end is not, so adjoining ranges never share an attempt. With a
    // range set, an attempt without a finish is left out.
    auto inRange = [&](const std::optional<Stamp>& when) {
        if (!selection.hasRange()) return true;
        if (!when) return false;
        return (!selection.from || *when >= *selection.from) &&
               (!selection.to || *when < *selection.to);
    };

    std::vector<Result> undated;
    for (const auto& r : rows.records) {
        auto it = covered.find({r.userId, r.topic, r.degree});
        if (it != covered.end() && it->second > 0) {
            --it->second;
            continue;
        }
        // A record has no date to test, so any range excludes it. This comes after the cancelling
        // above, which must see every row.
        if (selection.hasRange() || !topicIndex.count(r.topic)) continue;
        Result x;
        x.userId = r.userId;
        x.topic = r.topic;
        x.degree = r.degree;
        auto q = questionCount.find(r.topic);
        x.questions = q == questionCount.end() ? 0 : q->second;
        x.percent = percentOf(x.degree, x.questions);
        x.estimated = true;
        undated.push_back(std::move(x));
    }
    // Attempts in time order; sorted as pointers, so each result is built once in its place.
    std::vector<const Attempt*> chosen;
    for (const auto& a : rows.attempts)
        if (topicIndex.count(a.topic) && inRange(a.finished)) chosen.push_back(&a);
    // Equal finishing times are ordered by id. Two undated attempts compare equal, and the stable
    // sort leaves them in the order of the rows.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Attempt* a, const Attempt* b) {
        if (!a->finished || !b->finished) return !a->finished && b->finished;  // undated first
        return std::tie(*a->finished, a->id) < std::tie(*b->finished, b->id);
    });
    f.results = std::move(undated);
    f.results.reserve(f.results.size() + chosen.size());
    for (const Attempt* a : chosen) {
        Result& x = f.results.emplace_back();
        x.attemptId = a->id;
        x.userId = a->userId;
        x.topic = a->topic;
        x.degree = a->degree;
        x.questions = a->questions;
        x.percent = percentOf(a->degree, a->questions);
        x.started = a->started;
        x.finished = a->finished;
        x.timedOut = a->timedOut;
        if (a->started && a->finished) x.seconds = a->finished->seconds - a->started->seconds;
    }
    // Names and grades are set before classPart, which copies the grades into the class marks.
    for (auto& r : f.results) r.student = studentName(students, r.userId);
    gradeResults(rows, f.results);

    ClassPart classes = classPart(rows, selection, topics, topicIndex, students, f.results);
    f.classes = std::move(classes.shown);
    // Erasing shifts the remaining results, so the pointers into f.results used below are
    // collected only after this. If the chosen names match no class, no result remains.
    if (!selection.classes.empty())
        std::erase_if(f.results,
                      [&](const Result& r) { return !classes.shownStudents.count(r.userId); });

    // Per topic.
    std::vector<std::vector<const Result*>> byTopic(topics.size());
    for (const auto& r : f.results) byTopic[topicIndex.at(r.topic)].push_back(&r);
    // A topic without results still gets its entry, in the order of the topics list.
    for (std::size_t i = 0; i < topics.size(); ++i) {
        TopicFigures t;
        t.topic = topics[i];
        fillTopic(t, byTopic[i]);
        t.classes = std::move(classes.means[i]);
        f.topics.push_back(std::move(t));
    }

    // Per student and topic; results are in time order, so the last one seen is the last.
    std::map<std::pair<std::int64_t, std::size_t>, StudentFigures> perStudent;
    for (const auto& r : f.results) {
        auto& s = perStudent[{r.userId, topicIndex.at(r.topic)}];
        s.userId = r.userId;
        s.student = r.student;
        s.topic = r.topic;
        ++s.attempts;
        // The best percentage stays null until a result has one, while the last takes over
        // whatever the latest result holds, null included.
        if (r.percent && (!s.best || *r.percent > *s.best)) s.best = r.percent;
        s.last = r.percent;
        s.lastDate = r.finished;
        s.lastSeconds = r.seconds;
    }
    for (auto& [key, s] : perStudent) f.students.push_back(std::move(s));
    std::stable_sort(f.students.begin(), f.students.end(),
                     [&](const StudentFigures& a, const StudentFigures& b) {
                         if (a.student != b.student) return a.student < b.student;
                         if (a.userId != b.userId) return a.userId < b.userId;
                         return topicIndex.at(a.topic) < topicIndex.at(b.topic);
                     });

    // Per question: the attempts of each topic ranked by percentage (ties: the earlier
    // attempt ranks higher), the top and bottom groups marked for the discrimination index.
    enum Group : std::uint8_t { kMiddle, kTop, kBottom };
    struct Taken {
        std::size_t topic;
        Group group;
    };
    // Doubles as the filter for answers: an attempt not in here was not selected, and its answers
    // are skipped.
    std::unordered_map<std::int64_t, Taken> taken;
    taken.reserve(f.results.size());
    {
        std::vector<std::vector<const Result*>> ranked(topics.size());
        for (const auto& r : f.results) {
            // Undated records have no attempt id, so no answers can be traced to them.
            if (!r.attemptId) continue;
            const std::size_t t = topicIndex.at(r.topic);
            taken.emplace(*r.attemptId, Taken{t, kMiddle});
            // Attempts without a percentage cannot be ranked; they stay in the middle group, and
            // their answers still count towards the share of right ones.
            if (r.percent) ranked[t].push_back(&r);
        }
        for (auto& list : ranked) {
            std::sort(list.begin(), list.end(), [](const Result* a, const Result* b) {
                if (*a->percent != *b->percent) return *a->percent > *b->percent;
                return *a->attemptId < *b->attemptId;
            });
            const auto g = static_cast<std::size_t>(
                std::llround(kGroupShare * static_cast<double>(list.size())));
            // Takes g attempts from each end of the ranking. Should the ends meet, the bottom
            // group wins, being written second. When g rounds to 0, the topic has no groups.
            for (std::size_t i = 0; i < g; ++i) {
                taken[*list[i]->attemptId].group = kTop;
                taken[*list[list.size() - 1 - i]->attemptId].group = kBottom;
            }
        }
    }
    std::vector<QuestionTally> tallies;
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::size_t, PairHash> tallyIndex;
    const Answer* last = nullptr;
    const Taken* lastTaken = nullptr;
    for (const auto& a : rows.answers) {
        // Answers come grouped by attempt; one look-up per attempt.
        if (!last || last->attemptId != a.attemptId) {
            // Looked up again whenever the attempt changes, so answers out of order would only
            // cost time.
            auto it = taken.find(a.attemptId);
            lastTaken = it == taken.end() ? nullptr : &it->second;
        }
        last = &a;
        if (!lastTaken) continue;
        const std::size_t t = lastTaken->topic;
        // Tallies are found by index because the vector moves them as it grows. The topic is in
        // the key, so a question answered under two topics is counted separately in each.
        auto [it, added] =
            tallyIndex.try_emplace({static_cast<std::int64_t>(t), a.questionId}, tallies.size());
        if (added) {
            tallies.emplace_back();
            tallies.back().topic = t;
            tallies.back().questionId = a.questionId;
        }
        QuestionTally& q = tallies[it->second];
        ++q.answers;
        q.right += a.correct;
        if (lastTaken->group == kTop) ++q.topAnswers, q.topRight += a.correct;
        if (lastTaken->group == kBottom) ++q.bottomAnswers, q.bottomRight += a.correct;
        // An answer with `chosen` 0 counts among the answers but is not tallied as a wrong choice.
        if (!a.correct && a.chosen != 0) {
            auto w = std::find_if(q.wrong.begin(), q.wrong.end(),
                                  [&](const auto& p) { return p.first == a.chosen; });
            if (w == q.wrong.end())
                q.wrong.emplace_back(a.chosen, 1);
            else
                ++w->second;
        }
    }
    for (const auto& q : tallies) {
        QuestionFigures x;
        x.topic = topics[q.topic];
        x.questionId = q.questionId;
        auto it = questions.find(q.questionId);
        // Answers can outlive their question; such a question keeps its figures but has no text.
        x.deleted = it == questions.end();
        if (!x.deleted) x.text = it->second->text;
        x.answers = q.answers;
        x.right = q.right;
        // A tally is created by its first answer, so the divisor is at least 1.
        x.rightShare = static_cast<double>(q.right) / static_cast<double>(q.answers);
        for (const auto& [chosen, times] : q.wrong) {
            // `chosen` is an index into rows.choices. On equal counts the text that sorts first
            // wins, so the outcome does not depend on the order of the answers.
            const std::string& text = rows.choices[chosen];
            if (times > x.commonWrongCount ||
                (times == x.commonWrongCount && text < x.commonWrong)) {
                x.commonWrong = text;
                x.commonWrongCount = times;
            }
        }
        // 8 of 10 right in the top group and 3 of 10 in the bottom give 0.8 - 0.3 = 0.5; a
        // negative value means the weaker group did better. Without answers from both groups it
        // stays unset.
        if (q.topAnswers && q.bottomAnswers)
            x.discrimination = static_cast<double>(q.topRight) / q.topAnswers -
                               static_cast<double>(q.bottomRight) / q.bottomAnswers;
        f.questions.push_back(std::move(x));
    }
    // Hardest questions first; on equal shares the one with more answers leads. Topic and id
    // settle the rest, so the order is fully determined.
    std::sort(f.questions.begin(), f.questions.end(),
              [&](const QuestionFigures& a, const QuestionFigures& b) {
                  if (a.rightShare != b.rightShare) return a.rightShare < b.rightShare;
                  if (a.answers != b.answers) return a.answers > b.answers;
                  const auto ta = topicIndex.at(a.topic), tb = topicIndex.at(b.topic);
                  if (ta != tb) return ta < tb;
                  return a.questionId < b.questionId;
              });
    return f;
}

int gradeOf(std::int64_t correct, std::int64_t total, const GradeScale& s) {
    // An unusable count gets the lowest grade; callers that want no grade must check first, as
    // gradeResults does for the total.
    if (total <= 0 || correct < 0) return 2;
    // correct / total >= p / 100, in whole numbers.
    auto reaches = [&](int percent) { return correct * 100 >= std::int64_t{percent} * total; };
    // Tested from the highest grade down, so the first threshold reached decides.
    return reaches(s.five) ? 5 : reaches(s.four) ? 4 : reaches(s.three) ? 3 : 2;
}

}  // namespace report
