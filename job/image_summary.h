#pragma once

#include "formats/catalogue.h"

#include <string>

// One line about an image file: what it holds and whether it fits.
struct TImageSummary {
    std::string Text; // UTF-8
    bool Problem = false;
};

// Reads the image at path (name is how messages call it) and describes it against the
// device memory: format, address ranges, byte count and whether it fits, then the checksums of
// what the programmer would receive, each saying what it covers; or the first fault with its
// line. Never throws.
TImageSummary SummariseImageFile(const std::string &path, const std::string &name,
                                 const TDeviceArea &area);
