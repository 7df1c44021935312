#include "image.h"

#include "core/hex.h"
#include "formats/intel_hex.h"
#include "formats/record_hex.h"
#include "formats/srecord.h"
#include "platform/read_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Debian's libsrecord-dev ships without the header of its readers, so the two formats are
// read here; srec_cat stays the reference the tests hold this reader against. The records of
// each format are decoded in their own files; here they become the image.

namespace
{

// A data record of a file whose records don't come in ascending order, kept until all are read
// and can be sorted.
struct TChunk {
    TAddressRange Range;
    std::uint32_t Offset; // into the parser's data buffer
    unsigned Line;
};

// A segment while the file is read: its bytes lie in the parser's data buffer from Offset on.
struct TSpan {
    TAddressRange Range;
    std::uint32_t Offset;
};

[[noreturn]] void Fail(const std::string &name, unsigned line, const std::string &what)
{
    throw TImageError(name, line, what);
}

// Adds a record to the places, extending the last run when the record continues it.
void AddPlace(std::vector<TRecordPlace> &places, const TAddressRange &record, unsigned line)
{
    const auto size = static_cast<std::uint32_t>(record.Size());
    if (!places.empty()) {
        TRecordPlace &last = places.back();
        if (last.RecordSize == size && last.Range.End() == record.First &&
            last.Line + last.Count() == line) {
            last.Range.Last = record.Last;
            return;
        }
    }
    places.push_back({record, size, line});
}

// Takes the text line by line; Finish() gives the image.
class TParser
{
  public:
    // textSize: the length of the whole text, which bounds the data it can hold.
    TParser(const std::string &name, std::uint64_t textSize) : name_(name)
    {
        // Two digits per byte: the data never outgrows this, so it is never copied to grow.
        data_.reserve(std::size_t(textSize / 2));
    }

    void Line(std::string_view line);
    TMemoryImage Finish();

  private:
    void AddData(std::uint64_t address, const std::uint8_t *data, std::size_t size);
    void KeepChunks();
    void ParseSRecord();
    void ParseIntelHex();
    void Merge();

    const std::string &name_;
    std::string_view line_;
    unsigned lineNo_ = 0;
    bool detected_ = false;
    TMemoryImage image_;

    std::vector<std::uint8_t> record_; // bytes of the current record
    std::vector<std::uint8_t> data_;   // every data byte, in file order
    // While every record starts at or after the end of the one before (the usual case), the
    // segments and record places are built as the records come, and data_ already holds the
    // segments' bytes in order. The first record that goes back turns to chunks_, which are
    // sorted and merged at the end.
    bool ascending_ = true;
    std::vector<TSpan> spans_;
    std::vector<TChunk> chunks_;
    bool ended_ = false;
    unsigned dataRecords_ = 0;
    std::uint32_t base_ = 0; // Intel HEX: from type 02 or 04
    bool segmented_ = false; // type 02 wraps offsets within its 64 KB segment
};

void TParser::AddData(std::uint64_t address, const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    if (address + size > 0x100000000ull)
        Fail(name_, lineNo_, "data runs past address 0xFFFFFFFF");
    const TAddressRange record = TAddressRange::From(address, size);
    const auto offset = static_cast<std::uint32_t>(data_.size());
    data_.insert(data_.end(), data, data + size);
    if (ascending_ && !spans_.empty() && address < spans_.back().Range.End())
        KeepChunks();
    if (!ascending_) {
        chunks_.push_back({record, offset, lineNo_});
        return;
    }
    if (spans_.empty() || address > spans_.back().Range.End())
        spans_.push_back({record, offset});
    else
        spans_.back().Range.Last = record.Last;
    AddPlace(image_.Records, record, lineNo_);
}

// Leaves building segments as records come: the places so far become chunks, whose bytes lie
// in data_ in the same order.
void TParser::KeepChunks()
{
    ascending_ = false;
    std::uint32_t offset = 0;
    for (const TRecordPlace &p : image_.Records)
        for (std::uint32_t k = 0, count = p.Count(); k < count; ++k) {
            chunks_.push_back({TAddressRange::From(p.Range.First + k * p.RecordSize, p.RecordSize),
                               offset, p.Line + k});
            offset += p.RecordSize;
        }
    image_.Records.clear();
    spans_.clear();
}

void TParser::ParseSRecord()
{
    const TSRecord record = DecodeSRecord(line_, record_);
    switch (record.Type) {
    case 1:
    case 2:
    case 3:
        ++dataRecords_;
        AddData(record.Address, record.Data, record.Size);
        break;
    case 5:
    case 6:
        if (record.Address != dataRecords_)
            Fail(name_, lineNo_,
                 "record count " + std::to_string(record.Address) + " does not match the " +
                     std::to_string(dataRecords_) + " data records before it");
        break;
    case 7:
    case 8:
    case 9:
        ended_ = true;
        break;
    default: // S0 header: free text, nothing to program
        break;
    }
}

void TParser::ParseIntelHex()
{
    const TIntelHexRecord record = DecodeIntelHex(line_, record_);
    const std::uint32_t offset = record.Offset;
    const std::uint8_t *data = record.Data;
    switch (record.Type) {
    case 0:
        if (segmented_ && offset + record.Size > 0x10000) {
            const std::size_t first = 0x10000 - offset;
            AddData(std::uint64_t(base_) + offset, data, first);
            AddData(base_, data + first, record.Size - first);
        } else {
            AddData(std::uint64_t(base_) + offset, data, record.Size);
        }
        break;
    case 1:
        ended_ = true;
        break;
    case 2:
        base_ = ((data[0] << 8) | data[1]) << 4;
        segmented_ = true;
        break;
    case 4:
        base_ = static_cast<std::uint32_t>((data[0] << 8) | data[1]) << 16;
        segmented_ = false;
        break;
    default: // 3 and 5, start addresses: the device starts from its reset vector instead
        break;
    }
}

void TParser::Merge()
{
    auto byAddress = [](const TChunk &a, const TChunk &b) { return a.Range.First < b.Range.First; };
    std::stable_sort(chunks_.begin(), chunks_.end(), byAddress);

    std::uint64_t segEnd = 0;
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        const TChunk &c = chunks_[k];
        AddPlace(image_.Records, c.Range, c.Line);
        const std::uint8_t *bytes = data_.data() + c.Offset;
        const std::size_t size = std::size_t(c.Range.Size());
        const std::uint64_t cEnd = c.Range.End();
        if (image_.Segments.empty() || c.Range.First > segEnd) {
            // The segment's full extent first, so that its bytes are copied once.
            std::uint64_t extent = cEnd;
            for (std::size_t j = k + 1; j < chunks_.size() && chunks_[j].Range.First <= extent; ++j)
                extent = std::max(extent, chunks_[j].Range.End());
            image_.Segments.push_back({c.Range.First, {}});
            image_.Segments.back().Data.reserve(extent - c.Range.First);
            image_.Segments.back().Data.assign(bytes, bytes + size);
            segEnd = cEnd;
            continue;
        }
        TImageSegment &seg = image_.Segments.back();
        const std::uint64_t overlapEnd = std::min(segEnd, cEnd);
        for (std::uint64_t a = c.Range.First; a < overlapEnd; ++a) {
            if (seg.Data[a - seg.Address] == bytes[a - c.Range.First])
                continue;
            unsigned other = 0;
            for (std::size_t j = k; j-- > 0;) {
                if (chunks_[j].Range.Contains(a)) {
                    other = chunks_[j].Line;
                    break;
                }
            }
            Fail(name_, std::max(other, c.Line),
                 "data for " + HexLiteral(static_cast<std::uint32_t>(a), 4) +
                     " differs from line " + std::to_string(std::min(other, c.Line)));
        }
        if (cEnd > segEnd) {
            seg.Data.insert(seg.Data.end(), bytes + (segEnd - c.Range.First), bytes + size);
            segEnd = cEnd;
        }
    }
}

void TParser::Line(std::string_view line)
{
    ++lineNo_;
    std::size_t len = line.size();
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == ' ' || line[len - 1] == '\t'))
        --len;
    if (len == 0)
        return;
    line_ = line.substr(0, len);
    if (ended_)
        Fail(name_, lineNo_, "text after the end record");
    if (!detected_) {
        if (line_[0] == 'S')
            image_.Format = TImageFormat::SRecord;
        else if (line_[0] == ':')
            image_.Format = TImageFormat::IntelHex;
        else
            Fail(name_, lineNo_, "neither an S-record nor an Intel HEX file");
        detected_ = true;
    }
    try {
        if (image_.Format == TImageFormat::SRecord)
            ParseSRecord();
        else
            ParseIntelHex();
    } catch (const TRecordError &e) {
        Fail(name_, lineNo_, e.what());
    }
}

TMemoryImage TParser::Finish()
{
    if (!detected_)
        Fail(name_, 0, "the file is empty");
    // srec_cat itself ends S-records without S7-S9 when there is no start address, so only
    // Intel HEX, whose end record is mandatory, shows a file cut short this way.
    if (!ended_ && image_.Format == TImageFormat::IntelHex)
        Fail(name_, lineNo_, "no end record (type 01); is the file cut short?");
    if (!ascending_) {
        Merge();
    } else if (spans_.size() == 1) {
        // The usual image, one run of bytes: data_ is its segment already.
        image_.Segments.push_back({spans_[0].Range.First, std::move(data_)});
    } else {
        image_.Segments.reserve(spans_.size());
        for (const TSpan &s : spans_) {
            const auto from = data_.begin() + s.Offset;
            image_.Segments.push_back({s.Range.First, {from, from + s.Range.Size()}});
        }
    }
    return std::move(image_);
}

} // namespace

TImageError::TImageError(const std::string &name, unsigned line, const std::string &reason)
    : std::runtime_error(name + (line ? ", line " + std::to_string(line) : std::string()) + ": " +
                         reason),
      line_(line), reason_(reason)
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
    TParser parser(name, text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const void *nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t end =
            nl ? std::size_t(static_cast<const char *>(nl) - text.data()) : text.size();
        parser.Line(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parser.Finish();
}

TMemoryImage ReadImageFile(const std::string &path, const std::string &name)
{
    try {
        TLineReader lines(path, MaxImageFileSize);
        TParser parser(name, lines.Size());
        std::string_view line;
        while (lines.Next(line))
            parser.Line(line);
        return parser.Finish();
    } catch (const TReadFileError &e) {
        throw std::runtime_error("Cannot read " + name + ": " + e.what());
    }
}

std::vector<std::uint8_t> ImageBytes(const TMemoryImage &image, const TAddressRange &range)
{
    std::vector<std::uint8_t> out(std::size_t(range.Size()), 0xFF);
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t from = std::max<std::uint64_t>(s.Address, range.First);
        const std::uint64_t to = std::min<std::uint64_t>(s.Range().End(), range.End());
        if (from < to)
            std::copy(s.Data.begin() + (from - s.Address), s.Data.begin() + (to - s.Address),
                      out.begin() + (from - range.First));
    }
    return out;
}

std::vector<std::uint8_t> ImageBytes(TMemoryImage &&image, const TAddressRange &range)
{
    if (image.Segments.size() == 1 && image.Segments[0].Range() == range)
        return std::move(image.Segments[0].Data);
    return ImageBytes(image, range);
}

std::string SRecordText(const TMemoryImage &image)
{
    constexpr std::size_t RecordBytes = 32;
    std::uint64_t end = 0;
    for (const TImageSegment &segment : image.Segments)
        end = std::max(end, segment.Range().End());
    const unsigned addressBytes = end <= 0x10000 ? 2 : end <= 0x1000000 ? 3 : 4;
    const char dataType = char('0' + addressBytes - 1);
    const char endType = char('0' + 11 - addressBytes);
    const std::uint8_t header[] = {'z', 'e', 'l', 'v', 'a', 'n', 'e'};
    std::size_t size = SRecordSize(2, sizeof header) + SRecordSize(addressBytes, 0);
    for (const TImageSegment &segment : image.Segments)
        for (std::size_t at = 0; at < segment.Data.size(); at += RecordBytes)
            size += SRecordSize(addressBytes, std::min(RecordBytes, segment.Data.size() - at));
    std::string text(size, '\0');
    char *out = WriteSRecord(text.data(), '0', 0, 2, header, sizeof header);
    for (const TImageSegment &segment : image.Segments)
        for (std::size_t at = 0; at < segment.Data.size(); at += RecordBytes)
            out = WriteSRecord(out, dataType, segment.Address + std::uint32_t(at), addressBytes,
                               segment.Data.data() + at,
                               std::min(RecordBytes, segment.Data.size() - at));
    WriteSRecord(out, endType, 0, addressBytes, nullptr, 0);
    return text;
}

void CheckImageFits(const TMemoryImage &image, const std::string &name, const TDeviceArea &area)
{
    if (image.Empty())
        Fail(name, 0, "no data to program");
    // Segments are sorted and apart, so the first one reaching outside holds the first run.
    const TAddressRange &inside = area.Range;
    for (const TImageSegment &s : image.Segments) {
        const TAddressRange segment = s.Range();
        std::uint64_t from, to;
        if (segment.First < inside.First) {
            from = segment.First;
            to = std::min<std::uint64_t>(segment.Last, inside.First - 1);
        } else if (segment.Last > inside.Last) {
            from = std::max<std::uint64_t>(segment.First, inside.End());
            to = segment.Last;
        } else {
            continue;
        }
        unsigned line = 0;
        for (const TRecordPlace &r : image.Records)
            if (r.Range.Contains(from)) {
                line = r.LineOf(from);
                break;
            }
        const std::uint64_t count = to - from + 1;
        Fail(name, line,
             std::to_string(count) + (count == 1 ? " byte at " : " bytes at ") +
                 AddressRangeText(
                     {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)}) +
                 (count == 1 ? " lies" : " lie") + " outside the " + area.Memory + " of " +
                 area.Device + " (" + AddressRangeText(inside) + ")");
    }
}
