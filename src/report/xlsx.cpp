// The workbook through libxlsxwriter, row by row (its constant-memory mode keeps only the row
// being written), so 100,000 results need no more memory than ten.
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "file_path.h"
#include "order.h"
#include "write.h"

namespace report {

namespace {

// A cell holds at most 32,767 characters; longer text is cut at a character's start.
std::string cellText(const std::string& text) {
    // Counted in bytes, not characters. UTF-8 never takes fewer bytes than Excel counts
    // characters, so the result fits, though text outside ASCII may be cut earlier than it had to
    // be.
    constexpr std::size_t kMax = 32767;
    if (text.size() <= kMax) return text;
    // text[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: a two-byte letter at bytes 32766 and 32767 gives cut = 32766 and is
    // dropped whole.
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// Owns the workbook and a write position. The order of calls matters: sheet() writes the header as
// row 0, next() must come before the cells of each row, the first included, and each cell call
// then fills one column and moves right. Rows can only go downwards, because a finished row has
// left memory. Only close() keeps the file; a Book destroyed earlier, as when a cell write throws,
// removes it.
class Book {
public:
    explicit Book(const std::string& path) : path_(path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(path.c_str(), &options);
        if (!book_) throw std::runtime_error(path + ": cannot start the workbook");
        // Formats belong to the workbook and are freed with it, so none may be used after close().
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        format_set_bg_color(bold_, 0xE8EDF2);
        date_ = workbook_add_format(book_);
        format_set_num_format(date_, "yyyy-mm-dd hh:mm");
        percent_ = workbook_add_format(book_);
        format_set_num_format(percent_, "0.0%");
        fraction_ = workbook_add_format(book_);
        format_set_num_format(fraction_, "0.00");
    }
    ~Book() {
        if (!book_) return;
        // Abandoned: the library frees its memory only by writing the file, which is then
        // no report and goes.
        workbook_close(book_);
        // With an error code the removal reports failure without throwing, which matters in a
        // destructor that may be running during another exception.
        std::error_code ec;
        std::filesystem::remove(pathOf(path_), ec);
    }
    // Two copies would hold the same workbook and close it twice.
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // A new sheet with its header row bold and frozen (and its first `frozen` columns); filters
    // over `rows` rows below it.
    void sheet(const std::string& name, const std::vector<std::pair<std::string, double>>& columns,
               std::size_t rows, lxw_col_t frozen = 0) {
        sheet_ = workbook_add_worksheet(book_, name.c_str());
        // The library returns null for a name it refuses, such as one too long or already used in
        // this workbook.
        if (!sheet_) throw std::runtime_error(path_ + ": cannot add the sheet " + name);
        row_ = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 columns[c].second, nullptr);
            check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c),
                                         cellText(columns[c].first).c_str(), bold_));
        }
        worksheet_freeze_panes(sheet_, 1, frozen);
        // The header is row 0, so the last data row has the index `rows`: 10 results give rows 0
        // to 10. `columns` must not be empty, or size() - 1 would wrap round.
        check(worksheet_autofilter(sheet_, 0, 0, static_cast<lxw_row_t>(rows),
                                   static_cast<lxw_col_t>(columns.size() - 1)));
    }
    // sheet() leaves col_ alone; this is the only place that sets it back to the first column.
    void next() { ++row_, col_ = 0; }
    void text(const std::string& s) {
        // An empty text writes no cell but still uses up its column, so the values after it stay
        // under their headers.
        if (!s.empty())
            check(worksheet_write_string(sheet_, row_, col_, cellText(s).c_str(), nullptr));
        ++col_;
    }
    void number(double v, lxw_format* format = nullptr) {
        check(worksheet_write_number(sheet_, row_, col_++, v, format));
    }
    void number(const std::optional<double>& v, lxw_format* format = nullptr) {
        // No value leaves the cell blank rather than 0, and the column is still passed over.
        if (v)
            number(*v, format);
        else
            ++col_;
    }
    // Spreadsheet numbers are doubles, which hold whole numbers exactly up to 2^53.
    void whole(std::int64_t v) { number(static_cast<double>(v)); }
    void when(const std::optional<Stamp>& s, lxw_format* format) {
        // The time goes in as a day count and only the format makes it read as a date: 2024-05-10
        // 12:00 is 45422.5.
        number(s ? std::optional<double>(serialOf(*s)) : std::nullopt, format);
    }
    void close() {
        lxw_error e = workbook_close(book_);
        // workbook_close frees the workbook even when it fails, so the pointer is cleared before
        // the throw below; otherwise the destructor would close it again.
        book_ = nullptr;
        if (e != LXW_NO_ERROR) {
            std::error_code ec;
            std::filesystem::remove(pathOf(path_), ec);
            throw std::runtime_error(path_ + ": cannot write the workbook: " + lxw_strerror(e));
        }
    }

    // Public because writeXlsx picks the format for each cell.
    lxw_format *date_, *percent_, *fraction_;

private:
    void check(lxw_error e) {
        if (e != LXW_NO_ERROR) throw std::runtime_error(path_ + ": " + lxw_strerror(e));
    }

    std::string path_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_;
    lxw_row_t row_ = 0;
    lxw_col_t col_ = 0;
};

// The percent format multiplies by 100 when showing, so 72.5 must be stored as 0.725 to read
// 72.5%.
std::optional<double> share(const std::optional<double>& percent) {
    return percent ? std::optional<double>(*percent / 100) : std::nullopt;
}

// How many of Excel's characters (UTF-16 units) the UTF-8 sequence led by `lead` makes.
std::size_t units(unsigned char lead) {
    // Lead bytes from 0xF0 start four-byte sequences, for characters beyond U+FFFF, which UTF-16
    // writes as a pair.
    return lead >= 0xF0 ? 2 : 1;
}

// `text` cut to at most `room` of Excel's characters, at a character's start.
std::string cutTo(const std::string& text, std::size_t room) {
    std::size_t used = 0, at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // `at` still points at the lead byte here, so a character that does not fit is left out
        // whole: with 30 of 31 units used, an emoji needs 2 and the text ends at 30.
        if (used + units(lead) > room) break;
        used += units(lead);
        // Steps over the lead byte and then its continuation bytes, to the start of the next
        // character.
        for (++at; at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;) ++at;
    }
    return text.substr(0, at);
}

std::string trimEnd(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::string journalSheetName(const std::string& className, std::vector<std::string>& taken) {
    // Excel's rules: at most 31 characters, none of []:*?/\, no apostrophe at either end, and
    // no two sheets alike whatever their letter case.
    constexpr std::size_t kMax = 31;
    std::string name = className;
    // Going byte by byte is enough: the forbidden characters are ASCII, and no byte of a longer
    // UTF-8 sequence has an ASCII value.
    for (char& ch : name)
        if (std::string_view("[]:*?/\\").find(ch) != std::string_view::npos) ch = '_';
    // The prefix takes 13 of the 31 characters, leaving 18 for the class name. It also means the
    // sheet name can never begin with an apostrophe.
    const std::string base = "Sinf jurnali " + name;
    auto finish = [](std::string s) {
        // Spaces go first, since trimming can uncover an apostrophe at the end. An empty class
        // name comes out as "Sinf jurnali".
        s = trimEnd(std::move(s));
        if (!s.empty() && s.back() == '\'') s.back() = '_';
        return s;
    };
    auto free = [&](const std::string& s) {
        return std::none_of(taken.begin(), taken.end(),
                            [&](const std::string& t) { return sameName(t, s); });
    };
    std::string out = finish(cutTo(base, kMax));
    // Numbering starts at 2, the unnumbered name counting as the first. Each try gives a different
    // name, so the loop ends once it passes those in `taken`.
    for (int n = 2; !free(out); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The base is cut again to make room for the suffix: " (2)" takes 4, so 27 characters of
        // the base remain. The suffix is added after finish(), and its closing bracket keeps the
        // end valid.
        out = finish(cutTo(base, kMax - suffix.size())) + suffix;
    }
    taken.push_back(out);
    return out;
}

namespace {}  // namespace

void writeXlsx(const Figures& f, const std::string& path) {
    // If anything below throws, this object's destructor removes the partly written file.
    Book b(path);

    b.sheet("Mavzular",
            {{"Mavzu", 28},
             {"Urinishlar", 11},
             {"O'quvchilar", 11},
             {"O'rtacha", 10},
             {"Mediana", 10},
             {"Eng past", 10},
             {"Eng yuqori", 10},
             {"Sanasiz (taxminiy)", 16}},
            f.topics.size());
    // Cells are placed by the order of the calls alone, here and in the sheets below, so a column
    // added to a header needs its call at the same place in the loop.
    for (const auto& t : f.topics) {
        b.next();
        b.text(t.topic);
        b.whole(t.attempts);
        b.whole(t.students);
        for (const auto& p : {t.mean, t.median, t.lowest, t.highest})
            b.number(share(p), b.percent_);
        b.whole(t.estimated);
    }

    b.sheet("Urinishlar",
            {{"O'quvchi", 24},
             {"Mavzu", 24},
             {"To'g'ri javoblar", 9},
             {"Savollar", 9},
             {"Foiz", 8},
             {"Taxminiy", 9},
             {"Boshlangan", 17},
             {"Tugagan", 17},
             {"Vaqt (soniya)", 10},
             {"Vaqt tugagan", 10},
             {"Urinish", 9}},
            f.results.size());
    for (const auto& r : f.results) {
        b.next();
        b.text(r.student);
        b.text(r.topic);
        b.whole(r.degree);
        b.whole(r.questions);
        b.number(share(r.percent), b.percent_);
        b.text(r.estimated ? "ha" : "");
        b.when(r.started, b.date_);
        b.when(r.finished, b.date_);
        b.number(r.seconds ? std::optional<double>(static_cast<double>(*r.seconds)) : std::nullopt);
        // Three outcomes: "ha" or "yo'q" for a result that has an attempt id, and blank for one
        // without, where `timedOut` is not consulted.
        b.text(r.attemptId ? (r.timedOut ? "ha" : "yo'q") : "");
        b.number(r.attemptId ? std::optional<double>(static_cast<double>(*r.attemptId))
                             : std::nullopt);
    }

    b.sheet("O'quvchilar",
            {{"O'quvchi", 24},
             {"Mavzu", 24},
             {"Urinishlar", 10},
             {"Eng yaxshi", 10},
             {"Oxirgi", 10},
             {"Oxirgi urinish", 17},
             {"Vaqt (soniya)", 10}},
            f.students.size());
    for (const auto& s : f.students) {
        b.next();
        b.text(s.student);
        b.text(s.topic);
        b.whole(s.attempts);
        b.number(share(s.best), b.percent_);
        b.number(share(s.last), b.percent_);
        b.when(s.lastDate, b.date_);
        b.number(s.lastSeconds ? std::optional<double>(static_cast<double>(*s.lastSeconds))
                               : std::nullopt);
    }

    b.sheet("Savollar",
            {{"Mavzu", 24},
             {"Savol raqami", 9},
             {"Savol", 40},
             {"O'chirilgan", 9},
             {"Javoblar", 9},
             {"To'g'ri", 9},
             {"To'g'ri ulushi", 10},
             {"Eng ko'p tanlangan xato javob", 28},
             {"Necha marta", 9},
             {"Ajratish indeksi", 10}},
            f.questions.size());
    for (const auto& q : f.questions) {
        b.next();
        b.text(q.topic);
        b.whole(q.questionId);
        b.text(q.text);
        b.text(q.deleted ? "ha" : "");
        b.whole(q.answers);
        b.whole(q.right);
        // Written without share(), so the value is taken as a fraction already: 0.5 shows as
        // 50.0%.
        b.number(q.rightShare, b.percent_);
        b.text(q.commonWrong);
        b.whole(q.commonWrongCount);
        b.number(q.discrimination, b.fraction_);
    }

    // A class's register: its students in a register's order, the grade of each one's last
    // result per topic as a number, blank where there is none, to be copied as it stands.
    std::vector<std::string> taken = {"Mavzular", "Urinishlar", "O'quvchilar", "Savollar"};
    for (const auto& c : f.classes) {
        std::vector<std::pair<std::string, double>> columns = {
            {"Familiya", 20}, {"Ism", 16}, {"Login", 14}};
        // One column per topic of this class, so registers can differ in width. The marks below
        // are written by position and must follow the order of c.topics.
        for (const auto& t : c.topics) columns.emplace_back(t.topic, 12);
        // The 3 frozen columns keep surname, first name and login in view while the topics scroll
        // sideways.
        b.sheet(journalSheetName(c.name, taken), columns, c.students.size(), 3);
        for (const auto& s : c.students) {
            b.next();
            b.text(s.lastName);
            b.text(s.firstName);
            b.text(s.login);
            for (const auto& m : s.marks)
                b.number(m.grade ? std::optional<double>(*m.grade) : std::nullopt);
        }
    }
    // Must stay the last step: it writes the file out and reports a failure, and without it the
    // destructor would delete the workbook.
    b.close();
}

}  // namespace report
