// Many rooms at once: N simulated students, each its own process with its own connection,
// each going the whole road through the data layer again and again for a bounded time: sign
// in (the login looked up, one password verification), load a topic of 30 questions, post a
// result. Afterwards every result a student posted is looked for in `records`.
//
//   load_bench --file PATH --students N [--seconds S] [--prefix NAME] [--server] [--shared-cpu]
//
// Makes PATH (a new database.mdb shared by all students); with --server, starts a private
// PostgreSQL server (durable settings, Unix socket only, in a temporary folder), copies PATH's
// tables into it, and the students connect to it as the student role instead. Then prints
//   bench NAME.results_per_s <n> results/s   results posted per second, all students
//   bench NAME.post_p99 <ms> ms             99th percentile of one Post of a result
//   bench NAME.results_missing <n> results  posted but not found afterwards (must be 0)
// Progress, the posts' percentiles and notes go to stderr. Exits 1 when a result is missing or a
// student failed. All students run on this one machine: each one's password verification runs
// as background CPU work (SCHED_IDLE) while it lasts, as it would run on the student's own
// computer; --shared-cpu lets it compete with the server and the posts instead.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app_schema.h"
#include "data/connection.h"
#include "data/password.h"
#include "data/query.h"
#include "jet/database.h"
#include "jet/write.h"
#include "pg/schema.h"
#include "school_data.h"
#include "server.h"
#include "support/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_school::u16;

constexpr int kTopics = 10;
constexpr int kQuestionsPerTopic = 30;

struct Options {
    std::filesystem::path file;
    int students = 8;
    double seconds = 20;
    std::string prefix = "file";
    bool server = false;
    bool sharedCpu = false;
    std::string conninfo;  // the server's, when there is one
};

const std::string kStudentRole = pg::Roles{}.student;
const std::string kStudentPassword = "o'quvchi";

std::string login(int student) {
    return "talaba" + std::to_string(student + 1);
}
std::string password(int student) {
    return "parol " + std::to_string(student + 1);
}
std::string topicOf(int student) {
    return bench_school::topic(student % kTopics);
}

void prepareFile(const Options& o) {
    std::filesystem::create_directories(o.file.parent_path());
    std::filesystem::remove(o.file);
    auto db = jet::Database::create(o.file, sinov::applicationTables());
    jet::Write w(*db);
    for (int t = 0; t < kTopics; ++t) {
        w.insert(u"Tema", {u16(bench_school::topic(t))});
        for (int q = 0; q < kQuestionsPerTopic; ++q)
            bench_school::insertQuestion(w, t * kQuestionsPerTopic + q + 1, bench_school::topic(t));
    }
    for (int s = 0; s < o.students; ++s)
        w.insert(u"users",
                 {jet::Value{}, u16(login(s)),
                  data::hashPassword(QString::fromStdString(password(s))).toStdU16String(),
                  u16("Ism"), u16("Familiya"), jet::Value{}});
    w.commit();
}

// The file's tables on a new database of the private server, with the two roles.
void prepareServer(Options& o, testing_support::PgCluster& cluster) {
    std::string db = cluster.createDatabase();
    o.conninfo = cluster.conninfo(db);
    {
        pg::Connection owner(o.conninfo);
        pg::Roles roles;
        pg::createTables(owner);
        pg::createLoginRole(owner, roles.student, kStudentPassword);
        pg::createLoginRole(owner, roles.admin, "ustoz");
        pg::grantRights(owner, roles);
    }
    sinov::copyDatabase(o.file.string(), o.conninfo);
}

std::unique_ptr<TADOConnection> connect(const Options& o) {
    auto c = std::make_unique<TADOConnection>();
    if (o.server) {
        c->setServer(QString::fromStdString(o.conninfo));
        c->setServerLogin(QString::fromStdString(kStudentRole),
                          QString::fromStdString(kStudentPassword));
    }
    c->setConnectionString(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Mode=Share Deny None")
            .arg(QString::fromStdString(o.file.string())));
    c->setLoginPrompt(false);
    c->setConnected(true);
    return c;
}

// The verification's tens of ms of CPU as background work while it lasts (see the top).
class ComputerOfItsOwn {
public:
    explicit ComputerOfItsOwn(const Options& o) : active_(!o.sharedCpu) {
        if (!active_) return;
        sched_param none{};
        // Unnoticed, a refusal would make the figures those of --shared-cpu.
        if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
            throw std::runtime_error(std::string("cannot run the verification as background "
                                                 "work: ") +
                                     std::strerror(errno));
    }
    ~ComputerOfItsOwn() {
        if (!active_) return;
        sched_param none{};
        ::sched_setscheduler(0, SCHED_OTHER, &none);
    }
    ComputerOfItsOwn(const ComputerOfItsOwn&) = delete;
    ComputerOfItsOwn& operator=(const ComputerOfItsOwn&) = delete;

private:
    bool active_;
};

// One student's run; writes the time of each Post (µs) to `out`, one a line, as it goes.
int student(const Options& o, int me, Clock::time_point until, const std::filesystem::path& out) {
    std::ofstream log(out);
    try {
        auto connection = connect(o);
        TADOQuery signIn, topic, results;
        for (TADOQuery* q : {&signIn, &topic, &results}) q->setConnection(connection.get());
        // The test window keeps its query over records open for the whole run.
        results.SQL.setText(QStringLiteral("select * from records"));
        results.Open();
        const QString name = QString::fromStdString(login(me));
        const QString secret = QString::fromStdString(password(me));
        const QString tema = QString::fromStdString(topicOf(me));
        for (int round = 0; Clock::now() < until; ++round) {
            signIn.Close();
            signIn.SQL.setText(QStringLiteral("SELECT * FROM users WHERE login = :login"));
            signIn.Parameters.ParamByName(QStringLiteral("login")).Value = name;
            signIn.Open();
            qint32 id = 0;
            for (; !signIn.Eof(); signIn.Next()) {
                const QString stored = signIn.FieldValues[QStringLiteral("parol")].AsString();
                bool ok;
                {
                    ComputerOfItsOwn own(o);
                    ok = data::verifyPassword(stored, secret);
                }
                if (ok) id = signIn.FieldValues[QStringLiteral("id")].AsInteger();
            }
            if (id == 0) throw std::runtime_error("student " + login(me) + " cannot sign in");

            topic.Close();
            topic.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
            topic.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
            topic.Open();
            if (topic.RecordCount() != kQuestionsPerTopic)
                throw std::runtime_error("topic " + topicOf(me) + " has " +
                                         std::to_string(topic.RecordCount()) + " questions");
            int correct = 0;
            for (topic.First(); !topic.Eof(); topic.Next()) {
                QString text = topic.FieldValues[QStringLiteral("question")].AsString();
                QString options[4];
                const char* letters[4] = {"A", "B", "C", "D"};
                for (int k = 0; k < 4; ++k)
                    options[k] = topic.FieldValues[QString::fromLatin1(letters[k])].AsString();
                QString answer = topic.FieldValues[QStringLiteral("Answer")].AsString();
                // The student picks an option by the question's id; the card compares texts.
                int pick = topic.FieldValues[QStringLiteral("id")].AsInteger() % 4;
                if (options[pick] == answer && !text.isEmpty()) ++correct;
            }

            // The round's number is the degree, so each posted result can be found again.
            (void)correct;
            results.Append();
            results.FieldValues[QStringLiteral("user_id")] = id;
            results.FieldValues[QStringLiteral("tema")] = tema;
            results.FieldValues[QStringLiteral("degree")] = round;
            auto start = Clock::now();
            results.Post();
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            log << us.count() << "\n" << std::flush;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_bench: student %d: %s\n", me + 1, e.what());
        return 1;
    }
}

// (user id, degree) of every result the database holds.
std::multiset<std::pair<qint32, qint32>> resultsFound(const Options& o) {
    auto connection = connect(o);
    TADOQuery q;
    q.setConnection(connection.get());
    q.SQL.setText(QStringLiteral("select * from records"));
    q.Open();
    std::multiset<std::pair<qint32, qint32>> found;
    for (; !q.Eof(); q.Next())
        found.insert({q.FieldValues[QStringLiteral("user_id")].AsInteger(),
                      q.FieldValues[QStringLiteral("degree")].AsInteger()});
    return found;
}

qint32 idOf(const Options& o, int me) {
    auto connection = connect(o);
    TADOQuery q;
    q.setConnection(connection.get());
    q.SQL.setText(QStringLiteral("SELECT * FROM users WHERE login = :login"));
    q.Parameters.ParamByName(QStringLiteral("login")).Value = QString::fromStdString(login(me));
    q.Open();
    return q.FieldValues[QStringLiteral("id")].AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--server") {
            o.server = true;
            continue;
        }
        if (flag == "--shared-cpu") {
            o.sharedCpu = true;
            continue;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "load_bench: %s needs a value\n", flag.c_str());
            return 2;
        }
        ++i;
        if (flag == "--file")
            o.file = argv[i];
        else if (flag == "--students")
            o.students = std::max(1, std::atoi(argv[i]));
        else if (flag == "--seconds")
            o.seconds = std::max(1.0, std::atof(argv[i]));
        else if (flag == "--prefix")
            o.prefix = argv[i];
        else {
            std::fprintf(stderr, "load_bench: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (o.file.empty()) {
        std::fputs(
            "usage: load_bench --file PATH --students N [--seconds S] [--prefix NAME] "
            "[--server] [--shared-cpu]\n",
            stderr);
        return 2;
    }
    std::unique_ptr<testing_support::PgCluster> cluster;
    try {
        prepareFile(o);
        if (o.server) {
            cluster = std::make_unique<testing_support::PgCluster>(true);
            prepareServer(o, *cluster);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_bench: %s\n", e.what());
        return 1;
    }
    std::filesystem::path logs = o.file.parent_path() / "load-logs";
    std::filesystem::create_directories(logs);
    std::fprintf(stderr, "load_bench: %d students for %g s on %s\n", o.students, o.seconds,
                 o.prefix.c_str());

    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(o.seconds));
    std::vector<pid_t> children;
    for (int s = 0; s < o.students; ++s) {
        pid_t pid = ::fork();
        if (pid == 0) ::_exit(student(o, s, until, logs / std::to_string(s)));
        if (pid < 0) {
            std::perror("load_bench: fork");
            return 1;
        }
        children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }

    std::vector<long> posts;
    std::multiset<std::pair<qint32, qint32>> posted;
    std::size_t missing = 0;
    try {
        for (int s = 0; s < o.students; ++s) {
            std::ifstream in(logs / std::to_string(s));
            qint32 id = idOf(o, s);
            long us;
            for (qint32 round = 0; in >> us; ++round) {
                posts.push_back(us);
                posted.insert({id, round});
            }
        }
        auto found = resultsFound(o);
        for (const auto& r : posted)
            if (found.count(r) < posted.count(r)) ++missing;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_bench: counting: %s\n", e.what());
        return 1;
    }
    std::filesystem::remove_all(logs);
    if (posts.empty()) {
        std::fputs("load_bench: no result was posted\n", stderr);
        return 1;
    }
    std::sort(posts.begin(), posts.end());
    auto at = [&](std::size_t percent) {
        return posts[std::min(posts.size() - 1, posts.size() * percent / 100)] / 1000.0;
    };
    const double p99 = at(99);
    std::fprintf(stderr, "load_bench: posts p50 %.1f p90 %.1f p99 %.1f max %.1f ms\n", at(50),
                 at(90), p99, posts.back() / 1000.0);
    std::fprintf(stderr, "load_bench: %zu results posted, %zu missing, %d students failed\n",
                 posts.size(), missing, failed);
    std::printf("bench %s.results_per_s %.1f results/s\n", o.prefix.c_str(),
                static_cast<double>(posts.size()) / o.seconds);
    std::printf("bench %s.post_p99 %.2f ms\n", o.prefix.c_str(), p99);
    std::printf("bench %s.results_missing %zu results\n", o.prefix.c_str(), missing);
    return missing || failed ? 1 : 0;
}
