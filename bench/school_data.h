// The large school both data_bench and ui_bench measure against: its size and the rows it is
// made of, so both programs time the same database.
#pragma once

#include <QString>
#include <string>

#include "jet/write.h"

namespace bench_school {

constexpr int kUsers = 10000;
constexpr int kRecords = 100000;
constexpr int kQuestions = 10000;
constexpr int kTopics = 50;

inline std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

// The name of topic i (from 0).
inline std::string topic(int i) {
    return "Mavzu " + std::to_string(i + 1);
}

// Question n of topic `tema`, its answer the second option.
inline void insertQuestion(jet::Write& w, int n, const std::string& tema) {
    const std::string s = std::to_string(n);
    w.insert(
        u"Mytable",
        {jet::Value{}, u16("Savol " + s + ": quyidagilardan qaysi biri to'g'ri javob hisoblanadi?"),
         u16("Birinchi javob " + s), u16("Ikkinchi javob " + s), u16("Uchinchi javob " + s),
         u16("To'rtinchi javob " + s), u16("Ikkinchi javob " + s), u16(tema)});
}

}  // namespace bench_school
