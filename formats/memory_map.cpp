/*
 * Sets an image against one memory of the device and puts the result into words. MemoryMap walks
 * the segments once and cuts them at the area's edges; ImageFits judges the regions it returns,
 * and MapText prints them. The serial number's field is weighed apart from those regions:
 * SerialOverlap looks up its addresses one by one with ImageByteAt, and SerialFieldText words the
 * outcome. THexLines numbers the lines of a hex view and converts between rows and addresses.
 * Lookups by address or row are binary searches, so segments and runs must stay in ascending
 * order.
 */
#include "memory_map.h"

#include <algorithm>

namespace
{

void Add(std::vector<TMapRegion> &map, TMapRegion::TKind kind, std::uint64_t first,
         std::uint64_t last)
{
    // A piece whose first address lies past its last is empty and adds nothing.
    if (first > last)
        return;
    const TAddressRange range{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
    // Segments of an image are apart, yet pieces cut at the area's edges may touch.
    if (!map.empty() && map.back().Kind == kind && map.back().Range.End() == first) {
        map.back().Range.Last = range.Last;
        return;
    }
    map.push_back({kind, range});
}

std::string SizeText(std::uint64_t size)
{
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

} // namespace

std::vector<TMapRegion> MemoryMap(const TMemoryImage &image, const TDeviceArea &area)
{
    std::vector<TMapRegion> map;
    if (!area.Known) {
        for (const TImageSegment &s : image.Segments)
            Add(map, TMapRegion::Image, s.Address, s.Range().Last);
        return map;
    }
    const TAddressRange &inside = area.Range;
    std::uint64_t next = inside.First; // the first address of the area not yet mapped
    for (const TImageSegment &s : image.Segments) {
        const std::uint64_t first = s.Address;
        const std::uint64_t last = s.Range().Last;
        // The subtraction can't wrap here: some address lies below inside.First, so that is at
        // least 1.
        if (first < inside.First)
            Add(map, TMapRegion::Outside, first, std::min<std::uint64_t>(last, inside.First - 1));
        const std::uint64_t inFirst = std::max<std::uint64_t>(first, inside.First);
        const std::uint64_t inLast = std::min<std::uint64_t>(last, inside.Last);
        if (inFirst <= inLast) {
            Add(map, TMapRegion::Unused, next, inFirst - 1);
            Add(map, TMapRegion::Image, inFirst, inLast);
            next = inLast + 1;
        }
        // The segment runs past the area. The unused rest of the area goes in first to keep
        // address order. With an area of 0xE000–0xFFFF and a segment of 0xFFF0–0x1000F, the image
        // region ends at 0xFFFF, no unused rest remains, and 0x10000–0x1000F is outside.
        if (last > inside.Last) {
            Add(map, TMapRegion::Unused, next, inside.Last);
            next = inside.End();
            Add(map, TMapRegion::Outside, std::max<std::uint64_t>(first, next), last);
        }
    }
    // When the image reaches the area's end, next is already past inside.Last and Add drops this
    // piece.
    Add(map, TMapRegion::Unused, next, inside.Last);
    return map;
}

std::optional<TAddressRange> VectorRegion(const TDeviceArea &area)
{
    if (!area.Known || area.Range.Last != FlashEnd || area.Range.First > FlashEnd)
        return std::nullopt;
    // An area that starts above VectorsFirst, say at 0xFFF0, holds the vectors only from there up.
    return TAddressRange{std::max(area.Range.First, VectorsFirst), FlashEnd};
}

// Both ends of a range are inclusive, so it can't express zero bytes; a rule of size 0 therefore
// gives no field.
std::optional<TAddressRange> SerialField(const std::optional<TSerialRule> &rule,
                                         TSerialRule::TMemory memory)
{
    // A rule read from a profile has an address of 16 bits and at most 16 bytes.
    if (!rule || rule->Memory != memory || rule->Size == 0)
        return std::nullopt;
    return TAddressRange::From(rule->Address, rule->Size);
}

// One address can count twice, as a vector and as a set or blank byte. Without an image only the
// vectors can be hit.
TSerialOverlap SerialOverlap(const TMemoryImage *image, const TDeviceArea &area,
                             const TAddressRange &field)
{
    TSerialOverlap overlap;
    const std::optional<TAddressRange> vectors = VectorRegion(area);
    // The 64-bit counter lets the loop end even for a field whose last address is 0xFFFFFFFF.
    for (std::uint64_t a = field.First; a <= field.Last; ++a) {
        const auto address = static_cast<std::uint32_t>(a);
        if (vectors && vectors->Contains(address))
            overlap.Vectors.push_back(address);
        const std::optional<std::uint8_t> byte =
            image ? ImageByteAt(*image, address) : std::nullopt;
        if (byte && *byte != 0xFF)
            overlap.SetBytes.push_back(address);
        else if (byte)
            ++overlap.Blank;
    }
    return overlap;
}

std::string AddressRunsText(const std::vector<std::uint32_t> &addresses)
{
    std::string text;
    for (std::size_t i = 0; i < addresses.size();) {
        std::size_t j = i;
        // For 0xE000, 0xE001, 0xE002, 0xE006 the first pass stops with j at 2, giving one run of
        // three, and the next starts at index 3.
        while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1)
            ++j;
        text += (text.empty() ? "" : ", ") + AddressRangeText({addresses[i], addresses[j]});
        i = j + 1;
    }
    return text;
}

std::string SerialFieldText(const TAddressRange &field, const TSerialOverlap &overlap)
{
    std::string text = AddressRangeText(field) + ", serial number, " + SizeText(field.Size());
    if (!overlap.Vectors.empty())
        text += ", over the interrupt vectors at " + AddressRunsText(overlap.Vectors);
    if (!overlap.SetBytes.empty())
        text += ", over " + SizeText(overlap.SetBytes.size()) + " the image sets at " +
                AddressRunsText(overlap.SetBytes);
    // A refused field ends here, so its blank bytes go unmentioned.
    if (overlap.Harmful())
        return text + ": refused";
    if (overlap.Blank)
        text += ", over " + SizeText(overlap.Blank) + " the image leaves 0xFF for it";
    return text;
}

std::string RegionText(const TMapRegion &region, const TDeviceArea &area)
{
    std::string text = AddressRangeText(region.Range) + ", " + SizeText(region.Range.Size());
    switch (region.Kind) {
    case TMapRegion::Image:
        return text + ", image";
    case TMapRegion::Unused:
        return text + ", unused";
    case TMapRegion::Outside:
        return text + ", outside the " + area.Memory;
    }
    return text;
}

std::optional<std::uint8_t> ImageByteAt(const TMemoryImage &image, std::uint32_t address)
{
    // Finds the first segment that starts past address; only the one before it can hold the byte,
    // and the End check below rules out the gap after that segment.
    const auto after =
        std::upper_bound(image.Segments.begin(), image.Segments.end(), address,
                         [](std::uint32_t a, const TImageSegment &s) { return a < s.Address; });
    if (after == image.Segments.begin())
        return std::nullopt;
    const TImageSegment &s = *std::prev(after);
    if (address >= s.Range().End())
        return std::nullopt;
    return s.Data[address - s.Address];
}

THexLines::THexLines(const TMemoryImage &image, const TDeviceArea &area)
{
    // Widened to whole lines, then merged once sorted.
    auto wholeLines = [](const TAddressRange &r) {
        // 0xE013–0xE025 becomes 0xE010–0xE02F. Adding Width - 1 to a rounded-down address can't
        // overflow, even on the topmost line.
        return TAddressRange{r.First / Width * Width, r.Last / Width * Width + (Width - 1)};
    };
    std::vector<TAddressRange> spans;
    if (area.Known)
        spans.push_back(wholeLines(area.Range));
    for (const TImageSegment &s : image.Segments)
        spans.push_back(wholeLines(s.Range()));
    std::sort(spans.begin(), spans.end(), [](const TAddressRange &a, const TAddressRange &b) {
        return a.First != b.First ? a.First < b.First : a.Last < b.Last;
    });
    for (const TAddressRange &span : spans) {
        // Spans that merely touch are joined too, so no line is listed twice and neighbouring runs
        // have a gap between them.
        if (!runs_.empty() && span.First <= runs_.back().Addresses.End()) {
            TAddressRange &run = runs_.back().Addresses;
            if (span.Last > run.Last) {
                // Only the lines the run gains are counted: 0xE000–0xE01F extended by a span up to
                // 0xE03F adds 0x20 / 16 = 2.
                count_ += (span.Last - run.Last) / Width;
                run.Last = span.Last;
            }
            continue;
        }
        // The run's first row is the number of lines before it, so count_ must grow only
        // afterwards.
        runs_.push_back({span, count_});
        count_ += std::size_t(span.Size() / Width);
    }
}

// row must be below Count(). The first run starts at row 0, so such a row has a run before the one
// found here.
std::uint32_t THexLines::Address(std::size_t row) const
{
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), row,
                         [](std::size_t r, const TRun &run) { return r < run.FirstRow; });
    const TRun &run = *std::prev(after);
    return run.Addresses.First + static_cast<std::uint32_t>(row - run.FirstRow) * Width;
}

std::optional<std::size_t> THexLines::RowOf(std::uint32_t address) const
{
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), address,
                         [](std::uint32_t a, const TRun &run) { return a < run.Addresses.First; });
    if (after == runs_.begin())
        return std::nullopt;
    const TRun &run = *std::prev(after);
    if (!run.Addresses.Contains(address))
        return std::nullopt;
    return run.FirstRow + (address - run.Addresses.First) / Width;
}

std::string HexText(const TMemoryImage &image, const std::vector<std::uint32_t> &addresses)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::uint32_t address = addresses[i];
        // Addresses share a line when they agree after division by 16: 0xE00F and 0xE010 give
        // 0xE00 and 0xE01, so a new line starts between them.
        if (i)
            text += address / THexLines::Width == addresses[i - 1] / THexLines::Width ? ' ' : '\n';
        if (const auto byte = ImageByteAt(image, address)) {
            text += Digits[*byte >> 4];
            text += Digits[*byte & 0xF];
        } else {
            text += "--";
        }
    }
    return text;
}

// An empty image fails for want of an image region. With an area of unknown size nothing is
// outside, so an image with any bytes passes.
bool ImageFits(const std::vector<TMapRegion> &map)
{
    return std::any_of(map.begin(), map.end(),
                       [](const TMapRegion &r) { return r.Kind == TMapRegion::Image; }) &&
           std::none_of(map.begin(), map.end(),
                        [](const TMapRegion &r) { return r.Kind == TMapRegion::Outside; });
}

std::string MapText(const TMemoryImage &image, const std::string &name, const TDeviceArea &area,
                    const std::optional<TAddressRange> &serial)
{
    std::string text = area.Memory + " of " + area.Device;
    if (area.Known)
        text += ", " + AddressRangeText(area.Range);
    else
        text += " (devices.ini gives no " + area.SizeKey + ")";
    text += ": " + name + ", " + ImageFormatName(image.Format) + ", " +
            SizeText(image.ByteCount()) + "\n";
    for (const TMapRegion &region : MemoryMap(image, area))
        text += "  " + RegionText(region, area) + "\n";
    if (const auto vectors = VectorRegion(area)) {
        std::uint64_t set = 0;
        // An image byte of 0xFF counts as set here, unlike in SerialOverlap; what matters is that
        // the image holds the address.
        for (std::uint32_t a = vectors->First; a <= vectors->Last; ++a)
            set += ImageByteAt(image, a).has_value();
        text += "  " + AddressRangeText(*vectors) + ", interrupt vectors, " + std::to_string(set) +
                " of " + std::to_string(vectors->Size()) + " bytes set\n";
    }
    if (serial)
        text += "  " + SerialFieldText(*serial, SerialOverlap(&image, area, *serial)) + "\n";
    return text;
}
