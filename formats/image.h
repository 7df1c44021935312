#pragma once

#include "formats/address_range.h"
#include "formats/catalogue.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The two text formats a programming image may come in, told apart by content.
enum class TImageFormat { SRecord, IntelHex };

const char *ImageFormatName(TImageFormat format);

// A run of consecutive bytes of an image, from Address on; Data is never empty.
struct TImageSegment {
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Data;

    TAddressRange Range() const { return TAddressRange::From(Address, Data.size()); }
};

// Where bytes of the image came from, so that a range check can point at the record: records
// of RecordSize bytes covering Range on consecutive lines from Line on, each starting where the
// one before ends. A file of equal records, the usual kind, needs one place per run instead of
// per record.
struct TRecordPlace {
    TAddressRange Range;
    std::uint32_t RecordSize = 0; // never 0; Range.Size() is a multiple of it
    unsigned Line = 0;            // of the first record

    std::uint32_t Count() const { return std::uint32_t(Range.Size() / RecordSize); }
    // The line of the record that holds address, which lies in Range.
    unsigned LineOf(std::uint64_t address) const
    {
        return Line + unsigned((address - Range.First) / RecordSize);
    }
};

// The memory contents an image file describes: sorted, merged segments.
struct TMemoryImage {
    TImageFormat Format = TImageFormat::SRecord;
    std::vector<TImageSegment> Segments;
    std::vector<TRecordPlace> Records; // the data records in address order

    std::size_t ByteCount() const;
    bool Empty() const { return Segments.empty(); }
};

// A fault in an image text, kept apart so that a reader can show the line and the reason on
// their own; what() gives "name, line N: reason" ("name: reason" when Line is 0).
class TImageError : public std::runtime_error
{
  public:
    TImageError(const std::string &name, unsigned line, const std::string &reason);

    unsigned Line() const { return line_; }
    const std::string &Reason() const { return reason_; }

  private:
    unsigned line_;
    std::string reason_;
};

// Parses an S-record (S0-S3, S5, S6, S7-S9) or Intel HEX (types 00-05) text. Every fault throws
// TImageError naming the line. Records that write the same address must agree.
TMemoryImage ParseImage(std::string_view text, const std::string &name);

// The image as S-record text (S0 header, S1/S2/S3 data records as the addresses need, an
// end record). Hand-written: no packaged C++ library writes S-records.
std::string SRecordText(const TMemoryImage &image);

// Far above any ST7 image (a full 64 KB flash as S-records is under 200 KB), yet a file this
// size still reads in a moment.
constexpr std::uint64_t MaxImageFileSize = 64 * 1024 * 1024;

// Reads the file line by line; a file that can't be read, isn't a regular file or is larger
// than MaxImageFileSize throws with its name and the reason.
TMemoryImage ReadImageFile(const std::string &path, const std::string &name);

// Throws TImageError when the image holds no data, or bytes outside the area; the message
// gives the first run of such bytes and the line of the record its first byte comes from.
void CheckImageFits(const TMemoryImage &image, const std::string &name, const TDeviceArea &area);

// The bytes of the range with unused bytes set to 0xFF.
std::vector<std::uint8_t> ImageBytes(const TMemoryImage &image, const TAddressRange &range);
// The same, taking the bytes over instead of copying them when one segment is the whole range,
// as in an image of the full memory.
std::vector<std::uint8_t> ImageBytes(TMemoryImage &&image, const TAddressRange &range);
