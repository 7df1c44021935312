#pragma once

#include "formats/catalogue.h"
#include "formats/image.h"

#include <cstdint>
#include <string>
#include <string_view>

// Two checksums of one memory, each with the words that say what it covers, since tools
// differ on both and a bare number can't be compared with a release note.
struct TChecksums {
    std::string Memory; // "flash" or "EEPROM"
    TAddressRange Range;
    std::uint32_t Crc32 = 0; // of Range as the programmer holds it, unused bytes 0xFF
    std::uint32_t Sum = 0;   // of the image's own bytes, modulo 2^32
};

// The CRC-32 of zlib (the one of Ethernet, PNG and srec_cat's -crc32).
std::uint32_t Crc32(const std::vector<std::uint8_t> &bytes);
std::uint32_t Crc32(std::string_view bytes);

// The checksums of the image as the programmer receives it into area.
TChecksums ImageChecksums(const TMemoryImage &image, const TDeviceArea &area);

// "flash 0x8000–0xFFFF, unused bytes 0xFF": what the CRC covers.
std::string CrcCoverage(const TChecksums &sums);
// "CRC-32 of flash 0x8000–0xFFFF, unused bytes 0xFF: 0x1A2B3C4D"
std::string CrcText(const TChecksums &sums);
// "sum of the image's bytes: 0x0001F00D"
std::string SumText(const TChecksums &sums);
// Both, separated by "; ".
std::string ChecksumsText(const TChecksums &sums);
// "0x1A2B3C4D"
std::string ChecksumValue(std::uint32_t value);
