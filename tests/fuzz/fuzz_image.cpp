// The image reader: any text either parses into sorted, separate segments that hold every
// data record, or fails with a one-line message that names the file and the line (or says
// that it is empty); its memory map and hex lines hold together.

#include "formats/image.h"
#include "formats/memory_map.h"
#include "fuzz_support.h"

#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string name = "fuzz.hex";
    TMemoryImage image;
    try {
        image = ParseImage(std::string_view(reinterpret_cast<const char *>(data), size), name);
    } catch (const std::runtime_error &e) {
        const std::string message = e.what();
        FUZZ_CHECK(message.compare(0, name.size() + 7, name + ", line ") == 0 ||
                   message == name + ": the file is empty");
        FUZZ_CHECK(message.find('\n') == std::string::npos);
        return 0;
    }

    std::size_t bytes = 0;
    for (std::size_t i = 0; i < image.Segments.size(); ++i) {
        const TImageSegment &s = image.Segments[i];
        FUZZ_CHECK(!s.Data.empty());
        FUZZ_CHECK(std::uint64_t(s.Address) + s.Data.size() <= 0x100000000ull);
        // Touching segments would have been merged into one.
        if (i > 0)
            FUZZ_CHECK(image.Segments[i - 1].Range().End() < s.Address);
        bytes += s.Data.size();
    }
    FUZZ_CHECK(image.ByteCount() == bytes);
    FUZZ_CHECK(image.Empty() == image.Segments.empty());

    std::uint32_t previous = 0;
    for (const TRecordPlace &r : image.Records) {
        FUZZ_CHECK(r.Range.First >= previous);
        FUZZ_CHECK(r.RecordSize > 0 && r.Count() > 0);
        FUZZ_CHECK(r.Range.Size() % r.RecordSize == 0);
        previous = r.Range.First;
        bool inside = false;
        for (const TImageSegment &s : image.Segments)
            inside =
                inside || (s.Range().Contains(r.Range.First) && s.Range().Contains(r.Range.Last));
        FUZZ_CHECK(inside);
        FUZZ_CHECK(r.LineOf(r.Range.Last) == r.Line + r.Count() - 1);
    }

    // The map of a flash of 8 KB: regions in order, apart, covering the flash and every byte of
    // the image once; every image byte on a row of the hex lines.
    TDeviceArea flash;
    flash.Known = true;
    flash.Range = {0xE000, FlashEnd};
    const std::vector<TMapRegion> map = MemoryMap(image, flash);
    std::uint64_t sizes[3] = {0, 0, 0}; // by kind
    for (std::size_t i = 0; i < map.size(); ++i) {
        const TAddressRange &range = map[i].Range;
        FUZZ_CHECK(range.First <= range.Last);
        if (i > 0)
            FUZZ_CHECK(map[i - 1].Range.Last < range.First);
        sizes[map[i].Kind] += range.Size();
        FUZZ_CHECK((map[i].Kind == TMapRegion::Outside) ==
                   (range.Last < flash.Range.First || range.First > flash.Range.Last));
    }
    FUZZ_CHECK(sizes[TMapRegion::Image] + sizes[TMapRegion::Outside] == bytes);
    FUZZ_CHECK(sizes[TMapRegion::Image] + sizes[TMapRegion::Unused] == 0x2000);
    const THexLines lines(image, flash);
    FUZZ_CHECK(lines.RowOf(flash.Range.First) && lines.RowOf(flash.Range.Last));
    for (const TImageSegment &s : image.Segments) {
        const auto row = lines.RowOf(s.Address);
        FUZZ_CHECK(row && lines.Address(*row) == s.Address / THexLines::Width * THexLines::Width);
    }

    // The bytes of a window read back from the segments, with 0xFF between them.
    if (!image.Segments.empty()) {
        const TImageSegment &s = image.Segments.front();
        const std::uint32_t first = s.Address;
        const std::uint32_t last =
            std::uint32_t(std::min<std::uint64_t>(s.Range().Last, first + 0xFFFFull));
        const std::vector<std::uint8_t> window = ImageBytes(image, {first, last});
        FUZZ_CHECK(window.size() == std::size_t(last - first) + 1);
        FUZZ_CHECK(std::equal(window.begin(), window.end(), s.Data.begin()));
    }
    return 0;
}
