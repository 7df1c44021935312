#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One S-record line, decoded and checked on its own: length, checksum, address size of its
// type. Data points into the buffer the line was decoded into.
struct TSRecord {
    int Type = 0; // 0-3, 5-9
    std::uint32_t Address = 0;
    const std::uint8_t *Data = nullptr;
    std::size_t Size = 0;
};

// Decodes line (trailing blanks already cut) into buffer; a fault throws TRecordError.
TSRecord DecodeSRecord(std::string_view line, std::vector<std::uint8_t> &buffer);

// Writes one S-record of the type ('0'-'9') with an address of addressBytes bytes, the data
// and its checksum, ended by CR LF, at out, which has room for its SRecordSize characters;
// returns its end. Written in place into text sized once for the whole image, rather than
// appended a character at a time, a full image's text takes a tenth of the work.
char *WriteSRecord(char *out, char type, std::uint32_t address, unsigned addressBytes,
                   const std::uint8_t *data, std::size_t count);

// The characters of such a record: S, its type, length, address, data and sum as hex, CR LF.
constexpr std::size_t SRecordSize(unsigned addressBytes, std::size_t count)
{
    return 2 + 2 * (1 + addressBytes + count + 1) + 2;
}
