/*
 * Builds the Access layouts of the own tables once, on first use, and finds one by name in a scan
 * that ignores letter case.
 */
#include "data/own_tables.h"

#include "jet/text.h"
#include "tables/jet_layout.h"

namespace data {

const std::vector<jet::TableLayout>& ownTableLayouts() {
    static const std::vector<jet::TableLayout> layouts = tables::jetLayouts(tables::ownTables());
    return layouts;
}

const jet::TableLayout* ownTableLayout(std::u16string_view name) {
    for (const auto& t : ownTableLayouts())
        if (jet::equalsIgnoreCase(t.name, name)) return &t;
    return nullptr;
}

}  // namespace data
