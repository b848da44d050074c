// sinov-db questions, run as a teacher runs it: a file of questions checked line by line and
// added to a topic all or nothing, and a topic's questions written out in every format and
// read back into another topic, pictures with them where the format has room.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>

#include "app_schema.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/server_database.h"
#include "support/table_text.h"
#include "support/picture_files.h"

namespace {

using testing_support::TempDir;

[[maybe_unused]] void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// For texts with letters outside ASCII, such as the Cyrillic questions, and for comparing with the
// tool's messages.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The output stays as raw bytes so that a test decodes it itself, while the messages are decoded
// at once. A status of -1 means the tool did not come to a normal end.
struct Outcome {
    int status = -1;
    QByteArray out;
    QString err;
};

Outcome sinovDb(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SINOV_DB), args);
    Outcome r;
    // Two minutes at most. A tool that could not start or did not finish leaves status -1 and both
    // texts empty, which fails a test that expects 0, 1 or 2.
    if (!p.waitForFinished(120000)) return r;
    // exitCode means something only after a normal exit, so a crash is given -1 as well.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
#ifdef _WIN32
    // Messages go to a text-mode stream there: CR LF line ends.
    r.err.remove(u'\r');
#endif
    return r;
}

// Each test gets its own directory and database, so rows that one test adds are not seen by
// another.
class SinovDbQuestions : public ::testing::Test {
protected:
    // Starts with one topic and one question in it. The database is closed when this returns,
    // before a test runs the tool on the file.
    void SetUp() override {
        auto db = jet::Database::create(dir / "database.mdb", sinov::applicationTables());
        jet::Write w(*db);
        w.insert(u"Tema", {jet::fromUtf8("Fizika")});
        // The order is id, question, options A to D, right answer and topic. The answer is kept as
        // the option's text ("N"), not as its letter, and that is what the tests compare.
        w.insert(u"Mytable", {{},
                              jet::fromUtf8("Og'irlik birligi?"),
                              jet::fromUtf8("kg"),
                              jet::fromUtf8("N"),
                              jet::fromUtf8("m"),
                              jet::fromUtf8("s"),
                              jet::fromUtf8("N"),
                              jet::fromUtf8("Fizika")});
        w.commit();
    }
    QString file(const char* name) const { return QString::fromStdString((dir / name).string()); }
    QString database() const { return file("database.mdb"); }
    // The file is closed when this returns, so the tool finds it complete. A failed open ends this
    // function but not the calling test.
    void write(const char* name, const QByteArray& bytes) const {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Reads the table from the file afresh at each call, so a copy taken before a run can be
    // compared with one taken after it.
    std::vector<QStringList> rows(const std::u16string& table) const {
        return testing_support::tableText(dir / "database.mdb", table);
    }
    // A topic's questions as [question, a, b, c, d, answer].
    std::vector<QStringList> questions(const QString& topic) const {
        std::vector<QStringList> out;
        // Item 7 is the topic, matched exactly and with its case; mid(1, 6) drops the id in front
        // and the topic behind, so questions of two topics can be compared.
        for (const QStringList& r : rows(u"Mytable"))
            if (r[7] == topic) out.push_back(r.mid(1, 6));
        return out;
    }
    TempDir dir;
};

TEST_F(SinovDbQuestions, AFileWithProblemsIsRefusedLineByLineAndNothingIsWritten) {
    write("xato.csv",
          "Savol;A;B;C;D;Javob\n"
          "Tezlanish birligi?;m/s²;m/s;m;s;A\n"
          "Og'irlik birligi?;kg;N;m;s;B\n"  // already in the topic
          "Bosim birligi?;Pa;J;Pa;W;A\n"    // two options alike
          "Quvvat birligi?;W;J;N;Pa;\n");   // no answer
    const auto before = rows(u"Mytable");
    const Outcome r = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                               QStringLiteral("Fizika"), file("xato.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, u("3-qator: bu savol mavzuda allaqachon bor\n"
                       "4-qator: A va C variantlar bir xil\n"
                       "5-qator: to'g'ri javob ko'rsatilmagan\n"
                       "Hech narsa qo'shilmadi: faylda 3 ta xato bor\n"));
    EXPECT_EQ(rows(u"Mytable"), before);

    // A sound file with --dry-run: checked, nothing written.
    write("yaxshi.csv", "Tezlanish birligi?;m/s²;m/s;m;s;A\n");
    const Outcome dry =
        sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                 QStringLiteral("Yangi"), file("yaxshi.csv"), QStringLiteral("--dry-run")});
    EXPECT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_EQ(rows(u"Mytable"), before);
    // Still only "Fizika": a dry run must not create the new topic, even with no questions in it.
    EXPECT_EQ(rows(u"Tema").size(), 1u);

    // Wrong arguments, an unknown format, a topic that is not there to export.
    EXPECT_EQ(sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database()}).status,
              2);
    EXPECT_EQ(sinovDb({QStringLiteral("questions"), QStringLiteral("export"), database(),
                       QStringLiteral("Fizika"), QStringLiteral("--format"), QStringLiteral("doc")})
                  .status,
              2);
    const Outcome none = sinovDb({QStringLiteral("questions"), QStringLiteral("export"), database(),
                                  QStringLiteral("Kimyo")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, u("\"Kimyo\" degan mavzu yo'q\n"));
}

TEST_F(SinovDbQuestions, OtherKindsAreNamedAndSkippedAndTheRestIsAdded) {
    write("aralash.gift",
          "Yer yumaloq. {T}\n\n"
          "Tezlik birligi? {=m/s ~m ~s ~kg}\n\n"
          "Tub sonlar? {~%50%2 ~%50%3 ~%-50%4 ~%-50%6}\n");
    const Outcome r = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                               QStringLiteral("Fizika"), file("aralash.gift")});
    // Leaving out a kind that does not fit is a note, not an error, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, u("eslatma: 1-qator: to'g'ri/noto'g'ri savol: to'rt variantli emas, o'tkazib "
                       "yuborildi\n"
                       "eslatma: 5-qator: bir nechta to'g'ri javobli savol: to'rt variantli emas, "
                       "o'tkazib yuborildi\n"
                       "2 ta savol o'tkazib yuborildi: to'rt variantli emas\n"
                       "\"Fizika\" mavzusiga 1 ta savol qo'shildi\n"));
    // The added question is the last row of the topic. Its options keep the file's order, and the
    // one marked with = is stored again as the answer's text.
    EXPECT_EQ(questions(QStringLiteral("Fizika")).back(),
              (QStringList{u("Tezlik birligi?"), "m/s", "m", "s", "kg", "m/s"}));

    // A fault of a four-option question still stops the whole file.
    write("xato.gift", "Yer yumaloq. {T}\n\nIkkitasi {=a =b ~c ~d}\n");
    const auto before = rows(u"Mytable");
    const Outcome bad = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                                 QStringLiteral("Fizika"), file("xato.gift")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(u("3-qator: to'g'ri javob bittadan ko'p: A, B")))
        << bad.err.toStdString();
    EXPECT_EQ(rows(u"Mytable"), before);
}

TEST_F(SinovDbQuestions, ANewTopicIsAddedWithItsQuestionsAndEachFormatCarriesThemToAnother) {
    // Commas part the fields this time. The quoted question runs over two lines, and the answer is
    // given once as a letter (b) and once as the option's own text.
    write("yangi.csv",
          "Savol,A,B,C,D,Javob\n"
          "\"Ikki qatorli\nsavol\",1,2,3,4,b\n"
          "Ўзбекистон пойтахти?,Тошкент,Самарқанд,Бухоро,Хива,Тошкент\n");
    const Outcome r = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                               u("Yangi mavzu"), file("yangi.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, u("Yangi \"Yangi mavzu\" mavzusi va uning 2 ta savoli qo'shildi\n"));
    EXPECT_EQ(rows(u"Tema").back(), QStringList{u("Yangi mavzu")});
    // The line break inside the question is stored as CR LF though the file has a bare LF, and the
    // letter b has become option B's text, "2".
    const std::vector<QStringList> original = {
        {u("Ikki qatorli\r\nsavol"), "1", "2", "3", "4", "2"},
        {u("Ўзбекистон пойтахти?"), u("Тошкент"), u("Самарқанд"), u("Бухоро"), u("Хива"),
         u("Тошкент")}};
    EXPECT_EQ(questions(u("Yangi mavzu")), original);

    for (const char* ext : {"xlsx", "csv", "txt", "gift", "xml"}) {
        SCOPED_TRACE(ext);
        const QString out = file("eksport.") + QLatin1String(ext);
        // The topic is asked for in another case than it was stored in and must still be found. No
        // --format is given, so the format has to come from the ending of the file.
        const Outcome e = sinovDb({QStringLiteral("questions"), QStringLiteral("export"),
                                   database(), u("yangi MAVZU"), QStringLiteral("-o"), out});
        ASSERT_EQ(e.status, 0) << e.err.toStdString();
        // A topic of its own for each format, because a question already in a topic is refused
        // there.
        const QString copy = u("Nusxa ") + QLatin1String(ext);
        const Outcome i =
            sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(), copy, out});
        ASSERT_EQ(i.status, 0) << i.err.toStdString();
        EXPECT_EQ(questions(copy), original);
    }
    // To standard output, the format named.
    const Outcome gift =
        sinovDb({QStringLiteral("questions"), QStringLiteral("export"), database(),
                 QStringLiteral("Fizika"), QStringLiteral("--format"), QStringLiteral("gift")});
    EXPECT_EQ(gift.status, 0);
    // The right option is marked with = and the three others with ~; the question's line break and
    // tabs are part of the expected text.
    EXPECT_EQ(QString::fromUtf8(gift.out),
              u("// Fizika\n$CATEGORY: Fizika\n\n::1:: Og'irlik birligi? {\n\t~kg\n\t=N\n\t~m\n"
                "\t~s\n}\n\n"));
}

// A picture as a file of `format` ("PNG", "JPG"), `w` x `h` pixels of one colour.
QByteArray picture(const char* format, int w, int h, QRgb colour) {
    return testing_support::pictureFile(format, {w, h}, colour);
}

// A Moodle export of one question with a picture in its text and an option that is a picture
// alone; `damaged` cuts the option's picture short.
QByteArray moodleWithPictures(const QByteArray& png, const QByteArray& jpeg, bool damaged) {
    // Half of the file keeps the start of a JPEG but loses its end, so it has to be found out by
    // more than its first bytes.
    const QByteArray option = damaged ? jpeg.left(jpeg.size() / 2) : jpeg;
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
               "<question type=\"multichoice\">\n"
               "<questiontext format=\"html\"><text><![CDATA[<p>Qaysi shakl?</p>"
               "<img src=\"@@PLUGINFILE@@/shakl.png\">]]></text>\n"
               "<file name=\"shakl.png\" path=\"/\" encoding=\"base64\">%1</file>\n"
               "</questiontext>\n"
               "<answer fraction=\"0\"><text>Doira</text></answer>\n"
               "<answer fraction=\"100\" format=\"html\"><text><![CDATA["
               "<img src=\"data:image/jpeg;base64,%2\">]]></text></answer>\n"
               "<answer fraction=\"0\"><text>Kvadrat</text></answer>\n"
               "<answer fraction=\"0\"><text>Romb</text></answer>\n"
               "</question>\n</quiz>\n")
        .arg(QString::fromLatin1(png.toBase64()), QString::fromLatin1(option.toBase64()))
        .toUtf8();
}

TEST_F(SinovDbQuestions, PicturesComeInWithTheirQuestionsAndGoOutWhereTheFormatHasRoom) {
    const QByteArray png = picture("PNG", 40, 30, qRgb(200, 30, 30));
    const QByteArray jpeg = picture("JPG", 64, 48, qRgb(30, 30, 200));
    // The pictures of `topic`'s questions by part, as the file holds them.
    auto stored = [&](const QString& topic) {
        std::map<QString, QByteArray> out;
        auto db = jet::Database::open(dir / "database.mdb", jet::OpenMode::ReadOnly);
        // The table is not among those the fixture creates, so a file without it simply holds no
        // pictures.
        if (!db->hasTable(u"sinov_pictures")) return out;
        std::map<std::int64_t, QString> ids;
        // sinov_pictures knows a question by its id alone; the topic and the text have to come
        // from Mytable.
        for (const QStringList& r : rows(u"Mytable"))
            if (r[7] == topic) ids[r[0].toLongLong()] = r[1];
        auto def = db->table(u"sinov_pictures");
        jet::RowCursor cursor(*db, def);
        while (cursor.next()) {
            const auto id = std::get<std::int64_t>(cursor.value(def->columns[0]));
            // Passes over pictures of other topics, which are there once copies have been
            // imported.
            if (!ids.count(id)) continue;
            const auto part = QString::fromStdU16String(
                std::get<std::u16string>(cursor.value(def->columns[1])));
            const auto bytes = std::get<jet::Binary>(cursor.value(def->columns[5]));
            out[ids[id] + u'/' + part] = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                    qsizetype(bytes.size()));
        }
        return out;
    };
    // One picture from a file element and one from a data address in the option; both must arrive.
    const std::map<QString, QByteArray> expected = {{u("Qaysi shakl?/question"), png},
                                                    {u("Qaysi shakl?/b"), jpeg}};

    // A picture cut short: named by its line, and nothing stored.
    write("xato.xml", moodleWithPictures(png, jpeg, true));
    const auto before = rows(u"Mytable");
    const Outcome bad = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                                 u("Shakllar"), file("xato.xml")});
    EXPECT_EQ(bad.status, 1);
    // The note about HTML is not counted as an error: the last line speaks of one, the cut
    // picture.
    EXPECT_EQ(bad.err, u("eslatma: 3-qator: HTML matni oddiy matnga aylantirildi\n"
                         "8-qator: B variantdagi rasm olinmadi: rasm buzilgan yoki oxirigacha "
                         "yozilmagan\n"
                         "Hech narsa qo'shilmadi: faylda 1 ta xato bor\n"));
    EXPECT_EQ(rows(u"Mytable"), before);
    // The question's own picture was whole, but it must not stay behind when the import is
    // refused.
    EXPECT_TRUE(stored(u("Shakllar")).empty());

    write("shakl.xml", moodleWithPictures(png, jpeg, false));
    const Outcome r = sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(),
                               u("Shakllar"), file("shakl.xml")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The option that is a picture alone is kept by its placeholder, the right answer with it.
    EXPECT_EQ(questions(u("Shakllar")),
              (std::vector<QStringList>{{u("Qaysi shakl?"), u("Doira"), u("[rasm B]"), u("Kvadrat"),
                                         u("Romb"), u("[rasm B]")}}));
    // Compared as the bytes of the files, so an import that encoded the pictures anew would fail
    // here.
    EXPECT_EQ(stored(u("Shakllar")), expected);

    // Out and in again through the formats that hold pictures: the same bytes.
    for (const char* ext : {"xml", "xlsx"}) {
        SCOPED_TRACE(ext);
        const QString out = file("shakl-eksport.") + QLatin1String(ext);
        const Outcome e = sinovDb({QStringLiteral("questions"), QStringLiteral("export"),
                                   database(), u("Shakllar"), QStringLiteral("-o"), out});
        ASSERT_EQ(e.status, 0) << e.err.toStdString();
        const QString copy = u("Nusxa ") + QLatin1String(ext);
        const Outcome i =
            sinovDb({QStringLiteral("questions"), QStringLiteral("import"), database(), copy, out});
        ASSERT_EQ(i.status, 0) << i.err.toStdString();
        // The placeholder has to survive the trip too, both as option B and as the right answer.
        EXPECT_EQ(questions(copy), questions(u("Shakllar")));
        EXPECT_EQ(stored(copy), expected);
    }
    // A format without room for them says how many it left out.
    const Outcome csv = sinovDb({QStringLiteral("questions"), QStringLiteral("export"), database(),
                                 u("Shakllar"), QStringLiteral("-o"), file("shakl.csv")});
    // Leaving pictures out is a warning: the export still succeeds, and the count covers the
    // question's picture and the option's.
    EXPECT_EQ(csv.status, 0);
    EXPECT_TRUE(csv.err.startsWith(u("2 ta rasm yozilmadi: bu formatda rasm yo'q\n")))
        << csv.err.toStdString();
}

// A CSV whose name lies outside any ANSI code page, imported into a file and into a server:
// both imports open it by its wide name on Windows, and read it alike.
TEST(SinovDbImport, ReadsACsvNamedOutsideTheAnsiCodePage) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    const testing_support::ServerDatabase server;
    // The result is not kept, so the new file is closed again at once, before the tool opens it.
    jet::Database::create(dir / "database.mdb", sinov::applicationTables());
    // Goes through UTF-16 on purpose: on Windows a path's narrow string is limited to the code
    // page, which cannot hold this name.
    auto qtPath = [](const std::filesystem::path& p) {
        return QString::fromStdU16String(p.u16string());
    };
    const std::filesystem::path csv =
        dir.path() / std::filesystem::path(u8"Oʻquvchilar roʻyxati.csv");
    {
        QFile f(qtPath(csv));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes CA BB are U+02BB in UTF-8. The first last name also holds a comma, so it must
        // be quoted on the way in and out, and the second one is empty.
        f.write(
            "login,firstname,lastname\r\nali,Ali,\"Valiyev, o\xCA\xBBg\xCA\xBBli\"\r\n"
            "zuhra,Zuhra,\r\n");
    }
    // The same steps and the same expected texts for both targets; the tool is given a connection
    // string where the file's path would stand.
    for (const QString& where :
         {qtPath(dir / "database.mdb"), QString::fromStdString(server.conninfo())}) {
        SCOPED_TRACE(where.toStdString());
        const Outcome r =
            sinovDb({QStringLiteral("import"), where, QStringLiteral("users"), qtPath(csv)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, u("2 rows added to users\n"));
        const Outcome e = sinovDb({QStringLiteral("export"), where, QStringLiteral("users")});
        EXPECT_EQ(e.status, 0) << e.err.toStdString();
        // Section 1 onwards drops the heading line. The ids 1 and 2 are given on import, and
        // columns the CSV did not name come out empty.
        EXPECT_EQ(QString::fromUtf8(e.out).section(QStringLiteral("\r\n"), 1),
                  u("1,ali,,Ali,\"Valiyev, o\xCA\xBBg\xCA\xBBli\",\r\n2,zuhra,,Zuhra,,\r\n"));
    }
}

}  // namespace
