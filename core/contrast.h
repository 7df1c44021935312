#pragma once

// Colours that stay readable: the contrast ratio of two colours as the Web Content
// Accessibility Guidelines define it (1 to 21), and a warning red for any background.

struct TRgb {
    int Red;
    int Green;
    int Blue;
};

bool operator==(const TRgb &a, const TRgb &b);

// What normal text needs against its background (WCAG level AA).
constexpr double ReadableContrast = 4.5;

double ContrastRatio(const TRgb &a, const TRgb &b);

// A red as close to the warnings' own dark red (0xB00000) as the background allows: darker on
// a light background, lighter (towards pink) on a dark one, until the contrast is readable.
// Black or white, at the ends, read on any background.
TRgb WarningColour(const TRgb &background);
