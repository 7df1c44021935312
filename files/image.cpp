/*
 * Turns the text of an S-record or Intel HEX file into sorted, non-touching memory segments, and
 * checks or extracts address ranges from them. The parser takes one line at a time, decodes it
 * into a shared record buffer, verifies it and appends its data to one flat buffer with a chunk
 * describing where it belongs. Only after the last line are the chunks sorted and merged, so
 * records may come in any address order. Chunks keep their line numbers, which lets later range
 * errors still point into the file.
 */
#include "image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// Debian's libsrecord-dev ships without the header of its readers, so the two formats are
// read here; srec_cat stays the reference the tests hold this reader against.

namespace
{

// One data record's place in memory and in FData. It holds an offset, not a pointer, so it doesn't
// depend on where the buffer lies.
struct TChunk {
    std::uint32_t Address;
    std::uint32_t Offset; // into the parser's data buffer
    std::uint32_t Size;
    unsigned Line;
};

[[noreturn]] void Fail(const std::string &name, unsigned line, const std::string &what)
{
    throw TImageError(name, line, what);
}

// The digits are a minimum: a value above 0xFFFF still prints in full when 4 are asked for.
std::string Hex(std::uint32_t value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

// Digit values by character, -1 for a non-digit: decoding is most of a loader run.
struct THexTable {
    signed char Value[256];
    constexpr THexTable() : Value()
    {
        for (int c = 0; c < 256; ++c)
            Value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : -1;
    }
};
constexpr THexTable HexTable;

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
int HexValue(char c)
{
    return HexTable.Value[static_cast<unsigned char>(c)];
}

// Serves for one Parse call, since its position, base and end flag are never reset. It only refers
// to the text and the name, so both must outlive it; the finished image owns copies of its bytes.
class TParser
{
  public:
    TParser(std::string_view text, const std::string &name) : FText(text), FName(name) {}

    TMemoryImage Parse();

  private:
    bool NextLine();
    void DecodeHex(std::size_t from);
    void AddData(std::uint64_t address, const std::uint8_t *data, std::size_t size);
    void ParseSRecord();
    void ParseIntelHex();
    void Merge(TMemoryImage &image);

    std::string_view FText;
    const std::string &FName;
    std::size_t FPos = 0;
    std::string_view FLine;
    unsigned FLineNo = 0;

    std::vector<std::uint8_t> FRecord; // bytes of the current record
    std::vector<std::uint8_t> FData;   // every data byte, in file order
    std::vector<TChunk> FChunks;
    bool FEnded = false;
    unsigned FDataRecords = 0;
    std::uint32_t FBase = 0; // Intel HEX: from type 02 or 04
    bool FSegmented = false; // type 02 wraps offsets within its 64 KB segment
};

// Steps to the next line, without its line end and trailing blanks, so CR LF files read like LF
// ones. Leading blanks stay and make the line fail later. Blank lines are counted too, which keeps
// FLineNo true to the file.
bool TParser::NextLine()
{
    if (FPos >= FText.size())
        return false;
    const char *begin = FText.data() + FPos;
    const void *nl = std::memchr(begin, '\n', FText.size() - FPos);
    std::size_t len = nl ? static_cast<const char *>(nl) - begin : FText.size() - FPos;
    // On a last line without a newline this lands one past the end, which the test at the top
    // treats as finished.
    FPos += len + 1;
    while (len > 0 && (begin[len - 1] == '\r' || begin[len - 1] == ' ' || begin[len - 1] == '\t'))
        --len;
    FLine = std::string_view(begin, len);
    ++FLineNo;
    return true;
}

// Decodes the line from index from onward into FRecord, replacing the previous record. The callers
// skip the record mark, which isn't part of the hex pairs.
void TParser::DecodeHex(std::size_t from)
{
    const std::size_t digits = FLine.size() - from;
    if (digits % 2 != 0)
        Fail(FName, FLineNo, "odd number of hex digits");
    FRecord.resize(digits / 2);
    const char *p = FLine.data() + from;
    for (std::size_t i = 0; i < FRecord.size(); ++i) {
        const int h = HexValue(p[2 * i]), l = HexValue(p[2 * i + 1]);
        // A bad digit is -1, which has all bits set, so the OR is negative when either digit is
        // bad.
        if ((h | l) < 0) {
            const std::size_t column = from + 2 * i + (h < 0 ? 0 : 1);
            Fail(FName, FLineNo,
                 std::string("bad hex digit '") + FLine[column] + "' in column " +
                     std::to_string(column + 1));
        }
        FRecord[i] = static_cast<std::uint8_t>(h * 16 + l);
    }
}

// Data is kept in file order here; overlaps are left to Merge. The address is 64 bits wide so that
// adding the size can't wrap before the limit is tested.
void TParser::AddData(std::uint64_t address, const std::uint8_t *data, std::size_t size)
{
    // Dropping empty records keeps empty segments out of the image; CheckImageFits takes End() - 1
    // as a segment's last address and relies on this.
    if (size == 0)
        return;
    if (address + size > 0x100000000ull)
        Fail(FName, FLineNo, "data runs past address 0xFFFFFFFF");
    // The chunk goes in before the bytes, while FData.size() is still the offset at which they
    // will start.
    FChunks.push_back({static_cast<std::uint32_t>(address),
                       static_cast<std::uint32_t>(FData.size()), static_cast<std::uint32_t>(size),
                       FLineNo});
    FData.insert(FData.end(), data, data + size);
}

void TParser::ParseSRecord()
{
    if (FLine.size() < 2 || FLine[0] != 'S')
        Fail(FName, FLineNo, "not an S-record line");
    // Address bytes for S0 to S9; the 0 for S4 is never used, as that type is refused below.
    static const int addressLength[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int type = FLine[1] - '0';
    if (type < 0 || type > 9 || type == 4)
        Fail(FName, FLineNo, std::string("unknown record type S") + FLine[1]);
    DecodeHex(2);
    if (FRecord.empty())
        Fail(FName, FLineNo, "record has no length");
    const std::size_t count = FRecord[0];
    if (count != FRecord.size() - 1)
        Fail(FName, FLineNo,
             "record length " + Hex(static_cast<std::uint32_t>(count), 2) + " does not match its " +
                 std::to_string(FRecord.size() - 1) + " bytes");
    // The record must hold at least its address and checksum, or the data size computed further
    // down would wrap below zero.
    const int alen = addressLength[type];
    if (count < static_cast<std::size_t>(alen) + 1)
        Fail(FName, FLineNo, "record too short for its address");
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < FRecord.size(); ++i)
        sum += FRecord[i];
    // The checksum is the ones' complement of the low byte of the sum of length, address and data.
    // For S9030000FC the sum is 0x03, and its complement is 0xFC.
    const std::uint8_t expected = static_cast<std::uint8_t>(~sum);
    if (FRecord.back() != expected)
        Fail(FName, FLineNo,
             "checksum " + Hex(FRecord.back(), 2) + ", expected " + Hex(expected, 2));
    std::uint32_t address = 0;
    for (int i = 1; i <= alen; ++i)
        address = (address << 8) | FRecord[i];
    const std::uint8_t *data = FRecord.data() + 1 + alen;
    const std::size_t size = count - alen - 1;
    switch (type) {
    case 1:
    case 2:
    case 3:
        // Counted before AddData, so a record without data still counts towards the S5 or S6
        // total.
        ++FDataRecords;
        AddData(address, data, size);
        break;
    case 5:
    case 6:
        // In count records the address field carries the number of data records so far.
        if (address != FDataRecords)
            Fail(FName, FLineNo,
                 "record count " + std::to_string(address) + " does not match the " +
                     std::to_string(FDataRecords) + " data records before it");
        break;
    case 7:
    case 8:
    case 9:
        FEnded = true;
        break;
    default: // S0 header: free text, nothing to program
        break;
    }
}

// Checks one record and either stores its data or updates the base address that later data records
// build on. A base record replaces the previous base, and stays in force until the next one.
void TParser::ParseIntelHex()
{
    if (FLine.empty() || FLine[0] != ':')
        Fail(FName, FLineNo, "not an Intel HEX line");
    DecodeHex(1);
    // Five bytes are the least possible: length, two of address, type and checksum. This also
    // makes the fixed indexes below valid.
    if (FRecord.size() < 5)
        Fail(FName, FLineNo, "record too short");
    const std::size_t count = FRecord[0];
    if (count + 5 != FRecord.size())
        Fail(FName, FLineNo,
             "record length " + Hex(static_cast<std::uint32_t>(count), 2) + " does not match its " +
                 std::to_string(FRecord.size() - 5) + " data bytes");
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < FRecord.size(); ++i)
        sum += FRecord[i];
    // The checksum brings the sum of the whole record to 0 modulo 256. For :00000001FF the sum is
    // 0x01, so 0xFF is expected; when the low byte is 0, the cast turns 0x100 into 0.
    const std::uint8_t expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (FRecord.back() != expected)
        Fail(FName, FLineNo,
             "checksum " + Hex(FRecord.back(), 2) + ", expected " + Hex(expected, 2));
    const std::uint32_t offset = (FRecord[1] << 8) | FRecord[2];
    const int type = FRecord[3];
    const std::uint8_t *data = FRecord.data() + 4;
    // Must run before data[0] and data[1] are read as a base, since a shorter record has no such
    // data bytes.
    auto needLength = [&](std::size_t n) {
        if (count != n)
            Fail(FName, FLineNo,
                 "record type " + Hex(type, 2) + " needs " + std::to_string(n) +
                     " data bytes, not " + std::to_string(count));
    };
    switch (type) {
    case 0:
        // In segmented mode the offset wraps to the start of the segment. With base 0x10000,
        // offset 0xFFFE and 4 bytes, two go to 0x1FFFE and two to 0x10000. In linear mode the data
        // simply runs on into the next 64 KB.
        if (FSegmented && offset + count > 0x10000) {
            const std::size_t first = 0x10000 - offset;
            AddData(std::uint64_t(FBase) + offset, data, first);
            AddData(FBase, data + first, count - first);
        } else {
            AddData(std::uint64_t(FBase) + offset, data, count);
        }
        break;
    case 1:
        needLength(0);
        FEnded = true;
        break;
    case 2:
        needLength(2);
        // The segment value counts 16-byte paragraphs: 0x1000 gives base 0x10000.
        FBase = ((data[0] << 8) | data[1]) << 4;
        FSegmented = true;
        break;
    case 4:
        needLength(2);
        // The value is the upper half of the address: 0x0001 gives base 0x10000.
        FBase = static_cast<std::uint32_t>((data[0] << 8) | data[1]) << 16;
        FSegmented = false;
        break;
    case 3:
    case 5: // start address: the device starts from its reset vector instead
        needLength(4);
        break;
    default:
        Fail(FName, FLineNo, "unknown record type " + Hex(type, 2));
    }
}

// Joins overlapping and adjoining chunks into segments, and lists every chunk in image.Records in
// address order. Overlapping records are accepted when they agree on each shared byte; a
// difference is an error, since the file then doesn't say which value is meant.
void TParser::Merge(TMemoryImage &image)
{
    auto byAddress = [](const TChunk &a, const TChunk &b) { return a.Address < b.Address; };
    // Files are often in address order already, which saves the sort. The stable sort keeps
    // records with equal addresses in file order.
    if (!std::is_sorted(FChunks.begin(), FChunks.end(), byAddress))
        std::stable_sort(FChunks.begin(), FChunks.end(), byAddress);

    image.Records.reserve(FChunks.size());
    std::uint64_t segEnd = 0;
    for (std::size_t k = 0; k < FChunks.size(); ++k) {
        const TChunk &c = FChunks[k];
        image.Records.push_back({c.Address, c.Size, c.Line});
        const std::uint8_t *bytes = FData.data() + c.Offset;
        const std::uint64_t cEnd = std::uint64_t(c.Address) + c.Size;
        // Only a gap starts a new segment: a chunk that begins exactly at segEnd is appended to
        // the current one.
        if (image.Segments.empty() || c.Address > segEnd) {
            // The segment's full extent first, so that its bytes are copied once.
            std::uint64_t extent = cEnd;
            for (std::size_t j = k + 1; j < FChunks.size() && FChunks[j].Address <= extent; ++j)
                extent = std::max(extent, std::uint64_t(FChunks[j].Address) + FChunks[j].Size);
            image.Segments.push_back({c.Address, {}});
            image.Segments.back().Data.reserve(extent - c.Address);
            image.Segments.back().Data.assign(bytes, bytes + c.Size);
            segEnd = cEnd;
            continue;
        }
        TImageSegment &seg = image.Segments.back();
        // Four bytes at 0x100 followed by four at 0x102 share 0x102 and 0x103, which are compared
        // here. The remaining two are appended below and move segEnd from 0x104 to 0x106.
        const std::uint64_t overlapEnd = std::min(segEnd, cEnd);
        for (std::uint64_t a = c.Address; a < overlapEnd; ++a) {
            if (seg.Data[a - seg.Address] == bytes[a - c.Address])
                continue;
            unsigned other = 0;
            // Looks back for an earlier chunk covering this address. The one found holds the
            // segment's value, because chunks that overlapped before were already found equal.
            for (std::size_t j = k; j-- > 0;) {
                const TChunk &p = FChunks[j];
                if (p.Address <= a && a < std::uint64_t(p.Address) + p.Size) {
                    other = p.Line;
                    break;
                }
            }
            // Address order needn't be file order, so the later line is reported as the error and
            // the earlier one as what it differs from.
            Fail(FName, std::max(other, c.Line),
                 "data for " + Hex(static_cast<std::uint32_t>(a), 4) + " differs from line " +
                     std::to_string(std::min(other, c.Line)));
        }
        if (cEnd > segEnd) {
            // Skips the part already compared. A chunk lying wholly inside the segment never gets
            // here and adds nothing.
            seg.Data.insert(seg.Data.end(), bytes + (segEnd - c.Address), bytes + c.Size);
            segEnd = cEnd;
        }
    }
}

// The first line that isn't blank settles the format for the whole file; a line of the other
// format after it fails in the record parser.
TMemoryImage TParser::Parse()
{
    TMemoryImage image;
    // Two digits per byte: the data never outgrows this, so it is never copied to grow.
    FData.reserve(FText.size() / 2);
    bool detected = false;
    while (NextLine()) {
        if (FLine.empty())
            continue;
        // Tested after the blank-line skip, so empty lines may follow the end record but nothing
        // else may.
        if (FEnded)
            Fail(FName, FLineNo, "text after the end record");
        if (!detected) {
            if (FLine[0] == 'S')
                image.Format = TImageFormat::SRecord;
            else if (FLine[0] == ':')
                image.Format = TImageFormat::IntelHex;
            else
                Fail(FName, FLineNo, "neither an S-record nor an Intel HEX file");
            detected = true;
        }
        if (image.Format == TImageFormat::SRecord)
            ParseSRecord();
        else
            ParseIntelHex();
    }
    if (!detected)
        Fail(FName, 0, "the file is empty");
    // srec_cat itself ends S-records without S7-S9 when there is no start address, so only
    // Intel HEX, whose end record is mandatory, shows a file cut short this way.
    if (!FEnded && image.Format == TImageFormat::IntelHex)
        Fail(FName, FLineNo, "no end record (type 01); is the file cut short?");
    Merge(image);
    return image;
}

} // namespace

TImageError::TImageError(const std::string &name, unsigned line, const std::string &reason)
    : std::runtime_error(name + (line ? ", line " + std::to_string(line) : std::string()) + ": " +
                         reason),
      FLine(line), FReason(reason)
{
}

const char *ImageFormatName(TImageFormat format)
{
    return format == TImageFormat::SRecord ? "S-record" : "Intel HEX";
}

std::size_t TMemoryImage::ByteCount() const
{
    std::size_t n = 0;
    for (const TImageSegment &s : Segments)
        n += s.Data.size();
    return n;
}

TMemoryImage ParseImage(std::string_view text, const std::string &name)
{
    return TParser(text, name).Parse();
}

// Opens path but names the file by name in every message, so the two may differ.
TMemoryImage ReadImageFile(const std::string &path, const std::string &name)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        throw std::runtime_error("Cannot read " + name + ": read error");
    return ParseImage(text, name);
}

// Returns the bytes from first to last inclusive, with 0xFF where the image has none. Needs first
// <= last; data outside the range is left out silently, so CheckImageFits is what reports it.
std::vector<std::uint8_t> ImageBytes(const TMemoryImage &image, std::uint32_t first,
                                     std::uint32_t last)
{
    std::vector<std::uint8_t> out(std::size_t(last) - first + 1, 0xFF);
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t from = std::max<std::uint64_t>(s.Address, first);
        // The end is exclusive and 64 bits wide, so a last of 0xFFFFFFFF doesn't wrap. For 0x10 to
        // 0x1F and a segment from 0x18 to 0x27, from is 0x18 and to is 0x20, filling out[8] to
        // out[15].
        const std::uint64_t to = std::min<std::uint64_t>(s.End(), std::uint64_t(last) + 1);
        if (from < to)
            std::copy(s.Data.begin() + (from - s.Address), s.Data.begin() + (to - s.Address),
                      out.begin() + (from - first));
    }
    return out;
}

std::string AddressRangeText(std::uint32_t first, std::uint32_t last)
{
    return first == last ? Hex(first, 4) : Hex(first, 4) + "\u2013" + Hex(last, 4);
}

// Throws for an empty image or for the first run of bytes outside the area. Known isn't looked at
// here: an area left at its defaults counts as the single address 0x0000.
void CheckImageFits(const TMemoryImage &image, const std::string &name, const TDeviceArea &area)
{
    if (image.Empty())
        Fail(name, 0, "no data to program");
    // Segments are sorted and apart, so the first one reaching outside holds the first run.
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t last = s.End() - 1;
        std::uint64_t from, to;
        // With an area from 0x8000 and a segment from 0x7FF0 to 0x800F, the run is 0x7FF0 to
        // 0x7FFF, 16 bytes. A segment that sticks out at both ends is reported for its lower part
        // only. First can't be 0 in this branch, so First - 1 doesn't wrap.
        if (s.Address < area.First) {
            from = s.Address;
            to = std::min<std::uint64_t>(last, area.First - 1);
        } else if (last > area.Last) {
            from = std::max<std::uint64_t>(s.Address, std::uint64_t(area.Last) + 1);
            to = last;
        } else {
            continue;
        }
        // Finds the record that holds the run's first byte, which may lie in the middle of that
        // record.
        unsigned line = 0;
        for (const TRecordPlace &r : image.Records)
            if (r.Address <= from && from < std::uint64_t(r.Address) + r.Size) {
                line = r.Line;
                break;
            }
        const std::uint64_t count = to - from + 1;
        Fail(name, line,
             std::to_string(count) + (count == 1 ? " byte at " : " bytes at ") +
                 AddressRangeText(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)) +
                 (count == 1 ? " lies" : " lie") + " outside the " + area.Memory + " of " +
                 area.Device + " (" + AddressRangeText(area.First, area.Last) + ")");
    }
}
