/*
 * Turns the shared table definitions into Jet table layouts, plain or indexed, and fills a
 * database with a built-in quiz. The layouts come first: a database is created from them, and the
 * demo rows then go into its Tema and Mytable tables. The quiz is constant data held as UTF-8 and
 * converted to Jet text as each row is inserted.
 */
#include "app_schema.h"

#include "jet/text.h"
#include "jet/write.h"
#include "tables/jet_layout.h"

namespace sinov {

namespace {

struct Question {
    const char* question;
    const char* options[4];
    // Index into options, not the stored answer: 0 for "12 × 8" picks "96", and that text is what
    // reaches the table.
    int correct;  // 0..3
};

struct Topic {
    const char* name;
    // Exactly five: a shorter list would still compile, but leave null pointers that
    // addDemoContent passes on as text.
    Question questions[5];
};

// Written for this project.
const Topic kDemo[] = {
    {"Matematika",
     {{"12 × 8 nechaga teng?", {"96", "86", "108", "92"}, 0},
      {"Uchburchak ichki burchaklarining yig'indisi necha gradus?", {"90", "360", "180", "270"}, 2},
      {"Qaysi son tub son?", {"21", "27", "29", "33"}, 2},
      {"x + 7 = 15 bo'lsa, x nechaga teng?", {"7", "8", "22", "9"}, 1},
      {"Kvadratning tomoni 5 sm. Uning yuzi qancha?",
       {"20 sm²", "10 sm²", "25 sm²", "30 sm²"},
       2}}},
    {"Ona tili",
     {{"\"Kitob\" so'zi qaysi so'z turkumiga kiradi?", {"Fe'l", "Ot", "Sifat", "Ravish"}, 1},
      {"O'zbek lotin alifbosida nechta harf bor?", {"26", "29", "33", "35"}, 1},
      {"Qaysi so'z sifat?", {"Yugurmoq", "Daraxt", "Chiroyli", "Tez-tez"}, 2},
      {"Gapning bosh bo'laklari qaysilar?",
       {"Ega va kesim", "To'ldiruvchi va hol", "Aniqlovchi va hol", "Ega va to'ldiruvchi"},
       0},
      {"\"Men maktabga boraman.\"\nBu gapda kesim qaysi so'z?",
       {"Men", "maktabga", "boraman", "gap"},
       2}}},
    {"Tabiatshunoslik",
     {{"Quyosh sistemasidagi eng katta sayyora qaysi?", {"Yer", "Mars", "Yupiter", "Saturn"}, 2},
      {"Suv necha gradusda qaynaydi (dengiz sathida)?", {"90 °C", "100 °C", "80 °C", "120 °C"}, 1},
      {"O'simliklar qaysi gazni yutib, kislorod chiqaradi?",
       {"Azot", "Vodorod", "Karbonat angidrid", "Geliy"},
       2},
      {"Odam tanasidagi eng katta a'zo qaysi?", {"Yurak", "Teri", "Jigar", "O'pka"}, 1},
      {"Yer Quyosh atrofini qancha vaqtda aylanib chiqadi?",
       {"Bir kunda", "Bir oyda", "Bir yilda", "Bir haftada"},
       2}}},
};

}  // namespace

std::vector<jet::TableLayout> applicationTables() {
    return tables::jetLayouts(tables::applicationTables());
}

std::vector<jet::TableLayout> indexedApplicationTables() {
    // The true is the only difference from applicationTables(): it asks for the keys and indexes
    // too.
    return tables::jetLayouts(tables::applicationTables(), true);
}

void addDemoContent(jet::Database& db) {
    auto u = [](const char* s) { return jet::Value(jet::fromUtf8(s)); };
    jet::Write w(db);
    for (const Topic& t : kDemo) {
        w.insert(u"Tema", {u(t.name)});
        // Each question row repeats the right option's text after the four options, then ends with
        // the topic's name, the same text as its Tema row.
        for (const Question& q : t.questions)
            w.insert(u"Mytable",
                     {jet::Value{}, u(q.question), u(q.options[0]), u(q.options[1]),
                      u(q.options[2]), u(q.options[3]), u(q.options[q.correct]), u(t.name)});
    }
    // One commit covers all three topics and their fifteen questions.
    w.commit();
}

}  // namespace sinov
