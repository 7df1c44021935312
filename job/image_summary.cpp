#include "image_summary.h"

#include "formats/image.h"
#include "job/checksum.h"

#include <exception>

namespace
{

// Enough ranges for the usual image (code, a table, the vectors) on one line.
constexpr std::size_t ShownRanges = 3;

std::string Ranges(const TMemoryImage &image)
{
    std::string text;
    for (std::size_t i = 0; i < image.Segments.size() && i < ShownRanges; ++i) {
        const TImageSegment &s = image.Segments[i];
        text += (i ? " " : "") + AddressRangeText(s.Range());
    }
    if (image.Segments.size() > ShownRanges)
        text += " and " + std::to_string(image.Segments.size() - ShownRanges) + " more";
    return text;
}

std::string ProblemText(const TImageError &error)
{
    return error.Line() ? "line " + std::to_string(error.Line()) + ": " + error.Reason()
                        : error.Reason();
}

} // namespace

TImageSummary SummariseImageFile(const std::string &path, const std::string &name,
                                 const TDeviceArea &area)
{
    try {
        const TMemoryImage image = ReadImageFile(path, name);
        // Without a size the memory can't be checked, but an image without data still can.
        TDeviceArea checked = area;
        if (!area.Known) {
            checked.Range = {0, 0xFFFFFFFF};
        }
        CheckImageFits(image, name, checked);
        std::string text = std::string(ImageFormatName(image.Format)) + ", " + Ranges(image) +
                           ", " + std::to_string(image.ByteCount()) + " bytes";
        if (area.Known)
            return {text + ", fits the " + area.Memory + " of " + area.Device + "; " +
                        ChecksumsText(ImageChecksums(image, area)),
                    false};
        // The loader refuses a device whose sizes can't be, so the image can't go there either.
        if (!area.Fault.empty())
            return {text + "; " + area.Fault, true};
        return {text + "; devices.ini gives no " + area.SizeKey + " for " + area.Device, false};
    } catch (const TImageError &error) {
        return {ProblemText(error), true};
    } catch (const std::exception &error) {
        return {error.what(), true};
    }
}
