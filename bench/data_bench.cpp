// Figures for the data-access layer: Open of all 100,000 records, the results join of
// 100,000 records with 10,000 users, the topic query over 10,000 questions, and the memory a
// held result of 100,000 records takes.
//
//   data_bench [--runs N] SCRATCH_DIR
//
// Makes SCRATCH_DIR/database.mdb with the application's tables (sinov-db create's), then
// prints "bench <name> <value> <unit>" lines, times the median of N runs (default 5) with the
// file in the page cache. Progress and notes go to stderr. The memory figure comes from a
// fresh process (this program, run again as "data_bench --rss FILE"), so nothing measured
// before it can hide its allocations.
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app_schema.h"
#include "data/connection.h"
#include "data/query.h"
#include "jet/database.h"
#include "jet/write.h"
#include "school_data.h"

namespace {

using namespace bench_school;

void generate(const std::filesystem::path& file) {
    std::filesystem::remove(file);
    auto db = jet::Database::create(file, sinov::applicationTables());
    db->file().setSync(false);
    std::mt19937 rng(7);
    jet::Write w(*db);
    for (int t = 0; t < kTopics; ++t) w.insert(u"Tema", {u16(topic(t))});
    for (int i = 0; i < kUsers; ++i) {
        std::string n = std::to_string(i + 1);
        w.insert(u"users", {jet::Value{}, u16("talaba" + n), u16("parol" + n), u16("Ism" + n),
                            u16("Familiya" + n), u16("talaba" + n + "@maktab.uz")});
    }
    for (int i = 0; i < kQuestions; ++i) insertQuestion(w, i + 1, topic(i % kTopics));
    // One in a hundred results belongs to no student, as after an account went missing.
    std::uniform_int_distribution<int> user(1, kUsers * 101 / 100), topicOf(0, kTopics - 1),
        degree(0, 20);
    for (int i = 0; i < kRecords; ++i)
        w.insert(u"records",
                 {std::int64_t{user(rng)}, u16(topic(topicOf(rng))), std::int64_t{degree(rng)}});
    w.commit();
}

std::unique_ptr<TADOConnection> connect(const std::filesystem::path& file) {
    auto c = std::make_unique<TADOConnection>();
    c->setConnectionString(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Mode=Share Deny None")
            .arg(QString::fromStdString(file.string())));
    c->setLoginPrompt(false);
    c->setConnected(true);
    return c;
}

double medianMs(int runs, const std::function<void()>& body) {
    body();  // warm the page cache
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void figure(const char* name, double value, const char* unit) {
    std::printf("bench %s %.1f %s\n", name, value, unit);
}

// The growth of the resident set while `select * from records` is held, in kB, and the
// stored bytes of those rows (row data plus its slot), printed as "held_kb stored_bytes".
int rssMode(const std::filesystem::path& file) {
    auto c = connect(file);
    TADOQuery q;
    q.setConnection(c.get());
    q.SQL.setText(QStringLiteral("select * from records"));
    {
        // Touch the catalog and the table once, so their caches are not counted.
        TADOQuery warm;
        warm.setConnection(c.get());
        warm.SQL.setText(QStringLiteral("SELECT * FROM records WHERE user_id = :u"));
        warm.Parameters.ParamByName(QStringLiteral("u")).Value = -1;
        warm.Open();
    }
    long before = residentKb();
    q.Open();
    long after = residentKb();
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    jet::RowCursor rows(*db, db->table(u"records"));
    std::size_t stored = 0;
    while (rows.next()) stored += rows.row().bytes().size() + 2;
    std::printf("%ld %zu %d\n", after - before, stored, q.RecordCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "--rss") return rssMode(args[1]);
        int runs = 5;
        if (args.size() >= 2 && args[0] == "--runs") {
            runs = std::max(1, std::stoi(args[1]));
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() != 1) {
            std::cerr << "usage: data_bench [--runs N] SCRATCH_DIR\n";
            return 2;
        }
        std::filesystem::path file = std::filesystem::absolute(args[0]) / "database.mdb";
        std::cerr << "data_bench: generating " << file << "\n";
        generate(file);

        auto c = connect(file);
        TADOQuery q;
        q.setConnection(c.get());
        auto openMs = [&](const QString& statement, const QString& parameter,
                          const QVariant& value) {
            return medianMs(runs, [&] {
                q.Close();
                q.SQL.setText(statement);
                if (!parameter.isEmpty()) q.Parameters.ParamByName(parameter).Value = value;
                q.Open();
            });
        };
        figure("data.open_records_100k", openMs(QStringLiteral("select * from records"), {}, {}),
               "ms");
        std::cerr << "data_bench: records held: " << q.RecordCount() << "\n";
        figure("data.join_100k_10k",
               openMs(QStringLiteral(
                          "SELECT * from records inner join users ON records.user_id = users.id "),
                      {}, {}),
               "ms");
        std::cerr << "data_bench: joined rows: " << q.RecordCount() << "\n";
        figure("data.topic_query_10k",
               openMs(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"),
                      QStringLiteral("tema"), QString::fromStdString(topic(kTopics / 2))),
               "ms");
        std::cerr << "data_bench: questions of the topic: " << q.RecordCount() << "\n";
        q.Close();

        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string command = "'" + self + "' --rss '" + file.string() + "'";
        std::vector<double> mb, ratio;
        for (int i = 0; i < runs; ++i) {
            FILE* p = popen(command.c_str(), "r");
            long kb = 0;
            std::size_t stored = 0;
            int rows = 0;
            if (!p || std::fscanf(p, "%ld %zu %d", &kb, &stored, &rows) != 3 || pclose(p) != 0 ||
                rows != kRecords)
                throw std::runtime_error("the memory measurement failed");
            mb.push_back(kb / 1024.0);
            ratio.push_back(kb * 1024.0 / static_cast<double>(stored));
        }
        std::sort(mb.begin(), mb.end());
        std::sort(ratio.begin(), ratio.end());
        figure("data.rss_records_100k", mb[mb.size() / 2], "MB");
        figure("data.held_per_stored_records", ratio[ratio.size() / 2], "x");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "data_bench: " << e.what() << "\n";
        return 1;
    }
}
