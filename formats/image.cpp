#include "image.h"

#include "core/hex.h"
#include "platform/read_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Debian's libsrecord-dev ships without the header of its readers, so the two formats are
// read here; srec_cat stays the reference the tests hold this reader against.

namespace
{

// A data record of a file whose records don't come in ascending order, kept until all are read
// and can be sorted.
struct TChunk {
    std::uint32_t Address;
    std::uint32_t Offset; // into the parser's data buffer
    std::uint32_t Size;
    unsigned Line;
};

// A segment while the file is read: its bytes lie in the parser's data buffer from Offset on.
struct TSpan {
    std::uint32_t Address;
    std::uint32_t Offset;
    std::uint32_t Size;

    std::uint64_t End() const { return std::uint64_t(Address) + Size; }
};

[[noreturn]] void Fail(const std::string &name, unsigned line, const std::string &what)
{
    throw TImageError(name, line, what);
}

// Adds a record to the places, extending the last run when the record continues it.
void AddPlace(std::vector<TRecordPlace> &places, std::uint32_t address, std::uint32_t size,
              unsigned line)
{
    if (!places.empty()) {
        TRecordPlace &last = places.back();
        if (last.Size == size && last.End() == address && last.Line + last.Count == line) {
            ++last.Count;
            return;
        }
    }
    places.push_back({address, size, 1, line});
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
    unsigned DecodeHex(std::size_t from);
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

// Decodes the line from column from on into record_ and returns the sum of all its bytes but
// the last, which both formats' checksums are taken over.
unsigned TParser::DecodeHex(std::size_t from)
{
    const std::size_t digits = line_.size() - from;
    if (digits % 2 != 0)
        Fail(name_, lineNo_, "odd number of hex digits");
    const std::size_t count = digits / 2;
    record_.resize(count);
    const char *p = line_.data() + from;
    // A byte stored through the vector may alias anything, the vector's own pointer too, which
    // was then read again for every byte; through a plain pointer ZVSEND meets its goal in
    // make bench (1.5 times an empty process), and misses it without.
    std::uint8_t *out = record_.data();
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int h = HexDigitValue(p[2 * i]), l = HexDigitValue(p[2 * i + 1]);
        if ((h | l) < 0) {
            const std::size_t column = from + 2 * i + (h < 0 ? 0 : 1);
            Fail(name_, lineNo_,
                 std::string("bad hex digit '") + line_[column] + "' in column " +
                     std::to_string(column + 1));
        }
        out[i] = static_cast<std::uint8_t>(h * 16 + l);
        sum += out[i];
    }
    return count ? sum - out[count - 1] : 0;
}

void TParser::AddData(std::uint64_t address, const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    if (address + size > 0x100000000ull)
        Fail(name_, lineNo_, "data runs past address 0xFFFFFFFF");
    const auto at = static_cast<std::uint32_t>(address);
    const auto offset = static_cast<std::uint32_t>(data_.size());
    const auto count = static_cast<std::uint32_t>(size);
    data_.insert(data_.end(), data, data + size);
    if (ascending_ && !spans_.empty() && address < spans_.back().End())
        KeepChunks();
    if (!ascending_) {
        chunks_.push_back({at, offset, count, lineNo_});
        return;
    }
    if (spans_.empty() || address > spans_.back().End())
        spans_.push_back({at, offset, 0});
    spans_.back().Size += count;
    AddPlace(image_.Records, at, count, lineNo_);
}

// Leaves building segments as records come: the places so far become chunks, whose bytes lie
// in data_ in the same order.
void TParser::KeepChunks()
{
    ascending_ = false;
    std::uint32_t offset = 0;
    for (const TRecordPlace &p : image_.Records)
        for (std::uint32_t k = 0; k < p.Count; ++k) {
            chunks_.push_back({p.Address + k * p.Size, offset, p.Size, p.Line + k});
            offset += p.Size;
        }
    image_.Records.clear();
    spans_.clear();
}

void TParser::ParseSRecord()
{
    if (line_.size() < 2 || line_[0] != 'S')
        Fail(name_, lineNo_, "not an S-record line");
    static const int addressLength[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    // A text line that merely begins with S ("Sample") is no record of an unknown type.
    if (line_[1] < '0' || line_[1] > '9')
        Fail(name_, lineNo_, "not an S-record line");
    const int type = line_[1] - '0';
    if (type == 4)
        Fail(name_, lineNo_, std::string("unknown record type S") + line_[1]);
    const unsigned sum = DecodeHex(2);
    if (record_.empty())
        Fail(name_, lineNo_, "record has no length");
    const std::size_t count = record_[0];
    if (count != record_.size() - 1)
        Fail(name_, lineNo_,
             "record length " + HexLiteral(static_cast<std::uint32_t>(count), 2) +
                 " does not match its " + std::to_string(record_.size() - 1) + " bytes");
    const int alen = addressLength[type];
    if (count < static_cast<std::size_t>(alen) + 1)
        Fail(name_, lineNo_, "record too short for its address");
    const std::uint8_t expected = static_cast<std::uint8_t>(~sum);
    if (record_.back() != expected)
        Fail(name_, lineNo_,
             "checksum " + HexLiteral(record_.back(), 2) + ", expected " + HexLiteral(expected, 2));
    std::uint32_t address = 0;
    for (int i = 1; i <= alen; ++i)
        address = (address << 8) | record_[i];
    const std::uint8_t *data = record_.data() + 1 + alen;
    const std::size_t size = count - alen - 1;
    switch (type) {
    case 1:
    case 2:
    case 3:
        ++dataRecords_;
        AddData(address, data, size);
        break;
    case 5:
    case 6:
        if (address != dataRecords_)
            Fail(name_, lineNo_,
                 "record count " + std::to_string(address) + " does not match the " +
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
    if (line_.empty() || line_[0] != ':')
        Fail(name_, lineNo_, "not an Intel HEX line");
    const unsigned sum = DecodeHex(1);
    if (record_.size() < 5)
        Fail(name_, lineNo_, "record too short");
    const std::size_t count = record_[0];
    if (count + 5 != record_.size())
        Fail(name_, lineNo_,
             "record length " + HexLiteral(static_cast<std::uint32_t>(count), 2) +
                 " does not match its " + std::to_string(record_.size() - 5) + " data bytes");
    const std::uint8_t expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (record_.back() != expected)
        Fail(name_, lineNo_,
             "checksum " + HexLiteral(record_.back(), 2) + ", expected " + HexLiteral(expected, 2));
    const std::uint32_t offset = (record_[1] << 8) | record_[2];
    const int type = record_[3];
    const std::uint8_t *data = record_.data() + 4;
    auto needLength = [&](std::size_t n) {
        if (count != n)
            Fail(name_, lineNo_,
                 "record type " + HexLiteral(type, 2) + " needs " + std::to_string(n) +
                     " data bytes, not " + std::to_string(count));
    };
    switch (type) {
    case 0:
        if (segmented_ && offset + count > 0x10000) {
            const std::size_t first = 0x10000 - offset;
            AddData(std::uint64_t(base_) + offset, data, first);
            AddData(base_, data + first, count - first);
        } else {
            AddData(std::uint64_t(base_) + offset, data, count);
        }
        break;
    case 1:
        needLength(0);
        ended_ = true;
        break;
    case 2:
        needLength(2);
        base_ = ((data[0] << 8) | data[1]) << 4;
        segmented_ = true;
        break;
    case 4:
        needLength(2);
        base_ = static_cast<std::uint32_t>((data[0] << 8) | data[1]) << 16;
        segmented_ = false;
        break;
    case 3:
    case 5: // start address: the device starts from its reset vector instead
        needLength(4);
        break;
    default:
        Fail(name_, lineNo_, "unknown record type " + HexLiteral(type, 2));
    }
}

void TParser::Merge()
{
    auto byAddress = [](const TChunk &a, const TChunk &b) { return a.Address < b.Address; };
    std::stable_sort(chunks_.begin(), chunks_.end(), byAddress);

    std::uint64_t segEnd = 0;
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        const TChunk &c = chunks_[k];
        AddPlace(image_.Records, c.Address, c.Size, c.Line);
        const std::uint8_t *bytes = data_.data() + c.Offset;
        const std::uint64_t cEnd = std::uint64_t(c.Address) + c.Size;
        if (image_.Segments.empty() || c.Address > segEnd) {
            // The segment's full extent first, so that its bytes are copied once.
            std::uint64_t extent = cEnd;
            for (std::size_t j = k + 1; j < chunks_.size() && chunks_[j].Address <= extent; ++j)
                extent = std::max(extent, std::uint64_t(chunks_[j].Address) + chunks_[j].Size);
            image_.Segments.push_back({c.Address, {}});
            image_.Segments.back().Data.reserve(extent - c.Address);
            image_.Segments.back().Data.assign(bytes, bytes + c.Size);
            segEnd = cEnd;
            continue;
        }
        TImageSegment &seg = image_.Segments.back();
        const std::uint64_t overlapEnd = std::min(segEnd, cEnd);
        for (std::uint64_t a = c.Address; a < overlapEnd; ++a) {
            if (seg.Data[a - seg.Address] == bytes[a - c.Address])
                continue;
            unsigned other = 0;
            for (std::size_t j = k; j-- > 0;) {
                const TChunk &p = chunks_[j];
                if (p.Address <= a && a < std::uint64_t(p.Address) + p.Size) {
                    other = p.Line;
                    break;
                }
            }
            Fail(name_, std::max(other, c.Line),
                 "data for " + HexLiteral(static_cast<std::uint32_t>(a), 4) +
                     " differs from line " + std::to_string(std::min(other, c.Line)));
        }
        if (cEnd > segEnd) {
            seg.Data.insert(seg.Data.end(), bytes + (segEnd - c.Address), bytes + c.Size);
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
    if (image_.Format == TImageFormat::SRecord)
        ParseSRecord();
    else
        ParseIntelHex();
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
        image_.Segments.push_back({spans_[0].Address, std::move(data_)});
    } else {
        image_.Segments.reserve(spans_.size());
        for (const TSpan &s : spans_)
            image_.Segments.push_back(
                {s.Address, {data_.begin() + s.Offset, data_.begin() + s.Offset + s.Size}});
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

std::vector<std::uint8_t> ImageBytes(const TMemoryImage &image, std::uint32_t first,
                                     std::uint32_t last)
{
    const std::size_t size = std::size_t(last) - first + 1;
    std::vector<std::uint8_t> out(size, 0xFF);
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t from = std::max<std::uint64_t>(s.Address, first);
        const std::uint64_t to = std::min<std::uint64_t>(s.End(), std::uint64_t(last) + 1);
        if (from < to)
            std::copy(s.Data.begin() + (from - s.Address), s.Data.begin() + (to - s.Address),
                      out.begin() + (from - first));
    }
    return out;
}

std::vector<std::uint8_t> ImageBytes(TMemoryImage &&image, std::uint32_t first, std::uint32_t last)
{
    if (image.Segments.size() == 1 && image.Segments[0].Address == first &&
        image.Segments[0].End() == std::uint64_t(last) + 1)
        return std::move(image.Segments[0].Data);
    return ImageBytes(image, first, last);
}

std::string AddressRangeText(std::uint32_t first, std::uint32_t last)
{
    return first == last ? HexLiteral(first, 4)
                         : HexLiteral(first, 4) + "\u2013" + HexLiteral(last, 4);
}

void CheckImageFits(const TMemoryImage &image, const std::string &name, const TDeviceArea &area)
{
    if (image.Empty())
        Fail(name, 0, "no data to program");
    // Segments are sorted and apart, so the first one reaching outside holds the first run.
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t last = s.End() - 1;
        std::uint64_t from, to;
        if (s.Address < area.First) {
            from = s.Address;
            to = std::min<std::uint64_t>(last, area.First - 1);
        } else if (last > area.Last) {
            from = std::max<std::uint64_t>(s.Address, std::uint64_t(area.Last) + 1);
            to = last;
        } else {
            continue;
        }
        unsigned line = 0;
        for (const TRecordPlace &r : image.Records)
            if (r.Address <= from && from < r.End()) {
                line = r.LineOf(from);
                break;
            }
        const std::uint64_t count = to - from + 1;
        Fail(
            name, line,
            std::to_string(count) + (count == 1 ? " byte at " : " bytes at ") +
                AddressRangeText(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)) +
                (count == 1 ? " lies" : " lie") + " outside the " + area.Memory + " of " +
                area.Device + " (" + AddressRangeText(area.First, area.Last) + ")");
    }
}
