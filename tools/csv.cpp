/*
 * Splits a stream into CSV records one character at a time, with two flags for being inside quotes
 * and just past a closing quote. The line count lives in the reader and carries over between
 * calls, so errors and line() refer to the whole input. A record is returned at its line end or at
 * the end of input.
 */
#include "csv.h"

#include <stdexcept>

namespace sinov {

std::optional<std::vector<CsvField>> CsvReader::next() {
    int c = in_.get();
    // Input ending in a newline stops here, so it yields no extra empty record.
    if (c == EOF) return std::nullopt;
    recordLine_ = line_;
    std::vector<CsvField> fields(1);
    bool inQuotes = false, afterQuote = false;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error("line " + std::to_string(line_) + ": " + what);
    };
    for (;; c = in_.get()) {
        CsvField& f = fields.back();
        if (inQuotes) {
            if (c == EOF) fail("a quoted field is not closed");
            if (c == '"') {
                // A doubled quote is one literal quote: "b""c" reads as b"c.
                if (in_.peek() == '"') {
                    in_.get();
                    f.text.push_back('"');
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
                continue;
            }
            // Line breaks inside quotes are data but still count as lines.
            if (c == '\n') ++line_;
            f.text.push_back(static_cast<char>(c));
            continue;
        }
        if (c == EOF || c == '\n' || (c == '\r' && in_.peek() == '\n')) {
            if (c == '\r') in_.get();
            if (c != EOF) ++line_;
            return fields;
        }
        if (c == ',') {
            fields.emplace_back();
            afterQuote = false;
            continue;
        }
        if (afterQuote) fail("text after the closing quote of a field");
        if (c == '"') {
            if (!f.text.empty()) fail("a quote inside an unquoted field");
            inQuotes = true;
            f.quoted = true;
            continue;
        }
        f.text.push_back(static_cast<char>(c));
    }
}

}  // namespace sinov
