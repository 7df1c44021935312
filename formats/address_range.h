#pragma once

#include <cstdint>
#include <string>

// A run of consecutive addresses, First to Last, both inclusive. Contract: First <= Last, so a
// range holds at least one address; the whole 32-bit space, 0x00000000–0xFFFFFFFF, is a range
// too. Every place that means addresses from here to there uses this one shape; End() and
// Size() are 64-bit so that a range reaching 0xFFFFFFFF still has them.
struct TAddressRange {
    std::uint32_t First = 0;
    std::uint32_t Last = 0;

    // The range of size addresses from first on; size >= 1 and first + size <= 2^32.
    static TAddressRange From(std::uint64_t first, std::uint64_t size)
    {
        return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + size - 1)};
    }

    std::uint64_t Size() const { return std::uint64_t(Last) - First + 1; }
    // The address just past Last.
    std::uint64_t End() const { return std::uint64_t(Last) + 1; }
    bool Contains(std::uint64_t address) const { return First <= address && address <= Last; }

    bool operator==(const TAddressRange &other) const
    {
        return First == other.First && Last == other.Last;
    }
    bool operator!=(const TAddressRange &other) const { return !(*this == other); }
};

// "0x8000–0x80FF", or "0x8000" for a single byte.
std::string AddressRangeText(const TAddressRange &range);
