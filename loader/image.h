#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two text formats a programming image may come in, told apart by content.
enum class TImageFormat { SRecord, IntelHex };

const char *ImageFormatName(TImageFormat format);

// A run of consecutive bytes of an image.
struct TImageSegment {
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Data;

    std::uint64_t End() const { return std::uint64_t(Address) + Data.size(); }
};

// Where a byte of the image came from, so that a range check can point at the record.
struct TRecordPlace {
    std::uint32_t Address = 0;
    std::uint32_t Size = 0;
    unsigned Line = 0;
};

// The memory contents an image file describes: sorted, merged segments.
struct TMemoryImage {
    TImageFormat Format = TImageFormat::SRecord;
    std::vector<TImageSegment> Segments;
    std::vector<TRecordPlace> Records; // data records in address order

    std::size_t ByteCount() const;
    bool Empty() const { return Segments.empty(); }
};

// Parses an S-record (S0-S3, S5, S6, S7-S9) or Intel HEX (types 00-05) text. Every fault throws
// std::runtime_error with a one-line message that starts with name and the line number.
// Records that write the same address must agree.
TMemoryImage ParseImage(std::string_view text, const std::string &name);

// Far above any ST7 image (a full 64 KB flash as S-records is under 200 KB), yet a file this
// size still reads in a moment.
constexpr std::uint64_t MaxImageFileSize = 64 * 1024 * 1024;

// Reads the whole file first; a file that can't be read, isn't a regular file or is larger
// than MaxImageFileSize throws with its name and the reason.
TMemoryImage ReadImageFile(const std::string &path, const std::string &name);

// The bytes of first..last (inclusive) with unused bytes set to 0xFF.
std::vector<std::uint8_t> ImageBytes(const TMemoryImage &image, std::uint32_t first,
                                     std::uint32_t last);
