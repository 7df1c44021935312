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
        FUZZ_CHECK(s.End() <= 0x100000000ull);
        // Touching segments would have been merged into one.
        if (i > 0)
            FUZZ_CHECK(image.Segments[i - 1].End() < s.Address);
        bytes += s.Data.size();
    }
    FUZZ_CHECK(image.ByteCount() == bytes);
    FUZZ_CHECK(image.Empty() == image.Segments.empty());

    std::uint32_t previous = 0;
    for (const TRecordPlace &r : image.Records) {
        FUZZ_CHECK(r.Address >= previous);
        FUZZ_CHECK(r.Size > 0 && r.Count > 0);
        previous = r.Address;
        bool inside = false;
        for (const TImageSegment &s : image.Segments)
            inside = inside || (s.Address <= r.Address && r.End() <= s.End());
        FUZZ_CHECK(inside);
        FUZZ_CHECK(r.LineOf(r.End() - 1) == r.Line + r.Count - 1);
    }

    // The map of a flash of 8 KB: regions in order, apart, covering the flash and every byte of
    // the image once; every image byte on a row of the hex lines.
    TDeviceArea flash;
    flash.Known = true;
    flash.First = 0xE000;
    flash.Last = FlashEnd;
    const std::vector<TMapRegion> map = MemoryMap(image, flash);
    std::uint64_t sizes[3] = {0, 0, 0}; // by kind
    for (std::size_t i = 0; i < map.size(); ++i) {
        FUZZ_CHECK(map[i].First <= map[i].Last);
        if (i > 0)
            FUZZ_CHECK(map[i - 1].Last < map[i].First);
        sizes[map[i].Kind] += map[i].Size();
        FUZZ_CHECK((map[i].Kind == TMapRegion::Outside) ==
                   (map[i].Last < flash.First || map[i].First > flash.Last));
    }
    FUZZ_CHECK(sizes[TMapRegion::Image] + sizes[TMapRegion::Outside] == bytes);
    FUZZ_CHECK(sizes[TMapRegion::Image] + sizes[TMapRegion::Unused] == 0x2000);
    const THexLines lines(image, flash);
    FUZZ_CHECK(lines.RowOf(flash.First) && lines.RowOf(flash.Last));
    for (const TImageSegment &s : image.Segments) {
        const auto row = lines.RowOf(s.Address);
        FUZZ_CHECK(row && lines.Address(*row) == s.Address / THexLines::Width * THexLines::Width);
    }

    // The bytes of a window read back from the segments, with 0xFF between them.
    if (!image.Segments.empty()) {
        const TImageSegment &s = image.Segments.front();
        const std::uint32_t first = s.Address;
        const std::uint32_t last =
            std::uint32_t(std::min<std::uint64_t>(s.End() - 1, first + 0xFFFFull));
        const std::vector<std::uint8_t> window = ImageBytes(image, first, last);
        FUZZ_CHECK(window.size() == std::size_t(last - first) + 1);
        FUZZ_CHECK(std::equal(window.begin(), window.end(), s.Data.begin()));
    }
    return 0;
}
