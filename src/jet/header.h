// Page 0 of a Jet 4 file: identification, the masked region and the settings kept there.
#pragma once

#include <cstdint>

#include "page_file.h"

namespace jet {

struct Header {
    std::uint8_t version = 0;       // 0x01 for Jet 4
    std::uint16_t codePage = 0;     // default code page, normally 1252
    std::uint32_t databaseKey = 0;  // non-zero: pages are RC4-encoded
    std::uint16_t sortOrderLcid = 0;
    std::uint8_t sortOrderVersion = 0;
    double creationDate = 0;
    bool hasPassword = false;
};

// Unmasks and decodes page 0. Refuses, with a message naming the file, anything that is not
// a plain Jet 4 database this engine can open (other versions, encryption, a password).
Header readHeader(const PageFile& file);

// XORs bytes 0x18..0x97 of page 0 with the fixed key stream (its own inverse).
void toggleHeaderMask(Page& page0);

}  // namespace jet
