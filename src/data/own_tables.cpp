#include "data/own_tables.h"

#include "jet/text.h"

namespace data {

namespace {

jet::ColumnLayout col(const char16_t* name, jet::ColumnType type, bool autoNumber = false) {
    jet::ColumnLayout c;
    c.name = name;
    c.type = type;
    c.autoNumber = autoNumber;
    return c;
}

jet::IndexLayout index(const char16_t* name, const char16_t* column, bool primaryKey = false) {
    jet::IndexLayout i;
    i.name = name;
    i.columns = {{column}};
    i.primaryKey = primaryKey;
    return i;
}

}  // namespace

const std::vector<jet::TableLayout>& ownTableLayouts() {
    using T = jet::ColumnType;
    static const std::vector<jet::TableLayout> tables{
        {u"sinov_options",
         {col(u"tema", T::Text), col(u"shuffle_questions", T::Boolean),
          col(u"shuffle_options", T::Boolean), col(u"question_count", T::Long),
          col(u"minutes", T::Long), col(u"review", T::Boolean)},
         {index(u"PrimaryKey", u"tema", true)}},
        {u"sinov_attempts",
         {col(u"id", T::Long, true), col(u"user_id", T::Long), col(u"tema", T::Text),
          col(u"degree", T::Long), col(u"questions", T::Long), col(u"started", T::DateTime),
          col(u"finished", T::DateTime), col(u"timed_out", T::Boolean),
          col(u"computer", T::Text)},
         {index(u"PrimaryKey", u"id", true)}},
        {u"sinov_answers",
         {col(u"attempt_id", T::Long), col(u"question_id", T::Long), col(u"position", T::Long),
          col(u"chosen", T::Text), col(u"correct", T::Boolean)},
         {index(u"attempt_id", u"attempt_id"), index(u"question_id", u"question_id")}},
    };
    return tables;
}

const jet::TableLayout* ownTableLayout(std::u16string_view name) {
    for (const auto& t : ownTableLayouts())
        if (jet::equalsIgnoreCase(t.name, name)) return &t;
    return nullptr;
}

}  // namespace data
