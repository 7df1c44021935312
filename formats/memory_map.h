#pragma once

#include "core/serial_rule.h"
#include "formats/address_range.h"
#include "formats/catalogue.h"
#include "formats/image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The reset and interrupt vectors: the top 32 bytes of flash on every ST7.
constexpr std::uint32_t VectorsFirst = 0xFFE0;

// A stretch of addresses as the memory map shows it.
struct TMapRegion {
    enum TKind {
        Image,   // image bytes inside the device's memory
        Unused,  // memory of the device the image leaves untouched
        Outside, // image bytes the device has no memory for
    };
    TKind Kind = Image;
    TAddressRange Range;

    bool operator==(const TMapRegion &other) const
    {
        return Kind == other.Kind && Range == other.Range;
    }
};

// The device's area cut into image and unused regions, with the image's bytes beyond it as
// outside regions, all in address order. An area of unknown size has no unused regions and
// nothing outside.
std::vector<TMapRegion> MemoryMap(const TMemoryImage &image, const TDeviceArea &area);

// The vectors as far as the area holds them; none for an EEPROM or an area of unknown size.
std::optional<TAddressRange> VectorRegion(const TDeviceArea &area);

// The addresses the serial number takes when the rule puts it in memory; none otherwise.
std::optional<TAddressRange> SerialField(const std::optional<TSerialRule> &rule,
                                         TSerialRule::TMemory memory);

// What a serial number's field lies over: its addresses among the vectors, those where the image
// sets a byte other than 0xFF, and how many image bytes there are 0xFF (a place the firmware
// keeps for the number). Only the last leaves the image whole.
struct TSerialOverlap {
    std::vector<std::uint32_t> Vectors;
    std::vector<std::uint32_t> SetBytes;
    std::uint64_t Blank = 0;

    bool Harmful() const { return !Vectors.empty() || !SetBytes.empty(); }
};

// image may be none, as for an EEPROM field of a job without an EEPROM image.
TSerialOverlap SerialOverlap(const TMemoryImage *image, const TDeviceArea &area,
                             const TAddressRange &field);

// "0xE000–0xE003, 0xE006": ascending addresses as runs.
std::string AddressRunsText(const std::vector<std::uint32_t> &addresses);

// "0x10F0–0x10F1, serial number, 2 bytes": the line the map gives for the field, followed by
// what it lies over.
std::string SerialFieldText(const TAddressRange &field, const TSerialOverlap &overlap = {});

// "0xE000–0xE012, 19 bytes, image": the line the map gives for a region.
std::string RegionText(const TMapRegion &region, const TDeviceArea &area);

// The byte at address, or nothing where the image has none.
std::optional<std::uint8_t> ImageByteAt(const TMemoryImage &image, std::uint32_t address);

// The 16-byte lines a hex view shows, in address order: every line of the device's area and
// every line that holds image bytes, however far apart; kept as runs so that an image at
// 0x08000000 costs no more than one beside the flash.
class THexLines
{
  public:
    static constexpr std::uint32_t Width = 16;

    THexLines() = default;
    THexLines(const TMemoryImage &image, const TDeviceArea &area);

    std::size_t Count() const { return count_; }
    std::uint32_t Address(std::size_t row) const; // of the row's first byte
    // The row that shows address, or nothing when no row does.
    std::optional<std::size_t> RowOf(std::uint32_t address) const;

  private:
    // Consecutive whole lines: Addresses starts and ends on a line's edge.
    struct TRun {
        TAddressRange Addresses;
        std::size_t FirstRow = 0;
    };
    std::vector<TRun> runs_;
    std::size_t count_ = 0;
};

// The bytes at the addresses (ascending) as hex text, one line per 16-byte line of the address
// space, bytes apart by spaces; an address the image leaves empty reads "--", so that no gap
// passes for 0xFF.
std::string HexText(const TMemoryImage &image, const std::vector<std::uint32_t> &addresses);

// True when the image has bytes and every one lies inside the area.
bool ImageFits(const std::vector<TMapRegion> &map);

// The map of one image against one memory of the device, as `zelvane --map` prints it: a
// heading naming the memory and the file, one line per region, then the vectors and the serial
// number's field.
std::string MapText(const TMemoryImage &image, const std::string &name, const TDeviceArea &area,
                    const std::optional<TAddressRange> &serial = std::nullopt);
