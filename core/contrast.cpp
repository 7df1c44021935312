/*
 * Finds a red for warnings that can be read on a given background, by stepping a starting red
 * until its contrast suffices. Channels are taken as 0 to 255, and the order of the two colours
 * doesn't affect their ratio.
 */
#include "core/contrast.h"

#include <cmath>

namespace
{

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const TRgb &colour)
{
    return 0.2126 * Linear(colour.Red) + 0.7152 * Linear(colour.Green) +
           0.0722 * Linear(colour.Blue);
}

} // namespace

bool operator==(const TRgb &a, const TRgb &b)
{
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

double ContrastRatio(const TRgb &a, const TRgb &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

TRgb WarningColour(const TRgb &background)
{
    const bool light =
        ContrastRatio(background, {0, 0, 0}) >= ContrastRatio(background, {255, 255, 255});
    // On white, 0xB00000 already gives about 7.4, so the loop ends at once and returns it
    // unchanged.
    if (light) {
        TRgb colour{0xB0, 0, 0};
        while (colour.Red > 0 && ContrastRatio(colour, background) < ReadableContrast)
            --colour.Red;
        return colour;
    }
    TRgb colour{0xFF, 0x40, 0x40};
    while (colour.Green < 0xFF && ContrastRatio(colour, background) < ReadableContrast)
        ++colour.Green, ++colour.Blue;
    return colour;
}
