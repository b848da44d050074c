// Pictures in question files, made by other programs (Pillow's pictures, an openpyxl workbook,
// bank_pictures.py): Moodle XML's @@PLUGINFILE@@ files and data: URIs and a sheet's pictures
// over cells become their part's picture; a damaged one is refused with its line, a second one
// in a text noticed; sinov's own exports read back with the same bytes; the formats without
// pictures say how many they left out.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bank_support.h"
#include "support/fixtures.h"

namespace {

using bank_testing::problems;
using bank_testing::rows;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The files are kept as raw bytes, so a picture that went through an import can be compared byte
// for byte with its source.
struct Made {
    QByteArray red, blue, green, workbook;  // PNG 40 x 30, JPEG 64 x 48, GIF 20 x 20
};

QByteArray fileBytes(const std::filesystem::path& file) {
    const auto bytes = testing_support::readFile(file);
    // QByteArray copies the buffer here, so the result stays valid after the local bytes are gone.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The pictures and the workbook from bank_pictures.py; nothing without Pillow and openpyxl.
std::optional<Made> made() {
    // The probe runs at every call, with its output discarded; only the exit status matters. It
    // uses the same interpreter path as the script below, so the modules found are the ones the
    // script will have.
    if (std::system("/usr/bin/python3 -c 'import PIL, openpyxl' >/dev/null 2>&1") != 0)
        return std::nullopt;
    // The script runs once per process and the tests share its result. The files are read into
    // memory before the lambda returns, because the temporary folder belongs to the lambda and
    // later calls have only the bytes.
    static const std::optional<Made> once = [] {
        testing_support::TempDir dir;
        // SINOV_BANK_PICTURES has to expand to a string literal, since it is joined to its
        // neighbours at compile time. The single quotes keep a folder name with spaces one shell
        // word.
        const std::string command =
            "/usr/bin/python3 " SINOV_BANK_PICTURES " '" + dir.path().string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::optional<Made>(Made{fileBytes(dir / "red.png"), fileBytes(dir / "blue.jpg"),
                                        fileBytes(dir / "green.gif"),
                                        fileBytes(dir / "pictures.xlsx")});
    }();
    return once;
}

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in, which must
// be the test itself. It also declares m in the test's scope, so it goes first, before m is used,
// and once per scope.
#define NEED_PICTURES(m)                                                                     \
    const std::optional<Made> m = made();                                                   \
    if (!m) {                                                                               \
        if (std::getenv("CI")) FAIL() << "python3-pil or python3-openpyxl is not installed"; \
        GTEST_SKIP() << "python3-pil or python3-openpyxl not found";                        \
    }

// Each question's pictures as bytes: the question's, then A to D (empty for none).
std::vector<QList<QByteArray>> pictureBytes(const std::vector<bank::Question>& questions) {
    std::vector<QList<QByteArray>> out;
    for (const bank::Question& q : questions) {
        // A missing picture still takes its place as an empty array, so the position tells the
        // part. A question with four options and a picture only on B gives five entries, with the
        // bytes at index 2.
        QList<QByteArray> parts{q.picture ? q.picture->bytes : QByteArray()};
        for (const auto& p : q.optionPictures) parts << (p ? p->bytes : QByteArray());
        out.push_back(parts);
    }
    return out;
}

std::vector<QStringList> byLine(std::vector<bank::Problem> list) {
    // Sorting by line frees the expected lists from the order in which a reader reports things;
    // the stable sort keeps notices of one line in their reported order.
    std::stable_sort(list.begin(), list.end(),
                     [](const bank::Problem& a, const bank::Problem& b) { return a.line < b.line; });
    return problems(list);
}

// As Moodle exports pictures: a file beside the text; and as editors paste them: a data: URI.
QByteArray moodleFile(const Made& m) {
    // The three strings go in with a single arg call, which fills the lowest marker numbers: %1
    // (used twice), %2 and %3. The %20 in the image address also looks like a marker and survives
    // only because no argument is left for it; a fourth argument would land there. Line breaks in
    // this text matter too, as the tests expect line numbers counted from it.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<quiz>\n"
               "<question type=\"multichoice\">\n"
               "<questiontext format=\"html\">\n"
               "<text><![CDATA[<p>Rasmdagi shakl qanday?</p><p><img src=\"@@PLUGINFILE@@/"
               "shakl%20bir.png?time=1\" width=\"40\"></p>\n"
               "<p><img src=\"data:image/gif;base64,%3\"></p>]]></text>\n"
               "<file name=\"shakl bir.png\" path=\"/\" encoding=\"base64\">%1</file>\n"
               "</questiontext>\n"
               "<answer fraction=\"100\" format=\"html\"><text><![CDATA[<p><img "
               "src='data:image/jpeg;base64,%2'> Doira</p>]]></text></answer>\n"
               "<answer fraction=\"0\" format=\"html\"><text><![CDATA[<img "
               "src=\"@@PLUGINFILE@@/b.png\">]]></text>\n"
               "<file name=\"b.png\" path=\"/\" encoding=\"base64\">\n%1\n</file></answer>\n"
               "<answer fraction=\"0\"><text>Uchburchak</text></answer>\n"
               "<answer fraction=\"0\"><text>Kvadrat</text></answer>\n"
               "<single>true</single>\n"
               "</question>\n"
               "</quiz>\n")
        .arg(QString::fromLatin1(m.red.toBase64()), QString::fromLatin1(m.blue.toBase64()),
             QString::fromLatin1(m.green.toBase64()))
        .toUtf8();
}

TEST(BankPictures, MoodleFilesAndDataUrisBecomeTheirPartsPictures) {
    NEED_PICTURES(m);
    // The image address has an encoded space and a query, "shakl%20bir.png?time=1", while the file
    // element is named "shakl bir.png". The two must still be matched for the question to get its
    // picture.
    const bank::ReadResult r = bank::read(moodleFile(*m), QStringLiteral("q.xml"));
    EXPECT_TRUE(r.problems.empty()) << problems(r.problems).size();
    EXPECT_EQ(problems(r.notices),
              (std::vector<QStringList>{
                  {"3", u("HTML matni oddiy matnga aylantirildi")},
                  {"6", u("savol matnidagi ikkinchi rasm olinmadi: har qismga bitta rasm")}}));
    const bank::Checked c = bank::check(r.entries, {}, {});
    EXPECT_TRUE(c.problems.empty());
    // The picture left out stays a mark in the text; option B is a picture alone.
    EXPECT_EQ(rows(c.questions),
              (std::vector<QStringList>{{u("Rasmdagi shakl qanday?\r\n[rasm]"), u("Doira"),
                                         u("[rasm B]"), u("Uchburchak"), u("Kvadrat"), "A"}}));
    // Red appears twice because %1 fills both the question's file and option B's, the latter with
    // line breaks around its base64. Green is the second picture of the question text, so it is
    // absent.
    EXPECT_EQ(pictureBytes(c.questions),
              (std::vector<QList<QByteArray>>{{m->red, m->blue, m->red, {}, {}}}));
    // The lines below read through the optional, so the test must stop here if it is empty.
    ASSERT_TRUE(c.questions.at(0).picture);
    EXPECT_EQ(c.questions[0].picture->format, pictures::Format::Png);
    EXPECT_EQ(c.questions[0].picture->width, 40);
}

TEST(BankPictures, ADamagedPictureStopsTheImportWithItsLineAndIsNotKept) {
    NEED_PICTURES(m);
    // The picture is halved before it is encoded, so the base64 stays well formed and only the
    // image inside is incomplete.
    const QString cut = QString::fromLatin1(m->red.left(m->red.size() / 2).toBase64());
    const QByteArray xml =
        QStringLiteral(
            "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"multichoice\">\n"
            "<questiontext format=\"html\"><text>&lt;img src=\"@@PLUGINFILE@@/a.png\"&gt;Savol"
            "</text>\n"
            "<file name=\"a.png\" path=\"/\" encoding=\"base64\">%1</file></questiontext>\n"
            "<answer fraction=\"100\"><text>1</text></answer>\n"
            "<answer fraction=\"0\"><text>2</text></answer>\n"
            "<answer fraction=\"0\" format=\"html\"><text>\n3\n"
            "&lt;img src=\"data:image/png;base64,iVBORw0KGgo=\"&gt;</text></answer>\n"
            "<answer fraction=\"0\"><text>4</text></answer>\n</question>\n</quiz>\n")
            .arg(cut)
            .toUtf8();
    const bank::ReadResult r = bank::read(xml, QStringLiteral("q.xml"));
    EXPECT_EQ(problems(r.problems),
              (std::vector<QStringList>{
                  {"5", u("savol matnidagi rasm olinmadi: rasm buzilgan yoki oxirigacha "
                          "yozilmagan")},
                  {"10", u("C variantdagi rasm olinmadi: rasm buzilgan yoki oxirigacha "
                           "yozilmagan")}}));
    // The question is still read as an entry despite its two problems; only the pictures are
    // missing from it.
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_FALSE(r.entries[0].picture);
    for (const auto& p : r.entries[0].optionPictures) EXPECT_FALSE(p);
}

TEST(BankPictures, ASheetsPicturesOverCellsBelongToTheirRowsParts) {
    NEED_PICTURES(m);
    const bank::ReadResult r = bank::read(m->workbook, QStringLiteral("savollar.xlsx"));
    EXPECT_TRUE(r.problems.empty()) << problems(r.problems).size();
    // For a sheet the line is the row number of the cell: B1 gives 1 and F3 gives 3. These
    // pictures are only noticed, so the import goes on without them.
    EXPECT_EQ(byLine(r.notices),
              (std::vector<QStringList>{
                  {"1", u("B1 katakdagi rasm olinmadi: u savol yoki variant ustida emas")},
                  {"3", u("F3 katakdagi rasm olinmadi: u savol yoki variant ustida emas")}}));
    const bank::Checked c = bank::check(r.entries, {}, {});
    EXPECT_TRUE(c.problems.empty());
    // An option that has a picture and no text gets a mark with its letter, such as "[rasm D]".
    // The second question's right answer, B, is such an option, so a mark must be accepted as an
    // answer too.
    EXPECT_EQ(rows(c.questions),
              (std::vector<QStringList>{{u("Rasmdagi shakl qanday?"), u("Doira"), u("Kvadrat"),
                                         u("Uchburchak"), u("[rasm D]"), "A"},
                                        {u("Qaysi biri ko'k?"), u("Qizil"), u("[rasm B]"),
                                         u("Yashil"), u("Sariq"), "B"}}));
    EXPECT_EQ(pictureBytes(c.questions),
              (std::vector<QList<QByteArray>>{{m->red, {}, {}, {}, m->blue},
                                              {{}, {}, m->blue, {}, {}}}));
}

TEST(BankPictures, OwnExportsKeepEveryPictureAndTheOtherFormatsCountTheirs) {
    NEED_PICTURES(m);
    bank::Checked sheet =
        bank::check(bank::read(m->workbook, QStringLiteral("q.xlsx")).entries, {}, {});
    // The code below changes questions[1], so the test must not go on with fewer than two.
    ASSERT_EQ(sheet.questions.size(), 2u);
    std::vector<bank::Question> questions = sheet.questions;
    // A picture beside a text of two lines and signs HTML has its own meaning for.
    questions[1].text = u("Ikki qatorli\r\nsavol <b> & \"belgi\"");
    // The second question already has a picture on option B; with this one it carries two, one
    // beside the text and one in an option.
    questions[1].picture = pictures::accept(m->green).picture;
    // A question without pictures stands last, so that a picture moved to the wrong question would
    // show.
    questions.push_back({u("Rasmsiz savol"), {u("1"), u("2"), u("3"), u("4")}, 2, 0});
    for (bank::Format f : {bank::Format::Xlsx, bank::Format::MoodleXml}) {
        SCOPED_TRACE(bank::formatName(f).toStdString());
        // Starting from -1 shows that write really sets the count, since an untouched variable
        // would not equal 0.
        int leftOut = -1;
        const QByteArray bytes = bank::write(questions, f, u("Shakllar"), &leftOut);
        EXPECT_EQ(leftOut, 0);
        // The name is built with its own dot, so the extension function has to give the bare
        // ending.
        const bank::ReadResult r = bank::read(bytes, u("eksport.") + bank::extension(f));
        EXPECT_TRUE(r.problems.empty());
        const bank::Checked back = bank::check(r.entries, {}, {});
        EXPECT_TRUE(back.problems.empty());
        EXPECT_EQ(rows(back.questions), rows(questions));
        // The bytes must be identical, so an export that encoded the pictures anew would fail even
        // if they looked the same.
        EXPECT_EQ(pictureBytes(back.questions), pictureBytes(questions));
    }
    for (bank::Format f : {bank::Format::Csv, bank::Format::Aiken, bank::Format::Gift}) {
        SCOPED_TRACE(bank::formatName(f).toStdString());
        int leftOut = -1;
        const QByteArray bytes = bank::write(questions, f, u("Shakllar"), &leftOut);
        // Two pictures come from the first question (its text and option D) and two from the
        // second (its text and option B), which makes 4.
        EXPECT_EQ(leftOut, 4);
        // The rest is written: a picture alone's option keeps its mark.
        const bank::Checked back =
            bank::check(bank::read(bytes, u("eksport.") + bank::extension(f)).entries, {}, {});
        // Only the rows are compared, as these formats carry no pictures. They can match because
        // "[rasm B]" is written as ordinary text and read back as the option's text.
        EXPECT_EQ(rows(back.questions), rows(questions));
    }
    EXPECT_EQ(bank::picturesLeftOutSummary(4), u("4 ta rasm yozilmadi: bu formatda rasm yo'q"));
}

}  // namespace
