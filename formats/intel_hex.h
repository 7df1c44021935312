#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One Intel HEX line, decoded and checked on its own: length, checksum, a known type (00-05)
// and the length its type needs. Data points into the buffer the line was decoded into.
struct TIntelHexRecord {
    int Type = 0;
    std::uint32_t Offset = 0; // the record's 16-bit address field
    const std::uint8_t *Data = nullptr;
    std::size_t Size = 0;
};

// Decodes line (trailing blanks already cut) into buffer; a fault throws TRecordError.
TIntelHexRecord DecodeIntelHex(std::string_view line, std::vector<std::uint8_t> &buffer);
