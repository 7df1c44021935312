#pragma once

#include <cstdint>
#include <string>

// One image file as it was released: the name the job gives it, its size and the CRC-32 of its
// bytes. An empty File is no image.
struct TReleasedImage {
    std::string File;
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;

    bool operator==(const TReleasedImage &other) const
    {
        return File == other.File && Size == other.Size && Crc32 == other.Crc32;
    }
};

// A job as an engineer approved it for the line: what it programs, who approved it and when,
// and a fingerprint of all of it that names the release on the bench and in the records.
struct TRelease {
    std::string DeviceName;
    TReleasedImage Flash;
    TReleasedImage EEPROM;
    std::uint16_t OptionBytes = 0;
    std::string Serial; // the serial rule's keys on one line; empty for a job without one
    std::string ReleasedBy;
    std::string ReleasedAt; // UTC, "2026-12-16T06:30:12Z"
    std::uint32_t Fingerprint = 0;
};
