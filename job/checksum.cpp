/*
 * Computes a memory's two checksums and puts them into words. ImageChecksums fills a TChecksums
 * with both, and the text functions build on one another from it, so a change to ChecksumValue or
 * CrcCoverage reaches the longer texts as well.
 */
#include "checksum.h"

#include <cstdio>
#include <zlib.h>

std::uint32_t Crc32(std::string_view bytes)
{
    // zlib's starting value, which is also the result for empty input.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at once; images and profiles are far smaller.
    crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size()));
    return std::uint32_t(crc);
}

std::uint32_t Crc32(const std::vector<std::uint8_t> &bytes)
{
    return Crc32(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

TChecksums ImageChecksums(const TMemoryImage &image, const TDeviceArea &area)
{
    TChecksums sums;
    sums.Memory = area.Memory;
    sums.Range = area.Range;
    // Taken over the whole range, gaps included, whereas the sum below adds only the segments' own
    // bytes: 0x80 and 0x90 give 0x110 however large the range is.
    sums.Crc32 = Crc32(ImageBytes(image, area.Range));
    std::uint32_t sum = 0;
    for (const TImageSegment &segment : image.Segments)
        for (const std::uint8_t b : segment.Data)
            sum += b;
    sums.Sum = sum;
    return sums;
}

std::string ChecksumValue(std::uint32_t value)
{
    // "0x", eight digits and the closing zero take 11 of these bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

std::string CrcCoverage(const TChecksums &sums)
{
    return sums.Memory + " " + AddressRangeText(sums.Range) + ", unused bytes 0xFF";
}

std::string CrcText(const TChecksums &sums)
{
    return "CRC-32 of " + CrcCoverage(sums) + ": " + ChecksumValue(sums.Crc32);
}

std::string SumText(const TChecksums &sums)
{
    return "sum of the image's bytes: " + ChecksumValue(sums.Sum);
}

std::string ChecksumsText(const TChecksums &sums)
{
    return CrcText(sums) + "; " + SumText(sums);
}
