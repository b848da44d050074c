#include "text.h"

#include <algorithm>
#include <cstring>

namespace jet {

std::u16string decodeUtf16(Bytes stored) {
    std::u16string out;
    out.reserve(stored.size() / 2);
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) out.push_back(le16(stored.data() + i));
    return out;
}

namespace {

// Walks a stored text value (plain UTF-16LE, or the compressed form starting FF FE), calling
// unit(c) for each UTF-16 unit and ascii(bytes, n) for each run of ASCII in the compressed form.
// Compressed: single bytes are U+00xx; a 0x00 byte toggles to 2-byte units and back. In 2-byte
// mode only the first byte of a pair is tested for the toggle, as Access never compresses text
// holding a character whose low byte is 0. A cut-off last unit is dropped.
template <class Unit, class Ascii>
void walkStoredText(Bytes stored, Unit unit, Ascii ascii) {
    if (stored.size() < 2 || stored[0] != 0xFF || stored[1] != 0xFE) {
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2) unit(le16(stored.data() + i));
        return;
    }
    bool compressed = true;
    std::size_t i = 2;
    while (i < stored.size()) {
        if (stored[i] == 0x00) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            std::size_t j = i;
            while (j < stored.size() && stored[j] != 0 && stored[j] < 0x80) ++j;
            if (j > i) {
                ascii(stored.data() + i, j - i);
                i = j;
            } else {
                unit(stored[i]);
                ++i;
            }
        } else {
            if (i + 1 >= stored.size()) break;
            unit(le16(stored.data() + i));
            i += 2;
        }
    }
}

}  // namespace

void appendText(std::u16string& out, Bytes stored) {
    out.reserve(out.size() + stored.size());
    walkStoredText(
        stored, [&](char16_t c) { out.push_back(c); },
        [&](const std::uint8_t* bytes, std::size_t n) {
            // Widened in place: append(bytes, bytes + n) would build a temporary string first.
            const std::size_t at = out.size();
            out.resize(at + n);
            std::copy(bytes, bytes + n, out.begin() + static_cast<std::ptrdiff_t>(at));
        });
}

std::u16string decodeText(Bytes stored) {
    std::u16string out;
    appendText(out, stored);
    return out;
}

char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        // Pairs alternate even/odd, except in 0x139..0x148 and 0x179..0x17E where they start odd.
        bool oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (oddFirst ? (c % 2 == 1) : (c % 2 == 0)) return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        // Cyrillic supplement pairs (incl. Uzbek Ў/ў 0x40E handled above, Қ/қ, Ғ/ғ, Ҳ/ҳ).
        if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
        if (c == 0x4C0) return 0x4CF;
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    }
    return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    appendUtf8(out, s);
    return out;
}

namespace {

// One character (not a surrogate) as UTF-8 at p; returns the end.
char* putUtf8(char* p, std::uint32_t c) {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// Writes UTF-16 units as UTF-8 (a surrogate pair as one character, an unpaired half as U+FFFD)
// from `out` on, which must have room for 3 bytes a unit and 3 more: no capacity check per byte.
class Utf8Sink {
public:
    explicit Utf8Sink(char* out) : p_(out) {}
    Utf8Sink(const Utf8Sink&) = delete;
    Utf8Sink& operator=(const Utf8Sink&) = delete;

    // One past the last byte written; ends an unpaired high surrogate.
    char* end() {
        flushPending();
        return p_;
    }

    void unit(std::uint32_t c) {
        if (pending_) {
            if (c >= 0xDC00 && c <= 0xDFFF) {
                put(0x10000 + ((pending_ - 0xD800) << 10) + (c - 0xDC00));
                pending_ = 0;
                return;
            }
            flushPending();
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            pending_ = c;
            return;
        }
        put(c >= 0xDC00 && c <= 0xDFFF ? 0xFFFD : c);
    }
    // ASCII bytes, copied as they are.
    void ascii(const std::uint8_t* from, std::size_t n) {
        flushPending();
        std::memcpy(p_, from, n);
        p_ += n;
    }

private:
    void flushPending() {
        if (pending_) put(0xFFFD);
        pending_ = 0;
    }
    void put(std::uint32_t c) { p_ = putUtf8(p_, c); }

    char* p_;
    std::uint32_t pending_ = 0;
};

}  // namespace

void appendUtf8(std::string& out, std::u16string_view s) {
    const std::size_t start = out.size();
    out.resize(start + 3 * s.size() + 3);
    Utf8Sink sink(out.data() + start);
    for (char16_t c : s) sink.unit(c);
    out.resize(static_cast<std::size_t>(sink.end() - out.data()));
}

char* writeTextUtf8(char* out, Bytes stored) {
    if (stored.size() < 2 || stored[0] != 0xFF || stored[1] != 0xFE) {
        // Plain UTF-16, what a text outside Latin-1 is stored as: units below the surrogates
        // written directly; from the first surrogate on, the sink pairs them.
        const std::uint8_t* s = stored.data();
        const std::size_t n = stored.size() & ~std::size_t{1};
        for (std::size_t i = 0; i < n; i += 2) {
            const std::uint32_t c = le16(s + i);
            if (c >= 0xD800) {
                Utf8Sink sink(out);
                for (; i < n; i += 2) sink.unit(le16(s + i));
                return sink.end();
            }
            out = putUtf8(out, c);
        }
        return out;
    }
    Utf8Sink sink(out);
    walkStoredText(
        stored, [&](char16_t c) { sink.unit(c); },
        [&](const std::uint8_t* bytes, std::size_t n) { sink.ascii(bytes, n); });
    return sink.end();
}

std::u16string fromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    auto cont = [&](std::size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
            c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
            c = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                (s[i + 3] & 0x3F);
            len = 4;
            if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

}  // namespace jet
