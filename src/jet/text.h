// Text as Jet 4 stores it (UTF-16LE, optionally "Unicode-compressed") and the few text
// helpers the engine needs: case-insensitive name matching and UTF-8 output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"

namespace jet {

// Decodes a stored text value: plain UTF-16LE, or the compressed form starting FF FE.
std::u16string decodeText(Bytes stored);
// The same, appended to `out`.
void appendText(std::u16string& out, Bytes stored);

// Names (tables, columns, indexes) are plain UTF-16LE.
std::u16string decodeUtf16(Bytes stored);

// Case-insensitive equality for object names (ASCII, Latin-1, Greek, Cyrillic and the
// Latin Extended-A pairs; other characters compare exactly).
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
char16_t foldCase(char16_t c);

// UTF-8 of a UTF-16 string; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view s);
// The same, appended to `out`.
void appendUtf8(std::string& out, std::u16string_view s);
// UTF-8 of a stored text value (either form), the same characters as toUtf8(decodeText(stored))
// without an intermediate UTF-16 string, written from `out` on, which must have room for
// 3 × stored.size() + 3 bytes; returns one past the last byte written.
char* writeTextUtf8(char* out, Bytes stored);
// UTF-16 of a UTF-8 string; invalid bytes become U+FFFD.
std::u16string fromUtf8(std::string_view s);

}  // namespace jet
