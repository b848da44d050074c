// Keeping an index tree true as rows come and go: entries added and removed in order, pages
// split and merged away, the root page never moving.
#pragma once

#include <cstdint>
#include <vector>

#include "index.h"
#include "page_file.h"
#include "table_def.h"

namespace jet {

// Within the current write of `file`.
void insertIndexEntry(PageFile& file, const TableDef& table, const RealIndex& index,
                      const IndexEntry& entry);
void removeIndexEntry(PageFile& file, const TableDef& table, const RealIndex& index,
                      const IndexEntry& entry);

// True when some entry other than `except`'s has exactly this key.
bool indexHasKey(const PageFile& file, const TableDef& table, const RealIndex& index,
                 const std::vector<std::uint8_t>& key, RowPointer except);

}  // namespace jet
