#include "figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace report {

namespace {

struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.first * 1000003 ^ p.second);
    }
};

std::string studentName(const std::unordered_map<std::int64_t, const Student*>& students,
                        std::int64_t id) {
    auto it = students.find(id);
    // Appended rather than "#" + ...: MinGW's GCC 12 warns wrongly (-Wrestrict) on that.
    if (it == students.end()) return std::string("#").append(std::to_string(id));
    std::string name = it->second->firstName;
    if (!name.empty() && !it->second->lastName.empty()) name += ' ';
    name += it->second->lastName;
    return name.empty() ? std::string("#").append(std::to_string(id)) : name;
}

std::optional<double> percentOf(std::int64_t degree, std::int64_t questions) {
    if (questions <= 0) return std::nullopt;
    return static_cast<double>(degree) * 100.0 / static_cast<double>(questions);
}

// The topics the report covers, each once: the chosen ones, or those of the topics table and
// then any that only results still name.
std::vector<std::string> topicsOf(const Rows& rows, const Selection& selection) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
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
        t.histogram[std::clamp(static_cast<int>(std::floor(p / 10)), 0, kHistogramBins - 1)]++;
        if (r->finished) {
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
        t.median = n % 2 ? percents[n / 2] : (percents[n / 2 - 1] + percents[n / 2]) / 2;
        t.lowest = percents.front();
        t.highest = percents.back();
    }
    for (const auto& [day, d] : days)
        t.days.push_back({Stamp{day}, d.first, d.second / static_cast<double>(d.first)});
}

struct QuestionTally {
    std::size_t topic = 0;
    std::int64_t questionId = 0;
    std::int64_t answers = 0, right = 0;
    std::int64_t topAnswers = 0, topRight = 0, bottomAnswers = 0, bottomRight = 0;
    std::vector<std::pair<std::uint32_t, std::int64_t>> wrong;  // chosen -> times
};

}  // namespace

Figures computeFigures(const Rows& rows, const Selection& selection) {
    Figures f;
    f.selection = selection;
    const std::vector<std::string> topics = topicsOf(rows, selection);
    std::unordered_map<std::string, std::size_t> topicIndex;
    for (std::size_t i = 0; i < topics.size(); ++i) topicIndex.emplace(topics[i], i);

    std::unordered_map<std::int64_t, const Student*> students;
    for (const auto& s : rows.students) students.emplace(s.id, &s);
    std::unordered_map<std::string, std::int64_t> questionCount;
    std::unordered_map<std::int64_t, const Question*> questions;
    for (const auto& q : rows.questions) {
        ++questionCount[q.topic];
        questions.emplace(q.id, &q);
    }

    // Records rows that attempts account for, per (student, topic, right answers).
    std::map<std::tuple<std::int64_t, std::string, std::int64_t>, std::int64_t> covered;
    for (const auto& a : rows.attempts) ++covered[{a.userId, a.topic, a.degree}];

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
    for (auto& r : f.results) r.student = studentName(students, r.userId);

    // Per topic.
    std::vector<std::vector<const Result*>> byTopic(topics.size());
    for (const auto& r : f.results) byTopic[topicIndex.at(r.topic)].push_back(&r);
    for (std::size_t i = 0; i < topics.size(); ++i) {
        TopicFigures t;
        t.topic = topics[i];
        fillTopic(t, byTopic[i]);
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
    std::unordered_map<std::int64_t, Taken> taken;
    taken.reserve(f.results.size());
    {
        std::vector<std::vector<const Result*>> ranked(topics.size());
        for (const auto& r : f.results) {
            if (!r.attemptId) continue;
            const std::size_t t = topicIndex.at(r.topic);
            taken.emplace(*r.attemptId, Taken{t, kMiddle});
            if (r.percent) ranked[t].push_back(&r);
        }
        for (auto& list : ranked) {
            std::sort(list.begin(), list.end(), [](const Result* a, const Result* b) {
                if (*a->percent != *b->percent) return *a->percent > *b->percent;
                return *a->attemptId < *b->attemptId;
            });
            const auto g = static_cast<std::size_t>(
                std::llround(kGroupShare * static_cast<double>(list.size())));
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
            auto it = taken.find(a.attemptId);
            lastTaken = it == taken.end() ? nullptr : &it->second;
        }
        last = &a;
        if (!lastTaken) continue;
        const std::size_t t = lastTaken->topic;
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
        x.deleted = it == questions.end();
        if (!x.deleted) x.text = it->second->text;
        x.answers = q.answers;
        x.right = q.right;
        x.rightShare = static_cast<double>(q.right) / static_cast<double>(q.answers);
        for (const auto& [chosen, times] : q.wrong) {
            const std::string& text = rows.choices[chosen];
            if (times > x.commonWrongCount ||
                (times == x.commonWrongCount && text < x.commonWrong)) {
                x.commonWrong = text;
                x.commonWrongCount = times;
            }
        }
        if (q.topAnswers && q.bottomAnswers)
            x.discrimination = static_cast<double>(q.topRight) / q.topAnswers -
                               static_cast<double>(q.bottomRight) / q.bottomAnswers;
        f.questions.push_back(std::move(x));
    }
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

}  // namespace report
