#include "index_writer.h"

#include <algorithm>
#include <map>

#include "data_page.h"
#include "error.h"
#include "text.h"
#include "usage_map.h"

namespace jet {

namespace {

constexpr std::size_t kMaskOffset = 27;
constexpr int kMaxDepth = 16;

using Entry = std::vector<std::uint8_t>;

struct Node {
    std::uint32_t number = 0;
    bool leaf = true;
    std::uint32_t prev = 0, next = 0, tail = 0;
    std::vector<Entry> entries;  // leaf: key + row pointer; node: that + child page
};

}  // namespace

struct IndexPages::Cache {
    std::map<std::uint32_t, Node> nodes;
    // Pages changed in `nodes` but not yet encoded, with the table page each belongs to.
    std::map<std::uint32_t, std::uint32_t> dirty;
};

IndexPages::IndexPages() : cache_(std::make_unique<Cache>()) {}
IndexPages::~IndexPages() = default;

namespace {

// The bytes that entries from..to-1 of `n` share, as the page stores them once.
std::size_t prefixOf(const Node& n, std::size_t from, std::size_t to) {
    if (to - from < 2) return 0;
    const Entry& a = n.entries[from];
    const Entry& b = n.entries[to - 1];
    std::size_t limit = std::min(a.size(), b.size()) - (n.leaf ? 0 : 4);
    std::size_t p = 0;
    while (p < limit && a[p] == b[p]) ++p;
    // Every entry keeps at least one stored byte so its end bit is distinct.
    for (std::size_t i = from; i < to; ++i) p = std::min(p, n.entries[i].size() - 1);
    return p;
}
std::size_t prefixOf(const Node& n) {
    return prefixOf(n, 0, n.entries.size());
}

// Writes `n` into its page of the current write, owned by table page `owner`.
void encode(PageFile& file, const Node& n, std::uint32_t owner) {
    std::size_t p = prefixOf(n);
    Page& page = file.modify(n.number);
    page.fill(0);
    page[0] = n.leaf ? kPageTypeIndexLeaf : kPageTypeIndexNode;
    page[1] = 0x01;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) page[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(4, owner);
    put32(12, n.prev);
    put32(16, n.next);
    put32(20, n.leaf ? 0 : n.tail);
    page[24] = static_cast<std::uint8_t>(p);
    page[25] = static_cast<std::uint8_t>(p >> 8);
    std::size_t at = kIndexEntriesOffset;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n.entries.size(); ++i) bytes += n.entries[i].size() - (i ? p : 0);
    if (bytes > kIndexEntryCapacity)
        file.corrupt("index page " + std::to_string(n.number) + ": internal error: page overfull");
    for (std::size_t i = 0; i < n.entries.size(); ++i) {
        const Entry& e = n.entries[i];
        std::size_t skip = i == 0 ? 0 : p;
        std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(at));
        at += e.size() - skip;
        std::size_t bit = at - kIndexEntriesOffset;
        page[kMaskOffset + bit / 8] =
            static_cast<std::uint8_t>(page[kMaskOffset + bit / 8] | (1u << (bit % 8)));
    }
    std::uint16_t free = static_cast<std::uint16_t>(kPageSize - at);
    page[2] = static_cast<std::uint8_t>(free);
    page[3] = static_cast<std::uint8_t>(free >> 8);
}

}  // namespace

namespace {

void encodeDirty(PageFile& file, IndexPages::Cache& cache) {
    for (const auto& [number, owner] : cache.dirty) encode(file, cache.nodes.at(number), owner);
    cache.dirty.clear();
}

}  // namespace

void IndexPages::flush(PageFile& file) {
    encodeDirty(file, *cache_);
}

namespace {

// One step from a node down to a child: the entry taken, or -1 for the tail child.
struct Step {
    std::uint32_t page;
    int child;
};

class Tree {
public:
    Tree(PageFile& file, IndexPages::Cache& cache, const TableDef& table, const RealIndex& index)
        : file_(file), cache_(cache), table_(table), index_(index) {}

    // Runs one change; a failure part way leaves cached pages that no longer match the
    // write's, so the cache is dropped.
    template <class F>
    auto guarded(F f) {
        try {
            return f();
        } catch (...) {
            // What was changed so far reaches the pages, as it would have page by page.
            try {
                encodeDirty(file_, cache_);
            } catch (...) {
            }
            cache_.dirty.clear();
            cache_.nodes.clear();
            throw;
        }
    }

    void insert(const Entry& e) {
        std::vector<Step> path;
        Node& leaf = descend(e, path);
        auto pos = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e);
        if (pos != leaf.entries.end() && *pos == e) bad(leaf.number, "entry already present");
        bool last = pos == leaf.entries.end();
        leaf.entries.insert(pos, e);
        if (last) updateMax(path, path.size(), e);
        if (size(leaf) > kIndexEntryCapacity)
            split(leaf, path);
        else
            store(leaf);
    }

    void remove(const Entry& e) {
        std::vector<Step> path;
        Node& leaf = descend(e, path);
        auto pos = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e);
        if (pos == leaf.entries.end() || *pos != e)
            bad(leaf.number, "has no entry for row " + rowOf(e).str() + " to remove");
        bool last = pos + 1 == leaf.entries.end();
        leaf.entries.erase(pos);
        if (leaf.entries.empty() && !path.empty()) {
            removePage(leaf, path);
            return;
        }
        store(leaf);
        if (last && !leaf.entries.empty()) updateMax(path, path.size(), leaf.entries.back());
    }

    bool hasKey(const Entry& key, RowPointer except) {
        Entry probe = key;
        probe.insert(probe.end(), 4, 0x00);
        std::vector<Step> path;
        const Node* node = &descend(probe, path);
        auto pos = std::lower_bound(node->entries.begin(), node->entries.end(), probe);
        for (int hops = 0; hops < 1 << 20; ++hops) {
            for (; pos != node->entries.end(); ++pos) {
                if (pos->size() != key.size() + 4 ||
                    !std::equal(key.begin(), key.end(), pos->begin()))
                    return false;
                if (rowOf(*pos) != except) return true;
            }
            if (node->next == 0) return false;
            node = &load(node->next);
            pos = node->entries.begin();
        }
        return false;
    }

private:
    [[noreturn]] void bad(std::uint32_t page, const std::string& what) const {
        file_.corrupt("index " + std::to_string(index_.number) + " of table " +
                      toUtf8(table_.name) + ", page " + std::to_string(page) + ": " + what);
    }

    static RowPointer rowOf(const Entry& leafEntry) {
        std::size_t k = leafEntry.size() - 4;
        return {be24(leafEntry.data() + k), leafEntry[k + 3]};
    }
    // The part of a node entry that orders it (everything but the child page).
    static Entry sortPart(const Entry& nodeEntry) {
        return Entry(nodeEntry.begin(), nodeEntry.end() - 4);
    }
    static std::uint32_t childOf(const Entry& nodeEntry) {
        return be32(nodeEntry.data() + nodeEntry.size() - 4);
    }
    static Entry nodeEntry(const Entry& max, std::uint32_t child) {
        Entry e = max;
        for (int i = 3; i >= 0; --i) e.push_back(static_cast<std::uint8_t>(child >> (8 * i)));
        return e;
    }
    static int compareToNode(const Entry& nodeEntry, const Entry& e) {
        auto r = std::lexicographical_compare_three_way(nodeEntry.begin(), nodeEntry.end() - 4,
                                                        e.begin(), e.end());
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }

    // The parsed page, from the cache when this write has read it before. References stay
    // valid until the page is freed.
    Node& load(std::uint32_t number) {
        auto cached = cache_.nodes.find(number);
        if (cached != cache_.nodes.end()) return cached->second;
        Page page;
        file_.read(number, page);
        if ((page[0] != kPageTypeIndexLeaf && page[0] != kPageTypeIndexNode) ||
            le32(page.data() + 4) != table_.page)
            bad(number, "is not a page of this index");
        Node n;
        n.number = number;
        n.leaf = page[0] == kPageTypeIndexLeaf;
        n.prev = le32(page.data() + 12);
        n.next = le32(page.data() + 16);
        n.tail = n.leaf ? 0 : le32(page.data() + 20);
        n.entries = parseIndexPage(
            file_, page, number,
            "index " + std::to_string(index_.number) + " of table " + toUtf8(table_.name));
        for (const auto& e : n.entries)
            if (e.size() < (n.leaf ? 5u : 9u)) bad(number, "entry too short");
        return cache_.nodes.emplace(number, std::move(n)).first->second;
    }

    // The prefix and the bytes of the entries [from, to) of `n` stored as one page; ranges
    // let a split weigh its cuts without copying entries.
    static std::size_t prefixOf(const Node& n, std::size_t from, std::size_t to) {
        return jet::prefixOf(n, from, to);
    }
    static std::size_t prefixOf(const Node& n) { return prefixOf(n, 0, n.entries.size()); }

    static std::size_t size(const Node& n, std::size_t from, std::size_t to) {
        std::size_t p = prefixOf(n, from, to), total = 0;
        for (std::size_t i = from; i < to; ++i) total += n.entries[i].size() - (i == from ? 0 : p);
        return total;
    }
    static std::size_t size(const Node& n) { return size(n, 0, n.entries.size()); }

    // Pages are encoded once, when the write flushes: a run of changes to one page costs
    // one encoding, not one per entry.
    void store(const Node& n) {
        Node& cached = cache_.nodes[n.number];
        if (&cached != &n) cached = n;
        cache_.dirty[n.number] = table_.page;
    }

    Node& descend(const Entry& e, std::vector<Step>& path) {
        Node* n = &load(index_.rootPage);
        while (!n->leaf) {
            if (path.size() >= kMaxDepth) bad(n->number, "tree deeper than any real index");
            // Node entries are in order: the first not below `e` leads to its child.
            auto it = std::partition_point(n->entries.begin(), n->entries.end(),
                                           [&](const Entry& x) { return compareToNode(x, e) < 0; });
            std::uint32_t child;
            if (it != n->entries.end()) {
                path.push_back({n->number, static_cast<int>(it - n->entries.begin())});
                child = childOf(*it);
            } else if (n->tail != 0) {
                path.push_back({n->number, -1});
                child = n->tail;
            } else if (!n->entries.empty()) {
                path.push_back({n->number, static_cast<int>(n->entries.size() - 1)});
                child = childOf(n->entries.back());
            } else {
                bad(n->number, "node page without children");
            }
            n = &load(child);
        }
        return *n;
    }

    // The subtree under path[depth-1] now has `max` as its largest entry: fix the entries
    // above that name it.
    void updateMax(const std::vector<Step>& path, std::size_t depth, const Entry& max) {
        for (std::size_t i = depth; i-- > 0;) {
            const Step& s = path[i];
            if (s.child < 0) continue;  // a tail has no entry; the node's own maximum moved
            Node& n = load(s.page);
            Entry& e = n.entries.at(static_cast<std::size_t>(s.child));
            Entry updated = nodeEntry(max, childOf(e));
            if (updated == e) return;
            e = std::move(updated);
            store(n);
            bool nodeMaxMoved =
                static_cast<std::size_t>(s.child) + 1 == n.entries.size() && n.tail == 0;
            if (!nodeMaxMoved) return;
        }
    }

    std::uint32_t newPage() {
        std::uint32_t p = allocatePage(file_);
        setUsageBit(file_, index_.usageMap, p, true);
        return p;
    }

    void freePage(std::uint32_t number) {
        cache_.nodes.erase(number);
        cache_.dirty.erase(number);
        setUsageBit(file_, index_.usageMap, number, false);
        markPageInUse(file_, number, false);
        file_.modify(number).fill(0);
    }

    static Entry maxOf(const Node& n) {
        // For a node page split here the last entry was made the tail; callers pass the
        // max explicitly in that case.
        return n.leaf ? n.entries.back() : sortPart(n.entries.back());
    }

    static Node part(const Node& n, std::size_t from, std::size_t to) {
        Node out;
        out.leaf = n.leaf;
        out.entries.assign(n.entries.begin() + static_cast<std::ptrdiff_t>(from),
                           n.entries.begin() + static_cast<std::ptrdiff_t>(to));
        return out;
    }

    // Where to cut an overfull page: the most even cut by bytes whose halves both fit.
    // The sizes of both halves come from running sums and minimums, so a page of a
    // thousand short entries is weighed in one pass rather than one pass per cut.
    std::size_t cutPoint(const Node& p) {
        const auto& e = p.entries;
        std::size_t n = e.size(), best = 0, bestDiff = SIZE_MAX;
        std::size_t skip = p.leaf ? 0 : 4;
        auto common = [&](const Entry& x, const Entry& y) {
            std::size_t limit = std::min(x.size(), y.size()) - skip, c = 0;
            while (c < limit && x[c] == y[c]) ++c;
            return c;
        };
        // Bytes of [from, to) stored as one page, given the smallest entry size in it.
        auto bytes = [&](std::size_t from, std::size_t to, std::size_t sum, std::size_t minSize) {
            if (to - from < 2) return sum;
            std::size_t prefix = std::min(common(e[from], e[to - 1]), minSize - 1);
            return sum - (to - from - 1) * prefix;
        };
        std::vector<std::size_t> suffixMin(n + 1, SIZE_MAX), suffixSum(n + 1, 0);
        for (std::size_t i = n; i-- > 0;) {
            suffixMin[i] = std::min(suffixMin[i + 1], e[i].size());
            suffixSum[i] = suffixSum[i + 1] + e[i].size();
        }
        std::size_t leftSum = 0, leftMin = SIZE_MAX;
        for (std::size_t k = 1; k < n; ++k) {
            leftSum += e[k - 1].size();
            leftMin = std::min(leftMin, e[k - 1].size());
            std::size_t a = bytes(0, k, leftSum, leftMin);
            std::size_t b = bytes(k, n, suffixSum[k], suffixMin[k]);
            if (a > kIndexEntryCapacity || b > kIndexEntryCapacity) continue;
            std::size_t diff = a > b ? a - b : b - a;
            if (diff < bestDiff) {
                bestDiff = diff;
                best = k;
            }
        }
        if (best == 0) bad(p.number, "entries too large to split");
        return best;
    }

    // `p` holds more than a page; it has not been stored in that state.
    void split(Node p, std::vector<Step> path) {
        if (path.empty()) {
            // The root stays where it is: its contents move to a new child first.
            p.number = newPage();
            p.prev = p.next = 0;
            Node root;
            root.number = index_.rootPage;
            root.leaf = false;
            root.tail = p.number;
            store(root);
            path.push_back({root.number, -1});
        }
        std::size_t k = cutPoint(p);
        Node left = part(p, 0, k);
        left.number = newPage();
        left.prev = p.prev;
        left.next = p.number;
        p.entries.erase(p.entries.begin(), p.entries.begin() + static_cast<std::ptrdiff_t>(k));
        Entry leftMax = maxOf(left);
        if (!left.leaf && left.entries.size() >= 2) {
            // A node with several children keeps its last child as the tail.
            left.tail = childOf(left.entries.back());
            left.entries.pop_back();
        }
        if (p.prev != 0) {
            Node& before = load(p.prev);
            before.next = left.number;
            store(before);
        }
        p.prev = left.number;
        store(left);
        store(p);

        Step up = path.back();
        path.pop_back();
        Node& parent = load(up.page);
        Entry e = nodeEntry(leftMax, left.number);
        auto pos = std::lower_bound(
            parent.entries.begin(), parent.entries.end(), e, [](const Entry& a, const Entry& b) {
                return std::lexicographical_compare(a.begin(), a.end() - 4, b.begin(), b.end() - 4);
            });
        parent.entries.insert(pos, e);
        if (size(parent) > kIndexEntryCapacity)
            split(parent, path);
        else
            store(parent);
    }

    void removePage(const Node& x, std::vector<Step> path) {
        const std::uint32_t number = x.number, prev = x.prev, next = x.next;
        if (prev != 0) {
            Node& before = load(prev);
            before.next = next;
            store(before);
        }
        if (next != 0) {
            Node& after = load(next);
            after.prev = prev;
            store(after);
        }
        freePage(number);  // `x` may be the cached page: not used from here on
        Step up = path.back();
        path.pop_back();
        Node& parent = load(up.page);
        bool maxMoved = false;
        if (up.child >= 0) {
            auto idx = static_cast<std::size_t>(up.child);
            maxMoved = idx + 1 == parent.entries.size() && parent.tail == 0;
            parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(idx));
        } else if (!parent.entries.empty()) {
            parent.tail = childOf(parent.entries.back());
            parent.entries.pop_back();
            maxMoved = true;
        } else {
            parent.tail = 0;
        }
        if (parent.entries.empty() && parent.tail == 0) {
            if (path.empty()) {
                Node root;
                root.number = parent.number;
                store(root);  // an empty index: the root is an empty leaf again
            } else {
                removePage(parent, path);
            }
            return;
        }
        store(parent);
        if (maxMoved && !path.empty()) {
            Entry max = subtreeMax(parent);
            updateMax(path, path.size(), max);
        }
    }

    Entry subtreeMax(const Node& top) {
        const Node* n = &top;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            if (n->leaf) return n->entries.back();
            if (n->tail == 0) return sortPart(n->entries.back());
            n = &load(n->tail);
        }
        bad(n->number, "tree deeper than any real index");
    }

    PageFile& file_;
    IndexPages::Cache& cache_;
    const TableDef& table_;
    const RealIndex& index_;
};

Entry fullEntry(const IndexEntry& e) {
    Entry out = e.key;
    out.push_back(static_cast<std::uint8_t>(e.row.page >> 16));
    out.push_back(static_cast<std::uint8_t>(e.row.page >> 8));
    out.push_back(static_cast<std::uint8_t>(e.row.page));
    out.push_back(e.row.row);
    return out;
}

}  // namespace

void insertIndexEntry(PageFile& file, IndexPages& pages, const TableDef& table,
                      const RealIndex& index, const IndexEntry& entry) {
    Tree t(file, pages.cache(), table, index);
    t.guarded([&] { t.insert(fullEntry(entry)); });
}

void removeIndexEntry(PageFile& file, IndexPages& pages, const TableDef& table,
                      const RealIndex& index, const IndexEntry& entry) {
    Tree t(file, pages.cache(), table, index);
    t.guarded([&] { t.remove(fullEntry(entry)); });
}

bool indexHasKey(PageFile& file, IndexPages& pages, const TableDef& table, const RealIndex& index,
                 const std::vector<std::uint8_t>& key, RowPointer except) {
    Tree t(file, pages.cache(), table, index);
    return t.guarded([&] { return t.hasKey(key, except); });
}

}  // namespace jet
