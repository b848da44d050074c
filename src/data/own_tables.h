// sinov's own tables, kept beside the four tables of the application: the exam options of a
// topic, a record of every attempt with its answers, and the questions' pictures. A file or server without them works
// as before; on a file they are added when first written to (see Provider::addOwnTable).
// They are defined in tables/tables.h; this is their form in an Access file. Needs the engine
// only, so the command-line tools use it too.
#pragma once

#include <string_view>
#include <vector>

#include "jet/create.h"

namespace data {

// The tables as they are made in an Access file, in the order they are made:
// sinov_options, sinov_attempts, sinov_answers, sinov_pictures.
const std::vector<jet::TableLayout>& ownTableLayouts();
// The layout of the own table called `name` (letter case ignored), or nullptr.
const jet::TableLayout* ownTableLayout(std::u16string_view name);

}  // namespace data
