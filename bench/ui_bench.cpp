// Figures for the windows: loading a topic of 1,001 questions into the test window (time, and
// the peak memory of a process that does only that), the same for a topic of 100 questions with
// a photograph of about 300 KB each, start-up over an empty and a full
// database, sign-in among 10,000 hashed accounts against one password verification, and the
// results window over 100,000 results.
//
//   ui_bench [--runs N] SCRATCH_DIR
//
// Makes four database.mdb files under SCRATCH_DIR (topic/, pictures/, empty/, full/), then prints
// "bench <name> <value> <unit>" lines, times the median of N runs (default 5) after one run
// that warms the caches. Progress and notes go to stderr. The windows open database.mdb in the
// working directory, so the program changes into the folder it measures. Run it with
// QT_QPA_PLATFORM=offscreen (set when nothing else is).
//
// Start-up is timed in a fresh process each run ("ui_bench --startup DIR"): a second creation
// of the windows in one process would find fonts, style and the engine's caches already warm,
// which the user never does. The clock in that process starts before the first window is
// created and stops once the sign-in window has painted; the process start and QApplication's
// construction come before it, cost the same for either database, and would only flatten the
// ratio. The topics' peak memory likewise comes from a fresh process ("ui_bench --topic-rss
// DIR", "ui_bench --pictures-rss DIR").
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "app/Forms.h"
#include "app/application.h"
#include "app/dialogs.h"
#include "app_schema.h"
#include "data/own_tables.h"
#include "data/password.h"
#include "jet/database.h"
#include "jet/write.h"
#include "photograph.h"
#include "school_data.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBigTopic = 1001;  // questions of the topic the test window loads
constexpr int kSmallTopic = 5;   // the topic picked between runs, so each run starts light
constexpr int kOtherTopics = 18;
constexpr int kOtherQuestions = 50;  // each
constexpr int kPictureTopic = 100;   // questions, each with a photograph
constexpr int kPhotoWidth = 800, kPhotoHeight = 600;

using namespace bench_school;
// Argon2id takes tens of milliseconds a hash: 10,000 distinct ones would take minutes to make.
// The sign-in verifies only the rows of the login typed, so accounts sharing one of a few
// hashes (each with its own salt) cost it the same.
constexpr int kPasswordHashes = 8;

std::string password(int user) {
    return "parol" + std::to_string(user % kPasswordHashes);
}

std::string login(int user) {
    return "talaba" + std::to_string(user);
}

std::unique_ptr<jet::Database> createDatabase(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    auto db = jet::Database::create(file, sinov::applicationTables());
    db->file().setSync(false);
    return db;
}

// Topic 1 has the 1,001 questions, topic 2 a few; the rest make the query pick them out.
// `shuffled`: sinov's own tables too, the big topic's questions and options to be shuffled.
void generateTopic(const std::filesystem::path& file, bool shuffled = false) {
    auto db = createDatabase(file);
    jet::Write w(*db);
    if (shuffled) {
        for (const auto& t : data::ownTableLayouts()) w.createTable(t);
        w.insert(u"sinov_options",
                 {u16(topic(0)), true, true, std::int64_t{0}, std::int64_t{0}, false});
    }
    int n = 0;
    for (int t = 0; t < 2 + kOtherTopics; ++t) {
        w.insert(u"Tema", {u16(topic(t))});
        const int count = t == 0 ? kBigTopic : t == 1 ? kSmallTopic : kOtherQuestions;
        for (int i = 0; i < count; ++i) insertQuestion(w, ++n, topic(t));
    }
    w.commit();
}

// About 300 KB each.
jet::Binary photograph(std::uint32_t seed) {
    const QByteArray bytes = bench_pictures::photograph(kPhotoWidth, kPhotoHeight, 80, seed);
    return jet::Binary(bytes.begin(), bytes.end());
}

// Topic 1 has 100 questions, each with its own photograph; topic 2 a few without.
void generatePictureTopic(const std::filesystem::path& file) {
    auto db = createDatabase(file);
    jet::Write w(*db);
    for (const auto& t : data::ownTableLayouts()) w.createTable(t);
    std::size_t bytes = 0;
    int n = 0;
    for (int t = 0; t < 2; ++t) {
        w.insert(u"Tema", {u16(topic(t))});
        for (int i = 0; i < (t == 0 ? kPictureTopic : kSmallTopic); ++i) {
            insertQuestion(w, ++n, topic(t));
            if (t != 0) continue;
            const jet::Binary picture = photograph(std::uint32_t(n));
            bytes += picture.size();
            w.insert(u"sinov_pictures", {std::int64_t{n}, std::u16string(u"question"),
                                         std::u16string(u"jpeg"), std::int64_t{kPhotoWidth},
                                         std::int64_t{kPhotoHeight}, picture});
        }
    }
    w.commit();
    std::cerr << "ui_bench: " << kPictureTopic << " pictures of " << bytes / kPictureTopic / 1024
              << " KB on average\n";
}

void generateEmpty(const std::filesystem::path& file) {
    createDatabase(file);
}

// Every result belongs to an account, so the results window shows all 100,000.
void generateFull(const std::filesystem::path& file) {
    std::vector<std::u16string> hashes;
    for (int i = 0; i < kPasswordHashes; ++i)
        hashes.push_back(data::hashPassword(QString::fromStdString(password(i))).toStdU16String());
    auto db = createDatabase(file);
    std::mt19937 rng(7);
    jet::Write w(*db);
    for (int t = 0; t < kTopics; ++t) w.insert(u"Tema", {u16(topic(t))});
    for (int i = 1; i <= kUsers; ++i) {
        const std::string n = std::to_string(i);
        w.insert(u"users", {jet::Value{}, u16(login(i)), hashes[i % kPasswordHashes],
                            u16("Ism" + n), u16("Familiya" + n), u16(login(i) + "@maktab.uz")});
    }
    for (int i = 0; i < kQuestions; ++i) insertQuestion(w, i + 1, topic(i % kTopics));
    std::uniform_int_distribution<int> user(1, kUsers), topicOf(0, kTopics - 1), degree(0, 20);
    for (int i = 0; i < kRecords; ++i)
        w.insert(u"records",
                 {std::int64_t{user(rng)}, u16(topic(topicOf(rng))), std::int64_t{degree(rng)}});
    w.commit();
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// `body` returns the milliseconds of one run; the first run only warms up.
double medianMs(int runs, const std::function<double()>& body) {
    body();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(body());
    return median(ms);
}

void figure(const char* name, double value, const char* unit) {
    std::printf("bench %s %.1f %s\n", name, value, unit);
}

// A box would wait for a click that never comes: kept instead, and reported as a failure.
class NoBoxes : public fmx::Dialogs {
public:
    void message(const QString& text) override { shown << text; }
    void error(const QString& text) override { shown << text; }
    void check() {
        if (shown.isEmpty()) return;
        const std::string text = shown.join(QStringLiteral("; ")).toStdString();
        shown.clear();
        throw std::runtime_error("a box was shown: " + text);
    }
    QStringList shown;
};

// Notes the first paint of a widget; by then a window has been shown and laid out.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Runs events until the paint has come.
    void wait() const {
        QElapsedTimer waited;
        waited.start();
        while (!painted_) {
            if (waited.elapsed() > 30000) throw std::runtime_error("the window was never painted");
            QCoreApplication::processEvents();
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == widget_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    bool painted_ = false;
};

fmx::TApplication& application() {
    return *static_cast<fmx::TApplication*>(qApp);
}

void destroyForms() {
    QCoreApplication::sendPostedEvents();
    application().DestroyForms();
    fmx::SetMainForm(nullptr);
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Counts the layout requests delivered while it lives.
class LayoutRequests : public QObject {
public:
    LayoutRequests() { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    LayoutRequests(const LayoutRequests&) = delete;
    LayoutRequests& operator=(const LayoutRequests&) = delete;
    int delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++delivered;
        return false;
    }
};

// Delivers what is queued until a round lays nothing out: laying out a card resizes its controls,
// which asks for more layout, and the first paint comes before all of it is done.
void settle() {
    LayoutRequests requests;
    for (int round = 0; round < 100; ++round) {
        requests.delivered = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (requests.delivered == 0) return;
    }
    throw std::runtime_error("the layout never settled");
}

// --- the test window: one topic ---------------------------------------------------------

int topicIndex(int t) {
    const int i = Main->TemaBox->findText(QString::fromStdString(topic(t)));
    if (i < 0) throw std::runtime_error("the topic list lacks " + topic(t));
    return i;
}

// Picks the big topic as the student does and runs events until the cards are built and painted
// and nothing is left to lay out; returns the milliseconds that took.
double pickBigTopic() {
    const int big = topicIndex(0);
    const auto start = Clock::now();
    Main->TemaBox->setCurrentIndex(big);  // TemaBoxChange builds the cards
    if (Main->Cards.empty()) throw std::runtime_error("the topic gave no cards");
    PaintWatch(Main->Cards.front()).wait();
    settle();
    const double ms = msSince(start);

    if (Main->Cards.size() != kBigTopic) throw std::runtime_error("wrong number of cards");
    const TTestF* last = Main->Cards.back();
    if (last->y() != (kBigTopic - 1) * (157 + 10) || last->width() < 400 ||
        last->Layout5->x() < last->width() / 2)
        throw std::runtime_error("the last card was not laid out");
    return ms;
}

// Picks the topic with pictures and runs events until its first card is painted and nothing
// is left to lay out: the first screen, the pictures in view decoded.
double pickPictureTopic() {
    const auto start = Clock::now();
    Main->TemaBox->setCurrentIndex(topicIndex(0));
    if (Main->Cards.size() != kPictureTopic) throw std::runtime_error("wrong number of cards");
    PaintWatch(Main->Cards.front()).wait();
    settle();
    return msSince(start);
}

void pickSmallTopic() {
    Main->TemaBox->setCurrentIndex(topicIndex(1));
    settle();
}

// Only the test window: the topic needs nothing of the others.
void createTestWindow() {
    application().CreateForm(Main);
    application().RealCreateForms();
    PaintWatch watch(Main);
    Main->Show();
    watch.wait();
}

double topicMs(int runs, NoBoxes& boxes) {
    createTestWindow();
    const double ms = medianMs(runs, [&] {
        pickSmallTopic();
        const double once = pickBigTopic();
        boxes.check();
        return once;
    });
    destroyForms();
    return ms;
}

// The peak resident set, in kB, of a process that only opens the test window and loads the
// big topic.
// Answers every card of the big topic (the right option on every other card), then times the
// check: the result, the attempt and its 1,001 answers in one write.
double checkMs(int runs, NoBoxes& boxes) {
    createTestWindow();
    const double ms = medianMs(runs, [&] {
        pickSmallTopic();
        pickBigTopic();
        for (std::size_t i = 0; i < Main->Cards.size(); ++i) {
            TTestF* card = Main->Cards[i];
            (i % 2 == 0 ? card->A : card->B)->setChecked(true);
        }
        const auto start = Clock::now();
        Main->checkClick();
        const double once = msSince(start);
        boxes.check();
        return once;
    });
    destroyForms();
    return ms;
}

// The process's peak memory after one choice of a topic (`pick`), printed in KB.
int peakAfter(double (*pick)()) {
    NoBoxes boxes;
    fmx::ScopedDialogs quiet(boxes);
    createTestWindow();
    pick();
    boxes.check();
    std::printf("%ld\n", statusKb("VmHWM"));
    std::fflush(stdout);
    destroyForms();
    return 0;
}

double pictureTopicMs(int runs, NoBoxes& boxes) {
    createTestWindow();
    const double ms = medianMs(runs, [&] {
        pickSmallTopic();
        const double once = pickPictureTopic();
        boxes.check();
        return once;
    });
    destroyForms();
    return ms;
}


// --- start-up -----------------------------------------------------------------------------

// As main() and TApplication::Run() do it, up to the sign-in window painted; prints the ms.
int startupMode() {
    NoBoxes boxes;
    fmx::ScopedDialogs quiet(boxes);
    const auto start = Clock::now();
    application().SetFormFactorOrientations(fmx::AllOrientations);
    RegisterForms(application());
    application().RealCreateForms();
    fmx::TForm* main = fmx::MainForm();
    if (main != Authorization) throw std::runtime_error("the sign-in window is not the main one");
    PaintWatch watch(main);
    main->Show();
    watch.wait();
    const double ms = msSince(start);
    boxes.check();
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    destroyForms();
    return 0;
}

// --- sign-in and results --------------------------------------------------------------------

// LoginClick as the button runs it. The test window it shows modally is closed from within its
// showing once painted, as the window tests do; the time is taken at that paint.
double signInMs(int user) {
    Authorization->Edit1->setText(QString::fromStdString(login(user)));
    Authorization->Edit2->setText(QString::fromStdString(password(user)));
    Main->UserId = 0;
    QWidget* shown = nullptr;
    Clock::time_point painted{};
    PaintWatch watch(Main);
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        shown = QApplication::activeModalWidget();
        if (!shown) return;
        try {
            watch.wait();
            painted = Clock::now();
        } catch (...) {  // closed all the same, or the showing would never end
        }
        shown->close();
    });
    const auto start = Clock::now();
    Authorization->LoginClick();
    if (shown != Main || Main->UserId != user || painted == Clock::time_point{})
        throw std::runtime_error("the sign-in as " + login(user) + " did not open the test window");
    return std::chrono::duration<double, std::milli>(painted - start).count();
}

// FormCreate, as Button1Click runs it before the showing, then shown and painted.
double recordsMs() {
    PaintWatch watch(Records);
    const auto start = Clock::now();
    Records->FormCreate();
    Records->Show();
    watch.wait();
    const double ms = msSince(start);
    if (Records->RecordGridModel->resultRows() != kRecords)
        throw std::runtime_error("the results window shows " +
                                 std::to_string(Records->RecordGridModel->resultRows()) +
                                 " results");
    Records->close();
    QCoreApplication::processEvents();
    return ms;
}

// Runs this program again with `args`; returns the number it prints.
double runSelf(const std::vector<std::string>& args) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about "'" + std::string.
    std::string command = "'";
    command.append(std::filesystem::read_symlink("/proc/self/exe").string()).append("'");
    for (const std::string& word : args) command.append(" '").append(word).append("'");
    FILE* p = popen(command.c_str(), "r");
    double value = 0;
    if (!p) throw std::runtime_error("cannot run " + command);
    const bool read = std::fscanf(p, "%lf", &value) == 1;
    if (pclose(p) != 0 || !read) throw std::runtime_error(command + " failed");
    return value;
}

int measure(int runs, const std::filesystem::path& scratch) {
    const auto topicDir = scratch / "topic", emptyDir = scratch / "empty",
               fullDir = scratch / "full", shuffledDir = scratch / "shuffled",
               picturesDir = scratch / "pictures";
    std::cerr << "ui_bench: generating the databases in " << scratch << "\n";
    generateTopic(topicDir / "database.mdb");
    generateTopic(shuffledDir / "database.mdb", true);
    generatePictureTopic(picturesDir / "database.mdb");
    generateEmpty(emptyDir / "database.mdb");
    generateFull(fullDir / "database.mdb");

    NoBoxes boxes;
    fmx::ScopedDialogs quiet(boxes);

    std::cerr << "ui_bench: topic of " << kBigTopic << " questions\n";
    std::filesystem::current_path(topicDir);
    figure("ui.topic_1001", topicMs(runs, boxes), "ms");
    std::vector<double> kb;
    for (int i = 0; i < runs; ++i) kb.push_back(runSelf({"--topic-rss", topicDir.string()}));
    figure("ui.topic_1001_rss", median(kb) / 1024, "MB");
    std::filesystem::current_path(shuffledDir);
    figure("ui.topic_1001_shuffled", topicMs(runs, boxes), "ms");
    std::filesystem::current_path(topicDir);
    figure("ui.check_1001", checkMs(runs, boxes), "ms");

    std::cerr << "ui_bench: topic of " << kPictureTopic << " questions with pictures\n";
    std::filesystem::current_path(picturesDir);
    figure("ui.topic_pictures_100", pictureTopicMs(runs, boxes), "ms");
    kb.clear();
    for (int i = 0; i < runs; ++i) kb.push_back(runSelf({"--pictures-rss", picturesDir.string()}));
    figure("ui.topic_pictures_100_rss", median(kb) / 1024, "MB");

    std::cerr << "ui_bench: start-up\n";
    runSelf({"--startup", emptyDir.string()});  // warm the page cache
    runSelf({"--startup", fullDir.string()});
    std::vector<double> empty, full;
    for (int i = 0; i < runs; ++i) {  // alternating, so drift hits both alike
        empty.push_back(runSelf({"--startup", emptyDir.string()}));
        full.push_back(runSelf({"--startup", fullDir.string()}));
    }
    figure("ui.startup_empty", median(empty), "ms");
    figure("ui.startup_large", median(full), "ms");
    std::printf("bench ui.startup_ratio %.2f x\n", median(full) / median(empty));

    std::cerr << "ui_bench: sign-in and results over the full database\n";
    std::filesystem::current_path(fullDir);
    RegisterForms(application());
    application().RealCreateForms();
    int user = 0;
    figure("ui.signin_10k",
           medianMs(runs,
                    [&] {
                        // Accounts from all over the table; the lookup reads it whole anyway.
                        user = user % kUsers + 1237;
                        const double ms = signInMs(user);
                        boxes.check();
                        return ms;
                    }),
           "ms");
    // A hash made as the stored ones were: the same Argon2id limits, so the same work.
    const QString entered = QString::fromStdString(password(1));
    const QString hash = data::hashPassword(entered);
    figure("ui.verify_one",
           medianMs(runs,
                    [&] {
                        const auto start = Clock::now();
                        if (!data::verifyPassword(hash, entered))
                            throw std::runtime_error("the password did not verify");
                        return msSince(start);
                    }),
           "ms");
    figure("ui.records_100k",
           medianMs(runs,
                    [&] {
                        const double ms = recordsMs();
                        boxes.check();
                        return ms;
                    }),
           "ms");
    destroyForms();
    return 0;
}

// The offscreen platform's notices, one per window shown, would bury the progress lines.
QtMessageHandler qtMessages = nullptr;
void dropOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")) ||
        text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtMessages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qtMessages = qInstallMessageHandler(dropOffscreenNotices);
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && (args[0] == "--startup" || args[0] == "--topic-rss" ||
                                 args[0] == "--pictures-rss")) {
            std::filesystem::current_path(args[1]);
            fmx::TApplication app(argc, argv);
            return args[0] == "--startup"     ? startupMode()
                   : args[0] == "--topic-rss" ? peakAfter(pickBigTopic)
                                              : peakAfter(pickPictureTopic);
        }
        int runs = 5;
        if (args.size() >= 2 && args[0] == "--runs") {
            runs = std::max(1, std::stoi(args[1]));
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() != 1) {
            std::cerr << "usage: ui_bench [--runs N] SCRATCH_DIR\n";
            return 2;
        }
        const auto scratch = std::filesystem::absolute(args[0]);
        fmx::TApplication app(argc, argv);
        return measure(runs, scratch);
    } catch (const std::exception& e) {
        std::cerr << "ui_bench: " << e.what() << "\n";
        return 1;
    }
}
