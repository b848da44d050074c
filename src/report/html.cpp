// The page: a summary chart of the topics, then per topic its figures with a histogram and
// the mean per day, then the students and the questions. Charts are SVG drawn here, styles
// inline; a content policy forbids the page to fetch anything.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "file_path.h"
#include "write.h"

namespace report {

namespace {

// Works byte by byte, which leaves UTF-8 intact: the five replaced characters are ASCII and do not
// occur inside a multi-byte sequence. Both kinds of quote are replaced, so the result fits an
// attribute value as well as element text. Escape a text once only: a second pass would turn
// "&lt;" into "&amp;lt;".
void escape(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

// One decimal is precise enough for the SVG coordinates. Those, and formatPercent's search for
// '.', need a point as the decimal separator, which snprintf takes from the C locale.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Keeps a missing figure apart from a real 0 %.
std::string orDash(const std::optional<double>& p) {
    return p ? formatPercent(*p) : "—";
}

// The charts take their fill from these variables, so renaming --bar here means changing it in the
// drawing functions too. The print block lifts the scrolling from wide tables, since paper cannot
// be scrolled.
const char* kStyle = R"(
:root{--ink:#1d2733;--muted:#5b6878;--line:#d6dde6;--bar:#2f6fb3;--low:#c0392b;--bg:#f6f8fa}
*{box-sizing:border-box}
body{margin:0 auto;max-width:60rem;padding:1rem;font:15px/1.45 Calibri,Carlito,"DejaVu Sans",sans-serif;color:var(--ink)}
h1{font-size:1.5rem;margin:.2rem 0}
h2{font-size:1.2rem;margin:1.6rem 0 .5rem;border-bottom:2px solid var(--line);padding-bottom:.2rem}
h3{font-size:1.05rem;margin:1.2rem 0 .4rem}
p.meta{color:var(--muted);margin:.2rem 0}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;margin:.4rem 0;font-size:.9rem}
th,td{border:1px solid var(--line);padding:.25rem .45rem;text-align:left;vertical-align:top}
img.thumb{display:block;max-width:96px;max-height:72px;margin:0 0 .2rem}
th{background:var(--bg)}
td.n{text-align:right;white-space:nowrap}
.est{color:var(--muted)}
.charts{display:flex;flex-wrap:wrap;gap:1rem}
figure{margin:.4rem 0;flex:1 1 18rem;min-width:0}
figcaption{font-size:.85rem;color:var(--muted)}
svg.chart{width:100%;height:auto;display:block}
svg text{font:11px Calibri,Carlito,"DejaVu Sans",sans-serif;fill:var(--ink)}
section.topic{break-inside:avoid}
@page{size:A4;margin:14mm}
@media print{body{max-width:none;padding:0;font-size:11pt}.scroll{overflow:visible}
 h2{break-after:avoid}tr,figure{break-inside:avoid}}
)";

// Bars of a histogram: counts per tenth of the percentage scale.
void histogram(std::string& out, const TopicFigures& t) {
    // These sizes repeat the viewBox written below as a literal, so the two must change together.
    // Ten slots share 400 - 30 - 4 units, 36.6 each, and a full bar is 180 - 24 - 12 = 144 units
    // tall.
    const double w = 400, h = 180, left = 30, bottom = 24, top = 12;
    // Starts at 1 rather than 0 so that a histogram without counts does not divide by zero when
    // the bars are scaled.
    std::int64_t most = 1;
    for (auto c : t.histogram) most = std::max(most, c);
    const double slot = (w - left - 4) / kHistogramBins, plot = h - bottom - top;
    out += "<svg class=\"chart histogram\" viewBox=\"0 0 400 180\" role=\"img\" aria-label=\"";
    escape(out, t.topic);
    out += ": foizlar taqsimoti\">";
    out += "<line x1=\"" + num(left) + "\" y1=\"" + num(h - bottom) + "\" x2=\"" + num(w - 4) +
           "\" y2=\"" + num(h - bottom) + "\" stroke=\"#8a96a3\"/>";
    for (int i = 0; i < kHistogramBins; ++i) {
        // Bars are scaled to the fullest bin, not to the total. With 10 as the highest count, a
        // bin of 5 is 72 units tall; as SVG's y grows downwards, its top lies at 156 - 72 = 84.
        const double x = left + i * slot, bh = plot * static_cast<double>(t.histogram[i]) / most;
        // An empty bin gets neither bar nor count, but its axis label below is still written, so
        // the scale stays complete.
        if (t.histogram[i]) {
            // The bar is 4 units narrower than its slot, which leaves a gap between neighbours.
            // The tooltip's range ends in 9 except in the last bin, which also holds 100 %.
            out += "<rect class=\"bar\" x=\"" + num(x + 2) + "\" y=\"" + num(h - bottom - bh) +
                   "\" width=\"" + num(slot - 4) + "\" height=\"" + num(bh) +
                   "\" fill=\"var(--bar)\"><title>" + std::to_string(i * 10) + "–" +
                   std::to_string(i == kHistogramBins - 1 ? 100 : i * 10 + 9) +
                   "%: " + std::to_string(t.histogram[i]) + "</title></rect>";
            out += "<text x=\"" + num(x + slot / 2) + "\" y=\"" + num(h - bottom - bh - 3) +
                   "\" text-anchor=\"middle\">" + std::to_string(t.histogram[i]) + "</text>";
        }
        out += "<text x=\"" + num(x + slot / 2) + "\" y=\"" + num(h - 8) +
               "\" text-anchor=\"middle\">" + std::to_string(i * 10) + "</text>";
    }
    out += "</svg>";
}

// Mean percentage per day, as bars on a 0-100 scale.
void perDay(std::string& out, const TopicFigures& t) {
    // Needs at least one day: with none, the slot width would divide by zero and the label step
    // would be 0, which the remainder below cannot take. renderHtml checks this before calling.
    const double w = 400, h = 180, left = 30, bottom = 24, top = 12, plot = h - bottom - top;
    const double slot = (w - left - 4) / static_cast<double>(t.days.size());
    out += "<svg class=\"chart days\" viewBox=\"0 0 400 180\" role=\"img\" aria-label=\"";
    escape(out, t.topic);
    out += ": kunlar bo'yicha o'rtacha natija\">";
    // Grid lines at 0, 50 and 100 %. Unlike the histogram, the scale is fixed, so the charts of
    // different topics can be compared by eye: 50 % lies at 156 - 72 = 84 in each.
    for (int p = 0; p <= 100; p += 50) {
        const double y = h - bottom - plot * p / 100;
        out += "<line x1=\"" + num(left) + "\" y1=\"" + num(y) + "\" x2=\"" + num(w - 4) +
               "\" y2=\"" + num(y) + "\" stroke=\"#d6dde6\"/><text x=\"" + num(left - 4) +
               "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" + std::to_string(p) + "</text>";
    }
    // Labels on at most about eight days, so they never overlap.
    const std::size_t every = (t.days.size() + 7) / 8;
    for (std::size_t i = 0; i < t.days.size(); ++i) {
        const auto& d = t.days[i];
        // The bar takes the middle 70 % of its slot. The slots follow the order of the entries and
        // not the calendar, so days without results leave no gap.
        const double x = left + static_cast<double>(i) * slot, bh = plot * d.mean / 100;
        out += "<rect class=\"bar\" x=\"" + num(x + slot * 0.15) + "\" y=\"" +
               num(h - bottom - bh) + "\" width=\"" + num(slot * 0.7) + "\" height=\"" + num(bh) +
               "\" fill=\"var(--bar)\"><title>" + formatDay(d.day) + ": " + formatPercent(d.mean) +
               ", " + std::to_string(d.attempts) + " ta urinish</title></rect>";
        // The step is the number of days divided by eight, rounded up: 20 days give 3, so days 0,
        // 3, ..., 18 are labelled, seven in all. The label drops the year from the formatted day,
        // "2024-03-15" becoming "03-15"; the tooltip keeps the full date.
        if (i % every == 0)
            out += "<text x=\"" + num(x + slot / 2) + "\" y=\"" + num(h - 8) +
                   "\" text-anchor=\"middle\">" + formatDay(d.day).substr(5) + "</text>";
    }
    out += "</svg>";
}

// A label cut to fit beside a bar; cutting may split a UTF-8 sequence, so it steps back to a
// character's start.
std::string shortLabel(const std::string& text) {
    // Lengths are in bytes, so a Cyrillic text, at two bytes a letter, is cut after about half as
    // many letters as a Latin one.
    if (text.size() <= 28) return text;
    // text[cut] is the first byte to be dropped. If it continues a character, that character began
    // before the cut and must go whole: a two-byte letter at bytes 25 and 26 moves the cut from 26
    // to 25.
    std::size_t cut = 26;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

// Input for meanBars, built afresh for one chart and dropped after it.
struct Bar {
    // A reference, not a copy: the named string must outlive the bar. Both callers point into the
    // figures they were given, which stay in place while the chart is drawn.
    const std::string& label;
    // Without a value the row shows a short text instead of a bar of no length, which would look
    // like 0 %.
    std::optional<double> mean;
    bool own = false;  // drawn in its own colour
};

// One horizontal bar per label: its mean percentage. `label` names the chart, as HTML.
void meanBars(std::string& out, const std::vector<Bar>& bars, const char* kind,
              std::string_view label) {
    const double row = 22, left = 150, w = 400;
    // The height grows with the number of bars, so rows keep their size however many there are:
    // three bars give 22 * 3 + 8 = 74 units.
    const double h = row * static_cast<double>(bars.size()) + 8;
    out += std::string("<svg class=\"chart ") + kind + "\" viewBox=\"0 0 400 " + num(h) +
           "\" role=\"img\" aria-label=\"";
    // Goes into the attribute as it stands, so a caller must have escaped whatever in it comes
    // from the data.
    out.append(label);
    out += "\">";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const double y = 4 + row * static_cast<double>(i);
        out += "<text x=\"" + num(left - 6) + "\" y=\"" + num(y + 15) + "\" text-anchor=\"end\">";
        // Shortened first and escaped afterwards. The other way round, the cut could land inside
        // an entity such as "&amp;".
        escape(out, shortLabel(b.label));
        out += "</text>";
        if (b.mean) {
            // The 50 units kept free on the right hold the percentage written after the bar. That
            // leaves 400 - 150 - 50 = 200 units for 100 %, so a mean of 75 % draws 150.
            const double bw = (w - left - 50) * *b.mean / 100;
            // The fill of an own bar is the variable --own, which is defined in kClassStyle alone,
            // so such a bar needs a page that includes that style.
            out += "<rect class=\"bar" + std::string(b.own ? " own" : "") + "\" x=\"" + num(left) +
                   "\" y=\"" + num(y + 3) + "\" width=\"" + num(bw) + "\" height=\"" +
                   num(row - 6) + "\" fill=\"var(--" + (b.own ? "own" : "bar") + ")\"/><text x=\"" +
                   num(left + bw + 4) + "\" y=\"" + num(y + 15) + "\">" + formatPercent(*b.mean) +
                   "</text>";
        } else {
            out += "<text x=\"" + num(left) + "\" y=\"" + num(y + 15) +
                   "\" fill=\"#5b6878\">natija yo'q</text>";
        }
    }
    out += "</svg>";
}

// `own` is left at its default here, so the topics' bars all share one colour. A topic without a
// mean still gets its row.
void topicMeans(std::string& out, const std::vector<TopicFigures>& topics) {
    std::vector<Bar> bars;
    for (const auto& t : topics) bars.push_back({t.topic, t.mean});
    meanBars(out, bars, "means", "Mavzular bo'yicha o'rtacha natija");
}

// Takes raw text and escapes it, so callers must not escape first. `number` only selects the class
// that aligns the cell to the right and keeps it on one line.
void cell(std::string& out, std::string_view text, bool number = false) {
    out += number ? "<td class=\"n\">" : "<td>";
    escape(out, text);
    out += "</td>";
}

// Added to the page's style only where it has classes, so a page without is as it was.
const char* kClassStyle = R"(
:root{--own:#d9822b}
section.class~section.class{break-before:page}
section.class figure{flex:0 1 24rem}
table.journal td.n{text-align:center}
)";

// A class's section: per topic its figures and the grades of its students' last results,
// each topic's chart setting the class against the others, and the register of grades.
void classSection(std::string& out, const Figures& f, const ClassFigures& c) {
    // Each way out of this function must close the section itself; the early return below does so
    // for a class without topics.
    out += "<section class=\"class\"><h3>";
    escape(out, c.name);
    out += " sinfi</h3>\n<p class=\"meta\">O'quvchilar: " + std::to_string(c.students.size()) +
           ".</p>\n";
    if (c.topics.empty()) {
        out += "<p class=\"meta\">Bu sinf o'quvchilarining natijasi yo'q.</p></section>\n";
        return;
    }
    out +=
        "<div class=\"scroll\"><table class=\"class-topics\"><tr><th>Mavzu</th>"
        "<th>Urinishlar</th><th>Topshirganlar</th><th>O'rtacha</th><th>5 (a'lo)</th>"
        "<th>4 (yaxshi)</th><th>3 (qoniqarli)</th><th>2 (qoniqarsiz)</th>"
        "<th>Topshirmaganlar</th></tr>\n";
    for (const auto& t : c.topics) {
        out += "<tr>";
        cell(out, t.topic);
        cell(out, std::to_string(t.attempts), true);
        // Shown against the size of the class, for example "18 / 25".
        cell(out, std::to_string(t.students) + " / " + std::to_string(c.students.size()), true);
        cell(out, orDash(t.mean), true);
        // grades[0] counts the 2s and grades[3] the 5s, while the headings run from 5 down to 2,
        // hence the loop downwards.
        for (int g = 3; g >= 0; --g) cell(out, std::to_string(t.grades[g]), true);
        std::string absent;
        for (const auto& name : t.absent) absent += (absent.empty() ? "" : ", ") + name;
        cell(out, absent.empty() ? "—" : absent);
        out += "</tr>\n";
    }
    out += "</table></div>\n";

    // The class against the others: where there are others, and a mean to show.
    std::string charts;
    // The charts are gathered in a string of their own, so that the surrounding div is written
    // only if at least one topic yields a chart.
    for (const auto& t : c.topics) {
        // The means of the other classes are kept with the topic and not with the class, so the
        // topic's figures are looked up by name. They cover the classes that were not chosen as
        // well.
        auto topic = std::find_if(f.topics.begin(), f.topics.end(),
                                  [&](const TopicFigures& x) { return x.topic == t.topic; });
        if (topic == f.topics.end() || topic->classes.size() < 2 ||
            std::none_of(topic->classes.begin(), topic->classes.end(),
                         [](const TopicFigures::ClassMean& m) { return m.mean.has_value(); }))
            continue;
        std::vector<Bar> bars;
        // The class this section describes is found by its exact name and drawn in its own colour;
        // the others keep the common one.
        for (const auto& m : topic->classes) bars.push_back({m.name, m.mean, m.name == c.name});
        // meanBars copies its label unescaped into an attribute in double quotes, so the topic is
        // escaped here, and the apostrophes of the fixed text are written as entities too.
        std::string label;
        escape(label, t.topic);
        label += ": sinflar bo&#39;yicha o&#39;rtacha natija";
        charts += "<figure>";
        meanBars(charts, bars, "classes", label);
        charts += "<figcaption>";
        escape(charts, t.topic);
        charts += ": sinflar bo'yicha o'rtacha natija</figcaption></figure>";
    }
    if (!charts.empty()) out += "<div class=\"charts\">" + charts + "</div>\n";

    out +=
        "<p class=\"meta\">Baholar: har bir o'quvchining mavzu bo'yicha oxirgi natijasi; "
        "— baholanmagan natija.</p>\n<div class=\"scroll\"><table class=\"journal\"><tr>"
        "<th>O'quvchi</th>";
    for (const auto& t : c.topics) {
        out += "<th>";
        escape(out, t.topic);
        out += "</th>";
    }
    out += "</tr>\n";
    for (const auto& s : c.students) {
        out += "<tr>";
        std::string name = s.lastName;
        // The space is added only between two parts that are both present, so a student with just
        // one name gets no stray blank.
        if (!name.empty() && !s.firstName.empty()) name += ' ';
        cell(out, name + s.firstName);
        // Three cases: no result leaves the cell empty, a result without a grade shows a dash, and
        // a graded one shows its digit. The cells are placed by position alone, so marks must
        // follow the order of c.topics, from which the headings were written.
        for (const auto& m : s.marks)
            cell(out, !m.taken ? "" : m.grade ? std::to_string(*m.grade) : "—", true);
        out += "</tr>\n";
    }
    out += "</table></div></section>\n";
}

}  // namespace

// Rounds to one decimal, then drops a zero fraction or changes the point to a comma: 85 gives
// "85%", 66.67 gives "66,7%". Because rounding comes first, 99.96 gives "100%" and not "100,0%".
std::string formatPercent(double percent) {
    std::string s = num(percent);
    if (auto dot = s.find('.'); dot != std::string::npos) {
        if (s.compare(dot, 2, ".0") == 0)
            s.erase(dot);
        else
            s[dot] = ',';
    }
    return s + "%";
}

// Hours appear only from 3600 seconds on: 75 gives "1:15" and 3675 gives "1:01:15". Only the
// leading part goes without zero padding.
std::string formatDuration(std::int64_t seconds) {
    // The sign is taken off before the split and written once in front. Division and remainder of
    // a negative number are both negative, so -75 would otherwise come out as "-1:-15" instead of
    // "-1:15".
    const bool negative = seconds < 0;
    if (negative) seconds = -seconds;
    char buf[40];
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", negative ? "-" : "",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(buf, sizeof buf, "%s%lld:%02lld", negative ? "-" : "",
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return buf;
}

// Builds the page front to back in one string and touches no file; writeHtml does the storing.
// Text from the data must pass through escape or cell on its way in, while the Uzbek wording is
// literal HTML.
std::string renderHtml(const Figures& f) {
    std::string out;
    // Only an estimate that saves regrowing the string; a longer page still works. Embedded
    // pictures are not counted in it.
    out.reserve(64 * 1024 + 300 * (f.students.size() + f.questions.size()));
    out +=
        "<!DOCTYPE html>\n<html lang=\"uz\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'";
    // The questions' pictures are inside the page; a page without them allows no pictures.
    if (std::any_of(f.questions.begin(), f.questions.end(),
                    [](const QuestionFigures& q) { return !q.picture.empty(); }))
        out += "; img-src data:";
    // The opening quote closes the policy's content attribute, so any further directive has to be
    // appended before this point.
    out +=
        "\">"
        "<title>Test natijalari bo'yicha hisobot</title><style>";
    out += kStyle;
    if (!f.classes.empty()) out += kClassStyle;
    out += "</style></head><body>\n<h1>Test natijalari bo'yicha hisobot</h1>\n";

    const Selection& s = f.selection;
    out += "<p class=\"meta\">Mavzular: ";
    if (s.topics.empty()) {
        out += "barchasi";
    } else {
        for (std::size_t i = 0; i < s.topics.size(); ++i) {
            if (i) out += ", ";
            escape(out, s.topics[i]);
        }
    }
    // The classes are left out of the line only when the figures have none and none were asked
    // for.
    if (!f.classes.empty() || !s.classes.empty()) {
        out += ". Sinflar: ";
        if (s.classes.empty()) out += "barchasi";
        // The names are printed as the figures hold them, not as the selection spells them. The
        // second condition skips the loop when no class was chosen, where one word already stands
        // for them all.
        for (std::size_t i = 0; i < f.classes.size() && !s.classes.empty(); ++i) {
            if (i) out += ", ";
            escape(out, f.classes[i].name);
        }
    }
    out += ". Davr: ";
    if (!s.hasRange()) {
        out += "butun davr (sanasiz natijalar ham)";
    } else {
        // A range may be open at one end; a phrase then takes the place of the missing stamp.
        out += s.from ? formatStamp(*s.from) : "boshidan";
        out += " — ";
        out += s.to ? formatStamp(*s.to) : "hozirgacha";
    }
    out += ". Natijalar: " + std::to_string(f.results.size()) + ".</p>\n";

    out += "<h2>Mavzular</h2>\n<figure>";
    topicMeans(out, f.topics);
    out += "<figcaption>Mavzular bo'yicha o'rtacha natija</figcaption></figure>\n";
    for (const auto& t : f.topics) {
        out += "<section class=\"topic\"><h3>";
        escape(out, t.topic);
        out +=
            "</h3><div class=\"scroll\"><table><tr><th>Urinishlar</th><th>O'quvchilar</th>"
            "<th>O'rtacha</th><th>Mediana</th><th>Eng past</th><th>Eng yuqori</th></tr><tr>";
        cell(out, std::to_string(t.attempts), true);
        cell(out, std::to_string(t.students), true);
        // The order of this list must match the headings written just above.
        for (const auto& p : {t.mean, t.median, t.lowest, t.highest}) cell(out, orDash(p), true);
        out += "</tr></table></div>";
        if (t.estimated)
            out += "<p class=\"meta est\">Shundan " + std::to_string(t.estimated) +
                   " ta sanasiz natija: foizi mavzudagi hozirgi savollar soni bo'yicha "
                   "taxminiy.</p>";
        if (t.attempts) {
            out += "<div class=\"charts\"><figure>";
            histogram(out, t);
            out += "<figcaption>Foizlar taqsimoti (urinishlar soni)</figcaption></figure>";
            // Undated results count in the histogram but belong to no day. A topic that has only
            // such results therefore gets one chart, and perDay is spared an empty list.
            if (!t.days.empty()) {
                out += "<figure>";
                perDay(out, t);
                out += "<figcaption>Kunlar bo'yicha o'rtacha natija</figcaption></figure>";
            }
            out += "</div>";
        } else {
            out += "<p class=\"meta\">Bu mavzu bo'yicha natija yo'q.</p>";
        }
        out += "</section>\n";
    }

    if (!f.classes.empty()) {
        out += "<h2>Sinflar</h2>\n";
        // The whole of the figures is passed along because the charts compare the class with
        // others, whose means lie in f.topics.
        for (const auto& c : f.classes) classSection(out, f, c);
    }

    out +=
        "<h2>O'quvchilar</h2>\n<div class=\"scroll\"><table class=\"students\"><tr>"
        "<th>O'quvchi</th><th>Mavzu</th><th>Urinishlar</th><th>Eng yaxshi</th>"
        "<th>Oxirgi</th><th>Oxirgi urinish</th><th>Sarflangan vaqt</th></tr>\n";
    for (const auto& st : f.students) {
        out += "<tr>";
        cell(out, st.student);
        cell(out, st.topic);
        cell(out, std::to_string(st.attempts), true);
        cell(out, orDash(st.best), true);
        cell(out, orDash(st.last), true);
        // Undated results carry no finish time, so the cell says so in words.
        cell(out, st.lastDate ? formatStamp(*st.lastDate) : "sanasiz");
        cell(out, st.lastSeconds ? formatDuration(*st.lastSeconds) : "—", true);
        out += "</tr>\n";
    }
    out += "</table></div>\n";

    out +=
        "<h2>Savollar</h2>\n<p class=\"meta\">Eng ko'p xato qilingan savollar birinchi. "
        "Ajratish indeksi: eng yaxshi 27% urinishlardagi to'g'ri javoblar ulushidan eng past "
        "27% urinishlardagisi ayirmasi.</p>\n<div class=\"scroll\"><table class=\"questions\">"
        "<tr><th>Mavzu</th><th>Savol</th><th>Javoblar</th><th>To'g'ri</th>"
        "<th>Eng ko'p tanlangan xato javob</th><th>Ajratish indeksi</th></tr>\n";
    for (const auto& q : f.questions) {
        out += "<tr>";
        cell(out, q.topic);
        out += "<td>";
        // A deleted question has no text left to show, so its id identifies it.
        if (q.deleted) {
            out += "<span class=\"est\">o'chirilgan savol #" + std::to_string(q.questionId) +
                   "</span>";
        } else {
            if (!q.picture.empty()) {
                out += "<img class=\"thumb\" alt=\"\" src=\"";
                // The page's policy admits images only from data: URIs, so an address of any other
                // kind here would not load.
                escape(out, q.picture);
                out += "\">";
            }
            escape(out, q.text);
        }
        out += "</td>";
        cell(out, std::to_string(q.answers), true);
        // rightShare is a fraction from 0 to 1, whereas the means are percentages already, hence
        // the factor: 0.375 becomes "37,5%".
        cell(out, formatPercent(q.rightShare * 100), true);
        cell(out, q.commonWrong.empty()
                      ? std::string("—")
                      : q.commonWrong + " (" + std::to_string(q.commonWrongCount) + ")");
        // The index is a difference of two shares and lies between -1 and 1, so it is shown with
        // two decimals and no percent sign: shares of 0.75 and 0.25 give "0,50". With "%.2f" there
        // is a separator to replace even for whole values.
        if (q.discrimination) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.2f", *q.discrimination);
            std::string d = buf;
            d[d.find('.')] = ',';
            cell(out, d, true);
        } else {
            cell(out, "—", true);
        }
        out += "</tr>\n";
    }
    out += "</table></div>\n</body></html>\n";
    return out;
}

void writeHtml(const Figures& figures, const std::string& path) {
    // The page is complete before the file is opened, so an exception while rendering leaves an
    // existing report untouched.
    const std::string page = renderHtml(figures);
    // Binary mode keeps Windows from turning each "\n" into "\r\n", so the file holds exactly the
    // bytes that were rendered.
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    if (out) out.write(page.data(), static_cast<std::streamsize>(page.size()));
    // Closing flushes the buffer, and a full disk may show itself only then. Closing before the
    // last test lets that failure reach the exception, as a failed open or write does.
    if (out) out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the report");
}

}  // namespace report
