// The question bank: real-looking files of each format, every refusal with its line, text
// encodings, and each format written and read back.
#include <gtest/gtest.h>

#include <ostream>

#include <QStringDecoder>
#include <QStringEncoder>

#include "bank_support.h"

// Used by GoogleTest when a comparison fails. It looks the function up by the argument's
// namespace, and Qt's types live in the global one, so both overloads must stay outside the
// unnamed namespace below.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Prints a row as [a | b | c], so that a failed comparison of questions or problems shows which
// cell differs.
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

using bank_testing::problems;
using bank_testing::readChecked;
using bank_testing::rows;

// Makes a QString from a UTF-8 literal, for the Cyrillic and accented texts in the cases.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// --- each format as teachers' files hold it ------------------------------------------------

struct FormatCase {
    // A file's bytes with the format that must be recognised in them and the questions expected
    // from it, as rows of text, four options and the right letter.
    const char* name;
    QByteArray bytes;
    bank::Format format;
    std::vector<QStringList> questions;
};

// Builds a sheet in which cells of one row are stored in different ways, so that the reader has to
// give each as a spreadsheet would show it. Row 3 is simply absent, which makes the blank row. The
// expected rows are in the first entry of formatCases().
QByteArray teachersSheet() {
    // Shared strings (one in rich-text runs with a phonetic run), an inline string, numbers
    // in General and in formats, a date, a percentage and a boolean, a header row, a blank row.
    const QString shared =
        u("<si><t>Savol</t></si><si><t>A</t></si><si><t>B</t></si><si><t>C</t></si>"
          "<si><t>D</t></si><si><t>Javob</t></si>"
          "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">O'zbekiston </t></r><r><t>poytaxti?"
          "</t></r><rPh><t>x</t></rPh></si>"
          "<si><t>Toshkent</t></si><si><t>Samarqand</t></si><si><t>Buxoro</t></si>"
          "<si><t>Xiva</t></si><si><t>Toshkent</t></si>"
          "<si><t>Пи сони\nтахминан?</t></si>");
    // A cell's s attribute is a position in cellXfs, not a format number. So s="1" leads to format
    // 164, "0.000", and s="5" to the built-in format 2, two decimals.
    const QString styles =
        u("<?xml version=\"1.0\"?><styleSheet "
          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
          "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
          "<xf numFmtId=\"9\"/><xf numFmtId=\"165\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>");
    // Cells with t="s" hold positions in the shared strings, counted from 0: F2 points at 11, a
    // second "Toshkent", which must match option A by its text. C4 shows 3.14159 as 3.142 and D4
    // shows 3 as 3.00. B5 holds day 33482, shown as 01.09.1991, and D5 holds 0.25, shown as 25%.
    const QString sheet =
        u("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
          "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
          "<c r=\"E1\" t=\"s\"><v>4</v></c><c r=\"F1\" t=\"s\"><v>5</v></c></row>"
          "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>6</v></c><c r=\"B2\" t=\"s\"><v>7</v></c>"
          "<c r=\"C2\" t=\"s\"><v>8</v></c><c r=\"D2\" t=\"s\"><v>9</v></c>"
          "<c r=\"E2\" t=\"s\"><v>10</v></c><c r=\"F2\" t=\"s\"><v>11</v></c></row>"
          "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>12</v></c><c r=\"B4\"><v>3.1415899999999999</v></c>"
          "<c r=\"C4\" s=\"1\"><v>3.14159</v></c><c r=\"D4\" s=\"5\"><v>3</v></c>"
          "<c r=\"E4\" t=\"inlineStr\"><is><t>3,14</t></is></c><c r=\"F4\" t=\"str\"><v>B</v></c>"
          "</row>"
          "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>Mustaqillik kuni?</t></is></c>"
          "<c r=\"B5\" s=\"2\"><v>33482</v></c><c r=\"C5\" s=\"4\"><v>33483</v></c>"
          "<c r=\"D5\" s=\"3\"><v>0.25</v></c><c r=\"E5\" t=\"b\"><v>1</v></c>"
          "<c r=\"F5\" t=\"inlineStr\"><is><t>a</t></is></c></row>");
    return bank_testing::workbook(sheet, shared, styles);
}

// Order matters here: another test takes entries 4 and 7 by position, so a new case belongs at the
// end.
std::vector<FormatCase> formatCases() {
    // Answers come as a letter in either case or as an option's text: in the semicolon CSV "c"
    // gives C, and "4" among 3, 4, 5, 6 gives B. In GIFT, text after the braces turns the answers'
    // place into "_____", weights such as %0% and feedback after # are dropped, and a backslash
    // before a sign that needs no escape, as in \*, stays. Line breaks come out as CR LF, and
    // between two HTML paragraphs one is put in.
    return {
        {"xlsx with shared and inline strings, numbers and dates as shown",
         teachersSheet(),
         bank::Format::Xlsx,
         {{u("O'zbekiston poytaxti?"), u("Toshkent"), u("Samarqand"), u("Buxoro"), u("Xiva"),
           u("A")},
          {u("Пи сони\r\nтахминан?"), u("3.14159"), u("3.142"), u("3.00"), u("3,14"), u("B")},
          {u("Mustaqillik kuni?"), u("01.09.1991"), u("02/09/1991"), u("25%"), u("TRUE"), u("A")}}},
        {"CSV with semicolons, a BOM, a header, quoted line breaks, answers by letter and text",
         "\xEF\xBB\xBFSavol;A;B;C;D;Javob\r\n"
         "\"Ko'p qatorli\r\nsavol; \"\"qo'shtirnoq\"\" bilan\";bir;ikki;uch;to'rt;c\r\n"
         "  2+2=?  ;3;4;5;6;4\r\n",
         bank::Format::Csv,
         {{u("Ko'p qatorli\r\nsavol; \"qo'shtirnoq\" bilan"), u("bir"), u("ikki"), u("uch"),
           u("to'rt"), u("C")},
          {u("2+2=?"), u("3"), u("4"), u("5"), u("6"), u("B")}}},
        {"CSV with commas and no header",
         "Quyosh qaysi tomondan chiqadi?,Sharq,G'arb,Shimol,Janub,A\n"
         "\"Suv, muz va bug'\",modda,hodisa,jism,o'lchov,\"modda\"\n",
         bank::Format::Csv,
         {{u("Quyosh qaysi tomondan chiqadi?"), u("Sharq"), u("G'arb"), u("Shimol"), u("Janub"),
           u("A")},
          {u("Suv, muz va bug'"), u("modda"), u("hodisa"), u("jism"), u("o'lchov"), u("A")}}},
        {"Aiken with both option forms and an answer as text",
         "Qaysi biri sut emizuvchi?\nA) Kit\nB) Akula\nC) Laqqa\nD) Osetr\nANSWER: A\n\n"
         "Eng katta sayyora?\nA. Mars\nB. Yupiter\nC. Venera\nD. Merkuriy\nANSWER: Yupiter\n",
         bank::Format::Aiken,
         {{u("Qaysi biri sut emizuvchi?"), u("Kit"), u("Akula"), u("Laqqa"), u("Osetr"), u("A")},
          {u("Eng katta sayyora?"), u("Mars"), u("Yupiter"), u("Venera"), u("Merkuriy"), u("B")}}},
        {"GIFT with comments, a category, titles, escapes, feedback and a missing word",
         "// 7-sinf fizika\n$CATEGORY: $course$/Fizika\n\n"
         "::F1:: Tezlik formulasi qaysi? {\n  ~v \\= s \\* t #Yo'q\n  =v \\= s/t #To'g'ri\n"
         "  ~v \\= t/s\n  ~v \\= s + t\n}\n\n"
         "::F2::[html]Suvning <b>qaynash</b> harorati {~50 °C =100 °C ~0 °C ~\\{yo'q\\}} "
         "bo'ladi.\n\n"
         "Vaqt birligi\\: {=sekund ~metr ~kilogramm ~%0%amper}\n",
         bank::Format::Gift,
         {{u("Tezlik formulasi qaysi?"), u("v = s \\* t"), u("v = s/t"), u("v = t/s"),
           u("v = s + t"), u("B")},
          {u("Suvning qaynash harorati _____ bo'ladi."), u("50 °C"), u("100 °C"), u("0 °C"),
           u("{yo'q}"), u("B")},
          {u("Vaqt birligi:"), u("sekund"), u("metr"), u("kilogramm"), u("amper"), u("A")}}},
        {"GIFT as Moodle exports it: HTML with escaped signs, weights, feedback",
         "// question: 1234  name: Tub son\n"
         "::Tub son::[html]<p dir\\=\"ltr\" style\\=\"text-align\\: left;\">Qaysi biri "
         "<b>tub</b> son?<br></p>{\n"
         "\t~%-100%4\n\t=7\n\t~9\n\t~%0%1#Bir tub emas\n}\n",
         bank::Format::Gift,
         {{u("Qaysi biri tub son?"), u("4"), u("7"), u("9"), u("1"), u("B")}}},
        {"Moodle XML as Moodle exports it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n<!-- question: 1234  -->\n"
         "  <question type=\"multichoice\">\n    <name>\n      <text>Tub son</text>\n    </name>\n"
         "    <questiontext format=\"html\">\n      <text><![CDATA[<p dir=\"ltr\" "
         "style=\"text-align: left;\">Qaysi biri&nbsp;<b>tub</b> son?<br></p>]]></text>\n"
         "    </questiontext>\n    <generalfeedback format=\"html\">\n      <text></text>\n"
         "    </generalfeedback>\n    <defaultgrade>1.0000000</defaultgrade>\n"
         "    <single>true</single>\n    <shuffleanswers>true</shuffleanswers>\n"
         "    <answer fraction=\"0\" format=\"html\">\n      <text><![CDATA[<p>4</p>]]></text>\n"
         "      <feedback format=\"html\">\n        <text></text>\n      </feedback>\n"
         "    </answer>\n    <answer fraction=\"100\" format=\"html\">\n"
         "      <text><![CDATA[<p>7</p>]]></text>\n    </answer>\n"
         "    <answer fraction=\"0\" format=\"html\"><text>9</text></answer>\n"
         "    <answer fraction=\"-33.33333\" format=\"html\"><text>1</text></answer>\n"
         "  </question>\n</quiz>\n",
         bank::Format::MoodleXml,
         {{u("Qaysi biri\u00A0tub son?"), u("4"), u("7"), u("9"), u("1"), u("B")}}},
        {"Moodle XML with HTML texts and a category",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
         "<question type=\"category\"><category><text>$course$/Tarix</text></category>"
         "</question>\n"
         "<question type=\"multichoice\"><name><text>T1</text></name>\n"
         "<questiontext format=\"html\"><text><![CDATA[<p>Amir Temur <b>qachon</b>"
         "</p><p>tug'ilgan?</p>]]></text></questiontext>\n"
         "<answer fraction=\"0\"><text>1320</text><feedback><text>Yo'q</text></feedback></answer>"
         "<answer fraction=\"100\"><text>1336</text></answer>"
         "<answer fraction=\"0\"><text>1370</text></answer>"
         "<answer fraction=\"0\" format=\"html\"><text>&lt;i&gt;1405&lt;/i&gt; &amp;c</text>"
         "</answer><single>true</single></question>\n</quiz>\n",
         bank::Format::MoodleXml,
         {{u("Amir Temur qachon\r\ntug'ilgan?"), u("1320"), u("1336"), u("1370"), u("1405 &c"),
           u("B")}}},
    };
}

// Reads, then checks, as two steps: read() finds the format and the entries, check() turns entries
// into questions. Neither may report a problem. The empty arguments to check() mean no questions
// already in the topic and no length limits.
TEST(BankRead, EachFormatGivesTheQuestionsItsAuthorMeant) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        // Found from the content alone, whatever the file is called.
        const bank::ReadResult r = bank::read(c.bytes, QStringLiteral("savollar.dat"));
        EXPECT_EQ(r.format, c.format);
        EXPECT_TRUE(r.problems.empty()) << bank_testing::problems(r.problems).size();
        const bank::Checked checked = bank::check(r.entries, {}, {});
        EXPECT_TRUE(checked.problems.empty())
            << (checked.problems.empty() ? "" : checked.problems[0].toString().toStdString());
        EXPECT_EQ(rows(checked.questions), c.questions);
    }
}

TEST(BankRead, HtmlMadePlainIsNoticedAndTheFormatCanBeChosen) {
    const auto cases = formatCases();
    const bank::ReadResult xml = bank::read(cases[7].bytes, QStringLiteral("q.xml"));
    EXPECT_EQ(problems(xml.notices),
              (std::vector<QStringList>{
                  {QStringLiteral("4"), u("HTML matni oddiy matnga aylantirildi")}}));
    const bank::ReadResult gift = bank::read(cases[4].bytes, QStringLiteral("q.txt"));
    EXPECT_EQ(problems(gift.notices),
              (std::vector<QStringList>{
                  {QStringLiteral("11"), u("savol matnidagi HTML oddiy matnga aylantirildi")}}));
    // A GIFT file read as CSV on the teacher's word is what CSV makes of it, not GIFT.
    const bank::ReadResult asCsv =
        bank::read(cases[4].bytes, QStringLiteral("q.gift"), bank::Format::Csv);
    EXPECT_EQ(asCsv.format, bank::Format::Csv);
    // Just that problems exist is checked, since GIFT lines cut up as CSV do not make questions
    // with four options and an answer.
    EXPECT_FALSE(bank::check(asCsv.entries, {}, {}).problems.empty());
}

// Rows of line, kind and text for the questions left out, to be compared like those from
// problems().
std::vector<QStringList> skipped(const bank::ReadResult& r) {
    std::vector<QStringList> out;
    for (const bank::Skipped& s : r.skipped)
        out.push_back({QString::number(s.line), s.kind, s.text});
    return out;
}

// A question of another kind goes to the skipped list with its line, its kind and its text, and
// causes no problem. The GIFT questions are separated by blank lines, so they start on odd lines,
// 1 to 17; those on 13 and 17 have four options and one right answer and come in.
TEST(BankRead, OtherKindsOfQuestionAreNamedByTheirLineAndSkippedAndTheRestComesIn) {
    const QByteArray gift =
        "Yer yumaloq. {T}\n\n"
        "O'zingiz haqingizda yozing. {}\n\n"
        "2+3=? {#5}\n\n"
        "Juftlang {=it -> hayvon =olma -> meva}\n\n"
        "Poytaxt? {=Toshkent =toshkent}\n\n"
        "Bu shunchaki matn.\n\n"
        "Qoldi: {=ha ~yo'q ~balki ~bilmayman}\n\n"
        "Tub sonlar? {~%50%2 ~%50%3 ~%-50%4 ~%-50%6}\n\n"
        "Bitta vaznli {~%100%a ~b ~c ~d}\n";
    // The kind follows from what the braces hold: T is true or false, nothing is an essay, #
    // starts a number, -> makes pairs, and = answers without any ~ make a short answer. Text
    // without braces is a description. Two answers worth 50% each make a question with several
    // right answers, while a single one worth 100% counts as an ordinary right answer.
    const bank::ReadResult g = bank::read(gift, QStringLiteral("q.gift"));
    EXPECT_TRUE(g.problems.empty()) << problems(g.problems).size();
    EXPECT_EQ(skipped(g),
              (std::vector<QStringList>{
                  {"1", u("to'g'ri/noto'g'ri savol"), u("Yer yumaloq.")},
                  {"3", u("ochiq javobli savol (esse)"), u("O'zingiz haqingizda yozing.")},
                  {"5", u("sonli javobli savol"), u("2+3=?")},
                  {"7", u("moslashtirish savoli"), u("Juftlang")},
                  {"9", u("qisqa javobli savol"), u("Poytaxt?")},
                  {"11", u("javobsiz matn (tavsif)"), u("Bu shunchaki matn.")},
                  {"15", u("bir nechta to'g'ri javobli savol"), u("Tub sonlar?")}}));
    // The notice puts the line, the kind and the reason into one sentence; skippedSummary() below
    // gives just the number, here 7.
    EXPECT_EQ(g.skipped[0].notice().toString(),
              u("1-qator: to'g'ri/noto'g'ri savol: to'rt variantli emas, o'tkazib yuborildi"));
    EXPECT_EQ(bank::skippedSummary(g.skipped.size()),
              u("7 ta savol o'tkazib yuborildi: to'rt variantli emas"));
    // A four-option question with one weighted answer is one all the same.
    EXPECT_EQ(rows(bank::check(g.entries, {}, {}).questions),
              (std::vector<QStringList>{
                  {u("Qoldi:"), u("ha"), u("yo'q"), u("balki"), u("bilmayman"), "A"},
                  {u("Bitta vaznli"), "a", "b", "c", "d", "A"}}));

    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"truefalse\"><questiontext><text>Ha?"
        "</text></questiontext></question>\n\n<question type=\"shortanswer\"/>\n"
        "<question type=\"multichoice\"><questiontext format=\"html\"><text>&lt;p&gt;Juft "
        "sonlar?&lt;/p&gt;</text></questiontext>"
        "<answer fraction=\"50\"><text>2</text></answer><answer fraction=\"50\"><text>4</text>"
        "</answer><answer fraction=\"0\"><text>3</text></answer><answer fraction=\"0\"><text>5"
        "</text></answer><single>false</single></question>\n"
        "<question type=\"ddwtos\"><questiontext><text>[[1]] x</text></questiontext></question>\n"
        "<question type=\"multichoice\"><questiontext><text>2*2?</text></questiontext>"
        "<answer fraction=\"100\"><text>4</text></answer><answer fraction=\"0\"><text>3</text>"
        "</answer><answer fraction=\"0\"><text>5</text></answer><answer fraction=\"0\"><text>6"
        "</text></answer><single>true</single></question>\n</quiz>\n";
    const bank::ReadResult m = bank::read(xml, QStringLiteral("q.xml"));
    EXPECT_TRUE(m.problems.empty());
    EXPECT_TRUE(m.notices.empty()) << "a skipped question's HTML is not noticed";
    EXPECT_EQ(skipped(m), (std::vector<QStringList>{
                              {"3", u("to'g'ri/noto'g'ri savol"), u("Ha?")},
                              {"5", u("qisqa javobli savol"), ""},
                              {"6", u("bir nechta to'g'ri javobli savol"), u("Juft sonlar?")},
                              {"7", u("\"ddwtos\" turidagi savol"), u("[[1]] x")}}));
    EXPECT_EQ(rows(bank::check(m.entries, {}, {}).questions),
              (std::vector<QStringList>{{u("2*2?"), "4", "3", "5", "6", "A"}}));

    // A file of other kinds only has nothing to add, and says so.
    const bank::ReadResult none = bank::read("Yer yumaloq. {T}\n", QStringLiteral("q.gift"));
    EXPECT_EQ(
        problems(none.problems),
        (std::vector<QStringList>{{"0", u("faylda birorta ham to'rt variantli savol yo'q")}}));
}

// Content outweighs the name: tab-separated text is read as a table even when the file is called
// .gift. The header row is recognised in Cyrillic too and gives no question.
TEST(BankRead, ExcelsUnicodeTextIsATableWhateverItsName) {
    // As Excel saves "Unicode text": UTF-16 LE with a BOM, tabs, CR LF, a cell with a line break
    // or a quote in quotes; the header in Cyrillic Uzbek, its "А" and "В" as Latin letters.
    const QString sheet =
        u("Савол\tA\tБ\tB\tГ\tЖавоб\r\n"
          "Ўзбекистон пойтахти?\tТошкент\tСамарқанд\tБухоро\tХива\tА\r\n"
          "\"Икки\nқаторли \"\"савол\"\"\"\t1\t2\t3\t4\t2\r\n");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    // The encoder writes no byte order mark unless asked to, so the mark is put in front by hand.
    const QByteArray unicodeText = QByteArray("\xFF\xFE") + QByteArray(utf16.encode(sheet));
    // The line break inside the quoted cell comes back as CR LF and the doubled quotes as single
    // ones. The second row's answer, 2, is the text of option B.
    const std::vector<QStringList> expected{
        {u("Ўзбекистон пойтахти?"), u("Тошкент"), u("Самарқанд"), u("Бухоро"), u("Хива"), "A"},
        {u("Икки\r\nқаторли \"савол\""), "1", "2", "3", "4", "B"}};
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* name;
    };
    const Case cases[] = {
        {"UTF-16 named .txt", unicodeText, "savollar.txt"},
        {"UTF-16 named .gift", unicodeText, "savollar.gift"},
        {"tab-separated UTF-8 named .txt", sheet.toUtf8(), "savollar.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bank::ReadResult r = bank::read(c.bytes, QString::fromLatin1(c.name));
        EXPECT_EQ(r.format, bank::Format::Csv);
        EXPECT_TRUE(r.problems.empty());
        const bank::Checked checked = bank::check(r.entries, {}, {});
        EXPECT_TRUE(checked.problems.empty())
            << (checked.problems.empty() ? "" : checked.problems[0].toString().toStdString());
        EXPECT_EQ(rows(checked.questions), expected);
    }
    // A GIFT file's indented answers are no table.
    const bank::ReadResult gift =
        bank::read("Savol {\n\t=a\n\t~b\n\t~c\n\t~d\n}\n", QStringLiteral("q.txt"));
    EXPECT_EQ(gift.format, bank::Format::Gift);
}

// --- the checks ---------------------------------------------------------------------------

TEST(BankCheck, EveryRefusalIsNamedWithItsLineAndOnlyGoodQuestionsPass) {
    const QByteArray csv =
        "Savol;A;B;C;D;Javob\n"       // 1: header
        "Yaxshi savol;1;2;3;4;A\n"    // 2
        "Uchta variant;1;2;3;A\n"     // 3: A's place holds the answer
        "Javobsiz;1;2;3;4\n"          // 4
        "Besh variant;1;2;3;4;5;A\n"  // 5: the last cell is the answer
        "Boshqa javob;1;2;3;4;5\n"    // 6
        "Bir xil;1;2;2;4;A\n"         // 7
        ";1;2;3;4;A\n"                // 8
        "Bo'sh variant;1;;3;4;A\n"    // 9
        "Mavzuda bor;1;2;3;4;A\n"     // 10
        "yaxshi SAVOL;1;2;3;4;A\n"    // 11: as line 2 but for letter case
        "Uzun;12345678901;2;3;4;A\n"  // 12
        "Ikki to'g'ri;x;y;x;z;x\n";   // 13
    const bank::ReadResult r = bank::read(csv, QStringLiteral("q.csv"));
    const bank::Checked c =
        bank::check(r.entries, {QStringLiteral("MAVZUDA BOR")}, {.question = 0, .option = 10});
    EXPECT_EQ(problems(c.problems),
              (std::vector<QStringList>{
                  {"3", u("to'g'ri javob ko'rsatilmagan")},
                  {"4", u("to'g'ri javob ko'rsatilmagan")},
                  {"5", u("variantlar soni 4 emas, 5")},
                  {"6", u("to'g'ri javob \"5\" variantlarning birortasi ham emas")},
                  {"7", u("B va C variantlar bir xil")},
                  {"8", u("savol matni bo'sh")},
                  {"9", u("B variant bo'sh")},
                  {"10", u("bu savol mavzuda allaqachon bor")},
                  {"11", u("bu savol faylda ikki marta bor (2-qatorda ham)")},
                  {"12", u("A variant juda uzun: 11 belgi, ko'pi bilan 10")},
                  {"13", u("A va C variantlar bir xil")},
                  {"13", u("to'g'ri javob \"x\" bir nechta variantga to'g'ri keladi")}}));
    EXPECT_EQ(rows(c.questions),
              (std::vector<QStringList>{{u("Yaxshi savol"), "1", "2", "3", "4", "A"}}));

    // Marks: none right, two right; and a question longer than its column.
    const QByteArray gift =
        "Hech biri {~a ~b ~c ~d}\n\nIkkitasi {=a =b ~c ~d}\n\nBeshta {=a ~b ~c ~d ~e}\n\n"
        "Juda uzun savol matni {=a ~b ~c ~d}\n";
    const bank::ReadResult g = bank::read(gift, QStringLiteral("q.gift"));
    // The texts of the first three are shorter than 16 characters, so the limit catches just the
    // last one, with its 21.
    EXPECT_EQ(
        problems(bank::check(g.entries, {}, {.question = 16, .option = 0}).problems),
        (std::vector<QStringList>{{"1", u("to'g'ri javob belgilanmagan")},
                                  {"3", u("to'g'ri javob bittadan ko'p: A, B")},
                                  {"5", u("variantlar soni 4 emas, 5")},
                                  {"7", u("savol matni juda uzun: 21 belgi, ko'pi bilan 16")}}));

    // Aiken: a question that never gets its ANSWER line, options out of order.
    const QByteArray aiken =
        "Birinchi\nA) 1\nB) 2\nC) 3\nD) 4\n\nIkkinchi\nA) 1\nC) 2\nB) 3\nD) 4\nANSWER: C\n";
    const bank::ReadResult a = bank::read(aiken, QStringLiteral("q.txt"));
    EXPECT_EQ(problems(a.problems),
              (std::vector<QStringList>{{"1", u("savolning ANSWER: qatori yo'q (6-qatorgacha)")},
                                        {"7", u("variantlar A, B, C, D tartibida emas (ACBD)")}}));
    // Stops the test here if the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].answer, u("B"));  // the option lettered C, second in the file
}

// Bytes that cannot be a question file make read() throw, unlike faults in single questions, which
// it lists as problems.
TEST(BankRead, FilesThatAreNoQuestionFileAreRefusedWithAMessage) {
    // A workbook without questions is a valid file. Cut in half below, it loses the zip directory,
    // which stands at the end.
    const QByteArray sheet = bank::write({}, bank::Format::Xlsx, {});
    const QByteArray cases[] = {
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(500, '\0'),  // old .xls
        sheet.left(sheet.size() / 2),                                               // cut short
        bank::zip::write({{QStringLiteral("hello.txt"), "salom"}}),                 // a zip
        bank_testing::workbook(
            QStringLiteral("<row><c t=\"s\"><v>5</v></c></row>")),         // no string 5
        bank_testing::workbook(QStringLiteral("<row><c><v>1</c></row>")),  // broken XML
        "<?xml version=\"1.0\"?><quiz><question type=\"multichoice\"></quiz>",
    };
    for (const QByteArray& bytes : cases) EXPECT_THROW(bank::read(bytes, "q"), bank::Error);
    // An empty file says so.
    EXPECT_EQ(problems(bank::read("\n\n", "q.csv").problems),
              (std::vector<QStringList>{{"0", u("faylda birorta ham savol topilmadi")}}));
}

// --- encodings -----------------------------------------------------------------------------

TEST(BankEncoding, FoundFromTheBomOrTheBytesAndChoosable) {
    const QString cyrillic = u("Ўзбекистон пойтахти?;Тошкент;Самарқанд;Бухоро;Хива;А\n");
    const QString turkish = u("Ağaç şişesi?;bir;iki;üç;dört;A\n");
    auto utf16 = [](const QString& s) {
        QStringEncoder e(QStringEncoder::Utf16LE);
        QByteArray b = e.encode(s);
        return QByteArray("\xFF\xFE") + b;
    };
    // Windows code pages, made byte by byte from the code charts' letters used here.
    auto cp1251 = [](const QString& s) {
        QByteArray out;
        for (QChar c : s) {
            const char16_t x = c.unicode();
            if (x < 0x80)
                out += char(x);
            else if (x >= 0x410 && x <= 0x44F)
                out += char(0xC0 + (x - 0x410));
            else if (x == 0x40E)
                out += char(0xA1);  // Ў
            else if (x == 0x45E)
                out += char(0xA2);  // ў
            else
                out += '?';  // қ and the like are not in 1251
        }
        return out;
    };
    // é, è and ê have the same codes in Latin-1 and Windows-1252, which differ just between 0x80
    // and 0x9F, so toLatin1() gives valid 1252 bytes.
    const QString latinOnly = u("Café crème?;oui;non;peut-être;jamais;A\n");
    auto latin1 = [](const QString& s) { return s.toLatin1(); };
    // ğ and ş are the letters that matter: they take 0xF0 and 0xFE, where Windows-1252 has ð and
    // þ. The other cases have the same codes in both pages, and the default passes ASCII through.
    auto cp1254 = [](const QString& s) {
        QByteArray out;
        for (QChar c : s) {
            switch (c.unicode()) {
                case u'ğ':
                    out += char(0xF0);
                    break;
                case u'ş':
                    out += char(0xFE);
                    break;
                case u'ç':
                    out += char(0xE7);
                    break;
                case u'ü':
                    out += char(0xFC);
                    break;
                case u'ö':
                    out += char(0xF6);
                    break;
                default:
                    out += char(c.unicode());
            }
        }
        return out;
    };
    // A sentence of its own for Windows-1251, without the қ of `cyrillic`, which that code page
    // lacks and the function above would turn into a question mark.
    const QString cyrillic1251 = u("Ўзбекистон пойтахти?;Тошкент;Бухоро;Хива;Нукус;А\n");
    // `found` is the encoding read() must report, and `firstCell` the question's text, which comes
    // out garbled if the letters were decoded with another code page.
    struct Case {
        const char* name;
        QByteArray bytes;
        bank::Encoding found;
        QString firstCell;
    };
    const Case cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + cyrillic.toUtf8(), bank::Encoding::Utf8,
         u("Ўзбекистон пойтахти?")},
        {"UTF-8", cyrillic.toUtf8(), bank::Encoding::Utf8, u("Ўзбекистон пойтахти?")},
        {"UTF-16 with BOM and tabs (Excel's Unicode text)",
         utf16(QString(cyrillic).replace(u';', u'\t')), bank::Encoding::Utf16,
         u("Ўзбекистон пойтахти?")},
        {"Windows-1251", cp1251(cyrillic1251), bank::Encoding::Cp1251, u("Ўзбекистон пойтахти?")},
        {"Windows-1252", latin1(latinOnly), bank::Encoding::Cp1252, u("Café crème?")},
        {"Windows-1254", cp1254(turkish), bank::Encoding::Cp1254, u("Ağaç şişesi?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bank::ReadResult r = bank::read(c.bytes, QStringLiteral("q.csv"));
        EXPECT_EQ(r.encoding, c.found);
        // Guards the index below. One entry with four options also shows that the separators were
        // found after decoding.
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(r.entries[0].text, c.firstCell);
        EXPECT_EQ(r.entries[0].options.size(), 4);
    }
    // The teacher's choice wins over the guess: the 1254 file read as 1252 has its Icelandic
    // letters instead.
    const bank::ReadResult chosen =
        bank::read(cp1254(turkish), QStringLiteral("q.csv"), std::nullopt, bank::Encoding::Cp1252);
    EXPECT_EQ(chosen.encoding, bank::Encoding::Cp1252);
    EXPECT_EQ(chosen.entries.at(0).text, u("Aðaç þiþesi?"));
    // An XML file's declaration names its code page.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><quiz><question "
        "type=\"multichoice\"><questiontext format=\"plain_text\"><text>" +
        cp1251(u("Тест")) + "</text></questiontext></question></quiz>";
    // Just the text is looked at. The question has no answers, which read() lets through and which
    // does not matter here.
    EXPECT_EQ(bank::read(xml, QStringLiteral("q.xml")).entries.at(0).text, u("Тест"));
}

// --- round trips ---------------------------------------------------------------------------

TEST(BankRoundTrip, EachFormatWrittenAndReadBackGivesTheSameQuestions) {
    std::vector<bank::Question> questions;
    // `answer` is the position of the right option counted from 0, so 2 stands for C.
    auto add = [&](const QString& text, std::array<QString, 4> options, int answer) {
        questions.push_back({text, options, answer, 0});
    };
    // Packs in the signs that have a meaning in some format: a line break, braces, =, ~ and # for
    // GIFT, quotes and semicolons for CSV, < and & for XML. A writer that forgets to escape one of
    // them loses or changes text here.
    add(u("Ikki qatorli\r\nsavol: {qavs} = ~tilda# va \"qo'shtirnoq\"; <teg> & belgi"),
        {u("a; b"), u("\"c\""), u("d = e"), u("{f}")}, 2);
    add(u("Ўзбекистоннинг энг баланд чўққиси?"),
        {u("Хазрати Султон"), u("Бобойтоғ"), u("Чимён"), u("Қизилнура")}, 0);
    // Options that look like numbers must come back as the same text and not as values: "75%" may
    // not become 0.75. The last one is a backslash followed by the letter n, which must not turn
    // into a line break.
    add(u("3/4 = ?"), {u("0.75"), u("75%"), u("1,5"), u("\\n emas")}, 3);
    for (bank::Format f : {bank::Format::Xlsx, bank::Format::Csv, bank::Format::Aiken,
                           bank::Format::Gift, bank::Format::MoodleXml}) {
        SCOPED_TRACE(bank::formatName(f).toStdString());
        // The third argument contains a colon, which GIFT treats as a special sign, so it too has
        // to be written without upsetting the questions.
        const QByteArray bytes = bank::write(questions, f, u("Geografiya: 7-sinf"));
        std::vector<bank::Problem> readProblems;
        const bank::Checked back =
            readChecked(bytes, u("eksport.") + bank::extension(f), &readProblems);
        EXPECT_TRUE(readProblems.empty());
        EXPECT_TRUE(back.problems.empty())
            << (back.problems.empty() ? "" : back.problems[0].toString().toStdString());
        // Compares whole rows, so a changed letter, a lost line break, a swapped option or a
        // shifted answer fails, as does a missing question.
        EXPECT_EQ(rows(back.questions), rows(questions));
    }
    // Aiken has no room for an option of several lines: refused, not cut.
    questions[0].options[1] = u("bir\r\nikki");
    EXPECT_THROW(bank::write(questions, bank::Format::Aiken, {}), bank::Error);
}

TEST(BankRoundTrip, StoredQuestionsKeepTheirAnswerAndOneThatMatchesNoOptionIsNamed) {
    const bank::Checked c = bank::fromStored({
        {u("Birinchi"), {u("1"), u("2"), u("3"), u("4")}, u("3")},
        {u("Buzilgan"), {u("1"), u("2"), u("3"), u("4")}, u("5")},
    });
    EXPECT_EQ(rows(c.questions),
              (std::vector<QStringList>{{u("Birinchi"), "1", "2", "3", "4", "C"}}));
    EXPECT_EQ(problems(c.problems),
              (std::vector<QStringList>{
                  {"0", u("\"Buzilgan\" savolining to'g'ri javobi variantlarning birortasi ham "
                          "emas")}}));
}

}  // namespace
