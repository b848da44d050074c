// Keeping an index tree true as rows come and go: entries added and removed in order, pages
// split and merged away, the root page never moving.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "index.h"
#include "page_file.h"
#include "table_def.h"

namespace jet {

// The index pages one write has parsed, kept as entries so that a run of changes does not
// decode and re-encode whole pages for every entry. Only valid within that write, and only
// while its index pages change through the functions below.
class IndexPages {
public:
    IndexPages();
    ~IndexPages();
    IndexPages(const IndexPages&) = delete;
    IndexPages& operator=(const IndexPages&) = delete;

    struct Cache;
    Cache& cache() { return *cache_; }
    // Encodes the pages changed since the last flush into the write; before it commits.
    void flush(PageFile& file);

private:
    std::unique_ptr<Cache> cache_;
};

// Within the current write of `file`, whose parsed pages `pages` holds.
void insertIndexEntry(PageFile& file, IndexPages& pages, const TableDef& table,
                      const RealIndex& index, const IndexEntry& entry);
void removeIndexEntry(PageFile& file, IndexPages& pages, const TableDef& table,
                      const RealIndex& index, const IndexEntry& entry);

// True when some entry other than `except`'s has exactly this key.
bool indexHasKey(PageFile& file, IndexPages& pages, const TableDef& table, const RealIndex& index,
                 const std::vector<std::uint8_t>& key, RowPointer except);

}  // namespace jet
