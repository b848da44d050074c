#include "general_sort.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace jet {

namespace {

enum Kind : std::uint8_t { Ignored, Simple, Accented, Flagged, Unprintable, Modifier };

struct Run {
    std::uint16_t first;
    std::uint16_t count;
    std::uint8_t kind;
    std::uint8_t inlineLen;
    std::uint32_t inlineFirst;
    std::int32_t step;
    std::uint8_t auxLen;
    std::uint16_t aux;
    std::uint8_t flag;
};

constexpr Run kRuns[] = {
#include "general_sort_table.inc"
};

// One unit's codes. `aux` holds the accent bytes (accented, flagged), the unprintable bytes or
// the modifier, by kind; both byte strings are stored big-endian in the low bytes.
struct Code {
    std::uint32_t inlineBytes = 0;
    std::uint16_t aux = 0;
    std::uint8_t kind = Ignored;
    std::uint8_t inlineLen = 0;
    std::uint8_t auxLen = 0;
    std::uint8_t flag = 0;
};

using Table = std::array<Code, 0x10000>;

std::unique_ptr<Table> buildTable() {
    auto t = std::make_unique<Table>();
    for (const Run& r : kRuns)
        for (std::uint32_t i = 0; i < r.count; ++i) {
            Code& c = (*t)[r.first + i];
            c.kind = r.kind;
            c.inlineLen = r.inlineLen;
            c.inlineBytes = r.inlineFirst + static_cast<std::uint32_t>(r.step) * i;
            c.auxLen = r.auxLen;
            c.aux = r.aux;
            c.flag = r.flag;
        }
    // Surrogates, paired or lone, each sort on their own: two computed inline bytes and the
    // accent byte 3f.
    for (std::uint32_t h = 0xD800; h < 0xDC00; ++h)
        (*t)[h] = Code{h - 10238, 0x3F, Accented, 2, 1, 0};
    for (std::uint32_t l = 0xDC00; l < 0xE000; ++l) {
        std::uint32_t r = l - 0xDC00;
        std::uint32_t k = r < 8 ? 9992 : r < 262 ? 9990 : r < 516 ? 9988 : r < 770 ? 9986 : 9984;
        (*t)[l] = Code{l - k, 0x3F, Accented, 2, 1, 0};
    }
    return t;
}

const Table& table() {
    static const std::unique_ptr<Table> t = buildTable();
    return *t;
}

// Appends the low `count` bytes of `value`, most significant first.
template <class Out>
void putBytes(Out& out, std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::size_t kMaxUnits = 255;

// A part of the key being built, on the stack: its size is bounded by the cut.
template <std::size_t N>
struct Buffer {
    std::array<std::uint8_t, N> bytes;
    std::size_t size = 0;
    void push_back(std::uint8_t b) { bytes[size++] = b; }
    void appendTo(std::vector<std::uint8_t>& out) const {
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    }
};

}  // namespace

bool isGeneralSortOrder(std::uint16_t lcid, std::uint8_t version) {
    return lcid == 0x0409 && version == 0;
}

void appendGeneralTextKey(std::vector<std::uint8_t>& out, std::u16string_view text,
                          bool ascending) {
    const Table& codes = table();
    std::u16string_view s = text.substr(0, std::min<std::size_t>(text.size(), kMaxUnits));
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);

    // The parts after the inline bytes, bounded by the 255-unit cut: at most two accent bytes,
    // five unprintable bytes and one flag a unit.
    Buffer<2 * kMaxUnits> accents;
    Buffer<5 * kMaxUnits> unprintables;
    Buffer<kMaxUnits> flags;
    std::size_t start = out.size();
    out.reserve(start + 4 * s.size() + 16);
    out.push_back(0x7F);
    std::size_t covered = 0;  // positions the accent part accounts for
    std::size_t lead = 0;     // 1 when a modifier opened the accent part on its own
    std::size_t position = 0;
    for (char16_t unit : s) {
        const Code& c = codes[unit];
        if (c.kind == Ignored) continue;
        if (c.inlineLen) putBytes(out, c.inlineBytes, c.inlineLen);
        bool accent = (c.kind == Accented || c.kind == Flagged) && c.auxLen;
        if (accent || c.kind == Modifier) {
            for (; covered < position; ++covered) accents.push_back(0x02);
            if (accent) {
                putBytes(accents, c.aux, c.auxLen);
                ++covered;
            } else if (accents.size) {
                accents.bytes[accents.size - 1] =
                    static_cast<std::uint8_t>(accents.bytes[accents.size - 1] + c.aux);
            } else {
                accents.push_back(static_cast<std::uint8_t>(c.aux));
                lead = 1;
            }
        }
        if (c.kind == Unprintable) {
            std::size_t p = accents.size ? accents.size + (position - covered) - lead : position;
            putBytes(unprintables, static_cast<std::uint32_t>((7 + 4 * p) | 0x8000), 2);
            unprintables.push_back(0x06);
            putBytes(unprintables, c.aux, c.auxLen);
        }
        if (c.kind == Flagged) flags.push_back(c.flag);
        if (c.inlineLen) ++position;
    }
    out.push_back(0x01);
    while (accents.size && accents.bytes[accents.size - 1] <= 0x02) --accents.size;
    accents.appendTo(out);
    if (flags.size || unprintables.size) {
        out.push_back(0x01);
        out.push_back(0x01);
        if (flags.size) {
            while (flags.size && flags.bytes[flags.size - 1] == 3) --flags.size;
            for (std::size_t i = 0; i < flags.size; i += 3) {
                std::uint8_t b = 0x80;
                for (std::size_t j = 0; j < 3 && i + j < flags.size; ++j)
                    b |= static_cast<std::uint8_t>(flags.bytes[i + j] << (4 - 2 * j));
                out.push_back(b);
            }
            for (std::uint8_t b : {0xFF, 0x02, 0x80, 0xFF, 0x80}) out.push_back(b);
            if (unprintables.size) out.push_back(0xFF);
        }
        if (unprintables.size) {
            out.push_back(0x01);
            unprintables.appendTo(out);
        }
    }
    out.push_back(0x00);
    if (!ascending) {
        for (std::size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(~out[i]);
        out.push_back(0x00);
    }
}

}  // namespace jet
